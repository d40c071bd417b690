#if !defined(_WIN32)

#include "text/letter_case.hpp"

#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <cstdint>

#include "text/utf8.hpp"

namespace zv::text {
namespace {

icu::UnicodeString unicode_of_utf8(std::string_view utf8) {
    // ICU reads ill-formed UTF-8 its own way; the shared replacement keeps both systems alike.
    const std::string valid = lossy_utf8(utf8);
    return icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<std::int32_t>(valid.size())));
}

}  // namespace

std::string upper_case(std::string_view utf8) {
    std::string upper;
    unicode_of_utf8(utf8).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
    return upper;
}

std::string lower_case(std::string_view utf8) {
    std::string lower;
    unicode_of_utf8(utf8).toLower(icu::Locale::getRoot()).toUTF8String(lower);
    return lower;
}

}  // namespace zv::text

#endif
