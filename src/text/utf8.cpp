/*
 * Decodes UTF-8 one sequence at a time, and the other walks build on that step. A rule chosen by
 * the lead byte narrows the range of the second byte, and later bytes must lie in 80..BF. A
 * failing byte ends an ill-formed prefix without being consumed. Validation, the lossy copy and
 * the counts all advance by the step's length, so an ill-formed prefix counts once.
 */
#include "text/utf8.hpp"

#include <cstdint>

namespace zv::text {

namespace {

// The total bytes of the sequence, the range its second byte must fall in, and the bits of the
// lead byte that carry the code point.
struct LeadRule {
    std::size_t length;
    unsigned char second_min;
    unsigned char second_max;
    char32_t payload_mask;
};

// Which bytes may follow a lead byte: the narrowed second-byte ranges exclude overlong forms,
// surrogates and code points above U+10FFFF.
constexpr LeadRule rule_for(unsigned char lead) noexcept {
    // C0 and C1 are left out because they could only encode code points below U+80, in overlong
    // form.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {2, 0x80, 0xBF, 0x1F};
    }
    if (lead == 0xE0) {
        return {3, 0xA0, 0xBF, 0x0F};
    }
    if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
        return {3, 0x80, 0xBF, 0x0F};
    }
    if (lead == 0xED) {
        // Capping ED's second byte at 9F keeps U+D800..U+DFFF out.
        return {3, 0x80, 0x9F, 0x0F};
    }
    if (lead == 0xF0) {
        return {4, 0x90, 0xBF, 0x07};
    }
    if (lead >= 0xF1 && lead <= 0xF3) {
        return {4, 0x80, 0xBF, 0x07};
    }
    if (lead == 0xF4) {
        return {4, 0x80, 0x8F, 0x07};
    }
    // Length 0 marks a byte that cannot begin a sequence: a continuation byte, C0, C1 or F5..FF.
    return {0, 0, 0, 0};
}

Utf8Step ill_formed(std::size_t length, bool cut_by_end = false) noexcept {
    return {kReplacementCharacter, length, false, cut_by_end};
}

}  // namespace

Utf8Step decode_utf8(std::string_view text, std::size_t at) noexcept {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return {lead, 1, true, false};
    }
    const LeadRule rule = rule_for(lead);
    if (rule.length == 0) {
        return ill_formed(1);
    }
    char32_t code_point = lead & rule.payload_mask;
    for (std::size_t offset = 1; offset < rule.length; ++offset) {
        if (at + offset >= text.size()) {
            return ill_formed(offset, true);
        }
        const auto byte = static_cast<unsigned char>(text[at + offset]);
        const unsigned char min = offset == 1 ? rule.second_min : 0x80;
        const unsigned char max = offset == 1 ? rule.second_max : 0xBF;
        if (byte < min || byte > max) {
            // The offending byte is not part of the prefix: E2 41 yields one U+FFFD of length 1,
            // then 'A'.
            return ill_formed(offset);
        }
        // For E2 82 AC the value goes 2, then 0x82, then 0x20AC.
        code_point = (code_point << 6) | (byte & 0x3Fu);
    }
    return {code_point, rule.length, true, false};
}

bool is_valid_utf8(std::string_view text) noexcept {
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = decode_utf8(text, at);
        if (!step.valid) {
            return false;
        }
        at += step.length;
    }
    return true;
}

std::string lossy_utf8(std::string_view text) {
    std::string lossy;
    lossy.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = decode_utf8(text, at);
        if (step.valid) {
            // Valid sequences are copied as their own bytes rather than re-encoded.
            lossy.append(text.substr(at, step.length));
        } else {
            append_utf8(lossy, kReplacementCharacter);
        }
        at += step.length;
    }
    return lossy;
}

void append_utf8(std::string& out, char32_t code_point) {
    const auto put = [&out](std::uint_least32_t byte) { out += static_cast<char>(byte); };
    const auto code = static_cast<std::uint_least32_t>(code_point);
    if (code < 0x80) {
        put(code);
    } else if (code < 0x800) {
        put(0xC0 | (code >> 6));
        put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        put(0xE0 | (code >> 12));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    } else {
        put(0xF0 | (code >> 18));
        put(0x80 | ((code >> 12) & 0x3F));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    }
}

std::size_t utf16_length(std::string_view text) noexcept {
    std::size_t units = 0;
    // An ill-formed prefix is read as U+FFFD and so counts as one unit.
    for_each_code_point(text, [&units](char32_t c) { units += c >= 0x10000 ? 2u : 1u; });
    return units;
}

std::size_t count_code_points(std::string_view text) noexcept {
    std::size_t count = 0;
    for_each_code_point(text, [&count](char32_t) { ++count; });
    return count;
}

}  // namespace zv::text
