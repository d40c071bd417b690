#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zv::db {

// One code point decoded from UTF-8, and how many bytes it took. A byte that starts no valid
// sequence decodes as U+FFFD over that one byte.
struct DecodedCodePoint {
    char32_t value;
    std::size_t length;
    bool valid;
};

DecodedCodePoint decode_code_point(std::string_view text, std::size_t at);

bool is_valid_utf8(std::string_view text);

// The text with every byte that starts no valid sequence replaced by U+FFFD, for messages that show
// a path or a name that is not valid UTF-8.
std::string to_lossy_utf8(std::string_view text);

}  // namespace zv::db
