/*
 * Converts between UTF-8 and UTF-16 under two rules for surrogates that have no partner.
 * utf16_of_utf8 refuses them, while utf16_of_name also takes their three-byte form. On output, a
 * single loop joins surrogate pairs and passes each unpaired unit to a callback. name_of_utf16's
 * callback writes the three-byte form that utf16_of_name reads back, and lossy_utf8_of_utf16's
 * writes U+FFFD.
 */
#include "platform/wide_text.hpp"

#include "text/utf8.hpp"

namespace zv::platform {

namespace {

bool is_high_surrogate(char32_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }

// From U+10000 a code point becomes two units: for U+1F600 the offset is 0xF600, giving 0xD800 +
// 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
void append_utf16(std::u16string& out, char32_t code_point) {
    if (code_point >= 0x10000) {
        const char32_t offset = code_point - 0x10000;
        out += static_cast<char16_t>(0xD800 + (offset >> 10));
        out += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
    } else {
        out += static_cast<char16_t>(code_point);
    }
}

// The three-byte form of a lone surrogate (ED A0..BF xx), which strict UTF-8 refuses.
std::optional<char16_t> generalised_surrogate(std::string_view text, std::size_t at) noexcept {
    // A tail shorter than three bytes cannot hold this form.
    if (at + 3 > text.size()) {
        return std::nullopt;
    }
    const auto lead = static_cast<unsigned char>(text[at]);
    const auto second = static_cast<unsigned char>(text[at + 1]);
    const auto third = static_cast<unsigned char>(text[at + 2]);
    if (lead != 0xED || second < 0xA0 || second > 0xBF || (third & 0xC0) != 0x80) {
        return std::nullopt;
    }
    // The unit comes from the low bits of the last two bytes: ED A0 80 gives 0xD000 | 0x800 | 0 =
    // 0xD800, and ED BF BF gives 0xDFFF.
    return static_cast<char16_t>(0xD000 | ((second & 0x3F) << 6) | (third & 0x3F));
}

template <typename OnUnpaired>
std::string utf8_of_utf16(std::u16string_view units, OnUnpaired on_unpaired) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t at = 0; at < units.size(); ++at) {
        const char32_t unit = units[at];
        // A high unit followed by a low one becomes one code point (D83D DE00 gives U+1F600) and
        // both are consumed. A high unit at the end, or a low unit alone, goes to on_unpaired.
        if (is_high_surrogate(unit) && at + 1 < units.size() && is_low_surrogate(units[at + 1])) {
            text::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[at + 1] - 0xDC00));
            ++at;
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            on_unpaired(out, unit);
        } else {
            text::append_utf8(out, unit);
        }
    }
    return out;
}

}  // namespace

std::optional<std::u16string> utf16_of_utf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const text::Utf8Step step = text::decode_utf8(text, at);
        if (!step.valid) {
            return std::nullopt;
        }
        append_utf16(out, step.code_point);
        at += step.length;
    }
    return out;
}

std::optional<std::u16string> utf16_of_name(std::string_view name) {
    std::u16string out;
    out.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const text::Utf8Step step = text::decode_utf8(name, at);
        if (step.valid) {
            append_utf16(out, step.code_point);
            at += step.length;
            continue;
        }
        // This form is tried only where decode_utf8 refuses a sequence, and any other ill-formed
        // bytes make the whole name fail.
        const auto surrogate = generalised_surrogate(name, at);
        if (!surrogate) {
            return std::nullopt;
        }
        out += *surrogate;
        at += 3;
    }
    return out;
}

std::string name_of_utf16(std::u16string_view units) {
    return utf8_of_utf16(units, [](std::string& out, char32_t unit) {
        // The top four bits go after E0, then two 6-bit continuation bytes, so 0xD800 becomes ED
        // A0 80.
        out += static_cast<char>(0xE0 | (unit >> 12));
        out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    });
}

// Each unpaired unit becomes one U+FFFD, so the original units cannot be recovered from this text.
std::string lossy_utf8_of_utf16(std::u16string_view units) {
    return utf8_of_utf16(units,
                         [](std::string& out, char32_t) { text::append_utf8(out, text::kReplacementCharacter); });
}

}  // namespace zv::platform
