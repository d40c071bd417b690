/*
 * Validates and decodes UTF-8 one code point at a time, refusing overlong forms, surrogates and
 * code points above U+10FFFF. `decode_code_point` is the only decoder: `is_valid_utf8` walks the
 * text with it and stops at the first bad byte, while `to_lossy_utf8` copies each valid sequence
 * and puts U+FFFD in place of each bad byte, resuming at the next one.
 */
#include "db/utf8.hpp"

namespace zv::db {
namespace {

constexpr char32_t replacement_character = 0xFFFD;
constexpr std::string_view replacement_utf8 = "\xEF\xBF\xBD";

// Length of the sequence that this byte starts, 0 when it starts none.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    // 0x80–0xC1 are continuation bytes or overlong two-byte leads, and 0xF5–0xFF would go past
    // U+10FFFF, so none of them starts a sequence.
    return 0;
}

// The allowed range of the second byte depends on the lead: this rules out overlong forms,
// surrogates and code points above U+10FFFF.
bool second_byte_allowed(unsigned char lead, unsigned char second) {
    // E0 needs A0 or more to avoid overlong three-byte forms, ED stops at 9F to exclude
    // U+D800–U+DFFF, F0 needs 90 or more against overlong four-byte forms, and F4 stops at 8F to
    // stay at or below U+10FFFF.
    switch (lead) {
        case 0xE0: return second >= 0xA0 && second <= 0xBF;
        case 0xED: return second >= 0x80 && second <= 0x9F;
        case 0xF0: return second >= 0x90 && second <= 0xBF;
        case 0xF4: return second >= 0x80 && second <= 0x8F;
        default: return second >= 0x80 && second <= 0xBF;
    }
}

char32_t lead_bits(unsigned char lead, std::size_t length) {
    switch (length) {
        case 1: return lead;
        case 2: return lead & 0x1Fu;
        case 3: return lead & 0x0Fu;
        default: return lead & 0x07u;
    }
}

}  // namespace

DecodedCodePoint decode_code_point(std::string_view text, std::size_t at) {
    const DecodedCodePoint invalid{replacement_character, 1, false};
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = sequence_length(lead);
    // `at` must be below `text.size()`. A bad or truncated sequence consumes only its lead byte,
    // so decoding resumes at the very next byte.
    if (length == 0 || text.size() - at < length) return invalid;
    char32_t value = lead_bits(lead, length);
    for (std::size_t next = 1; next < length; ++next) {
        const auto byte = static_cast<unsigned char>(text[at + next]);
        const bool allowed = next == 1 ? second_byte_allowed(lead, byte) : (byte >= 0x80 && byte <= 0xBF);
        if (!allowed) return invalid;
        // Example: E2 82 AC starts from 0x02 (the lead's four bits), then (0x02 << 6) | 0x02 =
        // 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
        value = (value << 6) | (byte & 0x3Fu);
    }
    return DecodedCodePoint{value, length, true};
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto decoded = decode_code_point(text, at);
        if (!decoded.valid) return false;
        at += decoded.length;
    }
    return true;
}

std::string to_lossy_utf8(std::string_view text) {
    std::string lossy;
    lossy.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto decoded = decode_code_point(text, at);
        if (decoded.valid) {
            lossy.append(text.substr(at, decoded.length));
        } else {
            // Each rejected byte gets its own replacement: a truncated E2 82 at the end gives two
            // U+FFFD, because E2 lacks its third byte and 82 starts no sequence.
            lossy.append(replacement_utf8);
        }
        at += decoded.length;
    }
    return lossy;
}

}  // namespace zv::db
