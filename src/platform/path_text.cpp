#include "platform/path_text.hpp"

#include <cstdint>
#include <optional>

namespace zv::platform {

namespace {

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// Decodes one strict UTF-8 sequence at the start of the bytes, or nothing when it is not one.
std::optional<Decoded> decode_one(std::string_view bytes) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) {
        return Decoded{lead, 1};
    }
    // Each lead byte range fixes the sequence length, the payload bits of the lead byte and the
    // smallest code point that needs that length (anything smaller is an overlong form).
    struct Form {
        std::uint8_t first;
        std::uint8_t last;
        std::size_t length;
        std::uint8_t payload_mask;
        char32_t minimum;
    };
    static constexpr Form kForms[] = {
        {0xC2, 0xDF, 2, 0x1F, 0x80},
        {0xE0, 0xEF, 3, 0x0F, 0x800},
        {0xF0, 0xF4, 4, 0x07, 0x10000},
    };
    const Form* form = nullptr;
    for (const Form& candidate : kForms) {
        if (lead >= candidate.first && lead <= candidate.last) {
            form = &candidate;
        }
    }
    if (form == nullptr) {
        return std::nullopt;
    }
    const std::size_t length = form->length;
    const char32_t minimum = form->minimum;
    char32_t value = lead & form->payload_mask;
    if (bytes.size() < length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) {
            return std::nullopt;
        }
        value = (value << 6) | (byte(i) & 0x3Fu);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    return Decoded{value, length};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const auto decoded = decode_one(bytes);
        if (!decoded) {
            return false;
        }
        bytes.remove_prefix(decoded->length);
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        if (const auto decoded = decode_one(bytes)) {
            text.append(bytes.substr(0, decoded->length));
            bytes.remove_prefix(decoded->length);
        } else {
            text.append("\xEF\xBF\xBD");
            bytes.remove_prefix(1);
        }
    }
    return text;
}

std::size_t utf16_length(std::string_view utf8) noexcept {
    std::size_t units = 0;
    while (!utf8.empty()) {
        const auto decoded = decode_one(utf8);
        const std::size_t length = decoded ? decoded->length : 1;
        units += (decoded && decoded->code_point >= 0x10000) ? 2u : 1u;
        utf8.remove_prefix(length);
    }
    return units;
}

std::string display_path(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

std::string join_display(std::string_view relative, std::string_view name) {
    if (relative.empty()) {
        return std::string(name);
    }
    std::string joined(relative);
    joined += native_separator();
    joined.append(name);
    return joined;
}

}  // namespace zv::platform
