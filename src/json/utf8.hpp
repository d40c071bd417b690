#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 well-formedness, shared by the text reader (which refuses ill-formed bytes) and the
// writer (which replaces them).
namespace zv::json::utf8 {

struct Step {
    // A well-formed sequence of `length` bytes; otherwise `length` (at least 1) bytes form the
    // longest ill-formed prefix, which counts as one replacement character.
    std::size_t length = 0;
    bool valid = false;
    // The ill-formed prefix is a sound beginning that the end of the text cut short.
    bool cut_by_end = false;
};

// The sequence that starts at `at` (a byte of 0x80 or more, or any byte).
Step next(std::string_view text, std::size_t at);

void append(std::string& out, char32_t code_point);

}  // namespace zv::json::utf8
