#pragma once

// Pictures that carry a capture time, for the coverage tests: a small real JPEG with an APP1 EXIF
// block whose EXIF directory holds DateTimeOriginal (and OffsetTimeOriginal when given), and a
// TIFF-structured RAW-like file holding the same tags at a chosen offset.

#include "imaging/image.hpp"
#include "imaging/jpeg_encode.hpp"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zv::imaging::capture_test {

using Bytes = std::vector<std::uint8_t>;

inline void append16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8 & 0xFF));
}
inline void append32(Bytes& out, std::uint32_t v) {
    append16(out, v & 0xFFFF);
    append16(out, v >> 16);
}

// A little-endian TIFF block placed at `base` in its file: IFD 0 at `ifd_at` (relative to the
// block) with the EXIF pointer, the EXIF directory after it with DateTimeOriginal and, when given,
// OffsetTimeOriginal; the texts follow. Bytes before `ifd_at` are zeros.
inline Bytes capture_block(std::string_view original, std::optional<std::string_view> offset = std::nullopt,
                           std::uint32_t ifd_at = 8) {
    Bytes block = {'I', 'I', 42, 0};
    append32(block, ifd_at);
    block.resize(ifd_at, 0);
    const std::uint32_t exif_at = ifd_at + 2 + 12 + 4;
    const std::uint16_t exif_entries = offset ? 2 : 1;
    const std::uint32_t text_at = exif_at + 2 + 12u * exif_entries + 4;
    append16(block, 1);
    append16(block, 0x8769);
    append16(block, 4);
    append32(block, 1);
    append32(block, exif_at);
    append32(block, 0);
    std::string original_text(original);
    original_text.push_back('\0');
    std::string offset_text(offset.value_or(""));
    offset_text.push_back('\0');
    append16(block, exif_entries);
    append16(block, 0x9003);
    append16(block, 2);
    append32(block, static_cast<std::uint32_t>(original_text.size()));
    append32(block, text_at);
    if (offset) {
        append16(block, 0x9011);
        append16(block, 2);
        append32(block, static_cast<std::uint32_t>(offset_text.size()));
        append32(block, text_at + static_cast<std::uint32_t>(original_text.size()));
    }
    append32(block, 0);
    block.insert(block.end(), original_text.begin(), original_text.end());
    if (offset) block.insert(block.end(), offset_text.begin(), offset_text.end());
    return block;
}

// A 16 × 16 grey JPEG; with a capture text, its EXIF block right after the start marker.
inline Bytes jpeg_captured_at(std::optional<std::string_view> original,
                              std::optional<std::string_view> offset = std::nullopt) {
    const RgbImage picture{16, 16, std::vector<std::uint8_t>(16 * 16 * 3, 128)};
    auto encoded = encode_jpeg(picture, 80);
    if (!encoded) throw std::runtime_error(encoded.error());
    Bytes file(encoded->begin(), encoded->end());
    if (!original) return file;
    const Bytes block = capture_block(*original, offset);
    const std::size_t length = block.size() + 8;
    const std::string marker = std::string("\xFF\xE1") + static_cast<char>(length >> 8) +
                               static_cast<char>(length & 0xFF) + std::string("Exif\0\0", 6);
    std::string out(file.begin(), file.begin() + 2);
    out += marker;
    out.append(block.begin(), block.end());
    out.append(file.begin() + 2, file.end());
    return Bytes(out.begin(), out.end());
}

// A RAW-like TIFF file whose directories start at `ifd_at`, padded to `size` bytes.
inline Bytes raw_captured_at(std::string_view original, std::uint32_t ifd_at = 8, std::size_t size = 4096) {
    Bytes file = capture_block(original, std::nullopt, ifd_at);
    if (file.size() < size) file.resize(size, 0x11);
    return file;
}

inline std::string_view as_text(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace zv::imaging::capture_test
