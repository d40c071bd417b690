#pragma once

// Hexadecimal escapes of text: the JSON reader's "\uXXXX", a web address's "%41", a volume label's
// "\x20" all spell a value with the same digits.

#include <string>
#include <string_view>

namespace zv::json {

// The value of a hexadecimal digit in either case; -1 for any other character.
constexpr int hex_digit_value(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "%41" → "A"; a "%" not followed by two hexadecimal digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace zv::json
