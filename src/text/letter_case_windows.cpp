#if defined(_WIN32)

#include "text/letter_case.hpp"

#include <windows.h>

#include <string>

#include "text/utf8.hpp"

namespace zv::text {
namespace {

constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char16_t kHighSurrogateBase = 0xD800;
constexpr char16_t kLowSurrogateBase = 0xDC00;
constexpr char32_t kSurrogateBits = 0x3FF;

std::wstring wide_of_utf8(std::string_view utf8) {
    std::wstring wide;
    wide.reserve(utf8.size());
    for_each_code_point(utf8, [&wide](char32_t code_point) {
        if (code_point < kFirstSupplementary) {
            wide += static_cast<wchar_t>(code_point);
            return;
        }
        const char32_t offset = code_point - kFirstSupplementary;
        wide += static_cast<wchar_t>(kHighSurrogateBase + (offset >> 10));
        wide += static_cast<wchar_t>(kLowSurrogateBase + (offset & kSurrogateBits));
    });
    return wide;
}

bool is_high_surrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The units come from valid UTF-8 and the mapping keeps pairs whole; a lone surrogate would still
// show as U+FFFD.
std::string utf8_of_wide(const std::wstring& wide) {
    std::string utf8;
    utf8.reserve(wide.size());
    for (std::size_t at = 0; at < wide.size(); ++at) {
        const wchar_t unit = wide[at];
        if (is_high_surrogate(unit) && at + 1 < wide.size() && is_low_surrogate(wide[at + 1])) {
            const auto high = static_cast<char32_t>(unit - kHighSurrogateBase);
            const auto low = static_cast<char32_t>(wide[at + 1] - kLowSurrogateBase);
            append_utf8(utf8, kFirstSupplementary + ((high << 10) | low));
            ++at;
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            append_utf8(utf8, kReplacementCharacter);
        } else {
            append_utf8(utf8, static_cast<char32_t>(unit));
        }
    }
    return utf8;
}

// Case mapping gives as many units as it gets, so the output is sized by the input. A mapping the
// system refuses leaves the text as it was: a name compared unfolded is only compared strictly.
std::string mapped_case(std::string_view utf8, DWORD case_flag) {
    const std::wstring wide = wide_of_utf8(utf8);
    if (wide.empty()) {
        return {};
    }
    std::wstring mapped(wide.size(), L'\0');
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, case_flag | LCMAP_LINGUISTIC_CASING, wide.data(),
                                     static_cast<int>(wide.size()), mapped.data(), static_cast<int>(mapped.size()),
                                     nullptr, nullptr, 0);
    if (length <= 0) {
        return utf8_of_wide(wide);
    }
    mapped.resize(static_cast<std::size_t>(length));
    return utf8_of_wide(mapped);
}

}  // namespace

std::string upper_case(std::string_view utf8) { return mapped_case(utf8, LCMAP_UPPERCASE); }

std::string lower_case(std::string_view utf8) { return mapped_case(utf8, LCMAP_LOWERCASE); }

}  // namespace zv::text

#endif
