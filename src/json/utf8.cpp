/*
 * Classifies the UTF-8 sequence that starts at one byte and encodes code points back into UTF-8.
 * `next` takes the expected length from the lead byte through `rule_for`, checks the second byte
 * against that rule's narrowed range and each later byte against 0x80 to 0xBF, and reports how
 * many bytes the well-formed sequence or ill-formed prefix spans.
 */
#include "json/utf8.hpp"

#include <cstdint>

namespace zv::json::utf8 {

namespace {

// A length of 0 marks a byte that cannot lead a sequence; the second-byte range covers only the
// byte right after the lead.
struct LeadRule {
    std::size_t length;
    unsigned char second_min;
    unsigned char second_max;
};

// Which bytes may follow a lead byte: the narrowed second-byte ranges exclude overlong
// forms, surrogates and code points above U+10FFFF.
constexpr LeadRule rule_for(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {2, 0x80, 0xBF};
    }
    if (lead == 0xE0) {
        return {3, 0xA0, 0xBF};
    }
    if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
        return {3, 0x80, 0xBF};
    }
    if (lead == 0xED) {
        return {3, 0x80, 0x9F};
    }
    if (lead == 0xF0) {
        return {4, 0x90, 0xBF};
    }
    if (lead >= 0xF1 && lead <= 0xF3) {
        return {4, 0x80, 0xBF};
    }
    if (lead == 0xF4) {
        return {4, 0x80, 0x8F};
    }
    return {0, 0, 0};
}

}  // namespace

// Needs `at` inside `text`. For the bytes E0 80, the 80 lies below 0xA0, so the step is one
// invalid byte; for E2 82 at the end of the text, the step is two bytes cut by the end.
Step next(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return {1, true};
    }
    const LeadRule rule = rule_for(lead);
    if (rule.length == 0) {
        return {1, false};
    }
    for (std::size_t offset = 1; offset < rule.length; ++offset) {
        if (at + offset >= text.size()) {
            return {offset, false, true};
        }
        const auto byte = static_cast<unsigned char>(text[at + offset]);
        const unsigned char min = offset == 1 ? rule.second_min : 0x80;
        const unsigned char max = offset == 1 ? rule.second_max : 0xBF;
        if (byte < min || byte > max) {
            return {offset, false};
        }
    }
    return {rule.length, true};
}

// The branch follows the code point's size: U+20AC takes the three-byte branch and gives E2 82 AC.
void append(std::string& out, char32_t code_point) {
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

}  // namespace zv::json::utf8
