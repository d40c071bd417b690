/*
 * Upper-cases only the bytes a to z, so UTF-8 multibyte sequences pass through unchanged.
 */
#include "text/ascii.hpp"

#include <algorithm>

namespace zv::text {

std::string upper_ascii(std::string text) {
    std::ranges::transform(text, text.begin(),
                           [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

}  // namespace zv::text
