#pragma once

#include <string_view>

// The one notion of white space of the forms: Unicode's White_Space property, the characters that
// a required field may not consist of and that trimming removes at both ends.
namespace zv::text {

constexpr bool is_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// True when the text holds nothing but white space (the empty text included). An ill-formed
// sequence is not white space.
bool is_blank(std::string_view text) noexcept;

// The text without the white space at either end.
std::string_view trim_white_space(std::string_view text) noexcept;

}  // namespace zv::text
