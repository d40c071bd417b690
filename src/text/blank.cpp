/*
 * Tests and trims white space in UTF-8 text; both walk it with the shared decoder, so an
 * ill-formed sequence, read as U+FFFD, is never white space.
 */
#include "text/blank.hpp"

#include "text/utf8.hpp"

namespace zv::text {

bool is_blank(std::string_view text) noexcept {
    bool blank = true;
    for_each_code_point(text, [&blank](char32_t c) {
        blank = is_white_space(c);
        return blank;
    });
    return blank;
}

std::string_view trim_white_space(std::string_view text) noexcept {
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = decode_utf8(text, at);
        if (!is_white_space(step.code_point)) {
            // For "  ab " begin stays 2 and end reaches 4, giving "ab".
            begin = begin < at ? begin : at;
            end = at + step.length;
        }
        at += step.length;
    }
    return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

}  // namespace zv::text
