#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

// UTF-8 as every layer reads it: strict (no overlong forms, no surrogates, nothing above U+10FFFF),
// and an ill-formed sequence counted as one replacement character over its longest ill-formed
// prefix, the way the JSON writer and the path texts both show it.
namespace zv::text {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// One step through UTF-8 text.
struct Utf8Step {
    // The decoded code point; U+FFFD for an ill-formed sequence.
    char32_t code_point = kReplacementCharacter;
    // A well-formed sequence of `length` bytes; otherwise `length` (at least 1) bytes form the
    // longest ill-formed prefix, which counts as one replacement character.
    std::size_t length = 0;
    bool valid = false;
    // The ill-formed prefix is a sound beginning that the end of the text cut short.
    bool cut_by_end = false;
};

// The sequence that starts at `at`, which must be inside the text.
Utf8Step decode_utf8(std::string_view text, std::size_t at) noexcept;

bool is_valid_utf8(std::string_view text) noexcept;

// The text with every ill-formed sequence replaced by U+FFFD: the form in which names, paths and
// messages that may not be UTF-8 are shown.
std::string lossy_utf8(std::string_view text);

void append_utf8(std::string& out, char32_t code_point);

// Number of UTF-16 units of valid UTF-8 text.
std::size_t utf16_length(std::string_view text) noexcept;

// Number of characters, an ill-formed sequence counting as one.
std::size_t count_code_points(std::string_view text) noexcept;

// Calls `visit` with each code point of the text, in order (U+FFFD for an ill-formed sequence);
// stops early when `visit` returns false.
template <class Visit>
void for_each_code_point(std::string_view text, Visit visit) {
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = decode_utf8(text, at);
        if constexpr (std::is_same_v<decltype(visit(step.code_point)), bool>) {
            if (!visit(step.code_point)) {
                return;
            }
        } else {
            visit(step.code_point);
        }
        at += step.length;
    }
}

}  // namespace zv::text
