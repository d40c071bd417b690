#pragma once

// RAW-like files for the preview tests: a little-endian TIFF structure whose second directory
// points at a preview (JPEGInterchangeFormat and its length, as cameras write them), JPEG streams
// placed at chosen offsets, and filler without a single FF byte in between, so that the only JPEG
// markers of the file are the ones placed.

#include "imaging/image.hpp"
#include "imaging/jpeg_encode.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zv::imaging::raw_test {

using Bytes = std::vector<std::uint8_t>;

// A picture of noise: its JPEG stays long at any quality, as a camera preview does.
inline Bytes noisy_jpeg(std::uint32_t width, std::uint32_t height, std::uint32_t seed = 1) {
    RgbImage picture{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3)};
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint8_t& sample : picture.rgb) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<std::uint8_t>(state >> 24);
    }
    auto bytes = encode_jpeg(picture, 90);
    if (!bytes) throw std::runtime_error(bytes.error());
    return {bytes->begin(), bytes->end()};
}

// FF D8, a quantisation table of the given bytes, a scan header and zeros up to FF D9: the markers
// pass the segment scan, but the stream does not decode.
inline Bytes undecodable_stream(std::size_t length, std::uint8_t table_byte = 0) {
    Bytes out(length, 0x00);
    const Bytes header = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x04, table_byte, table_byte, 0xFF, 0xDA, 0x00, 0x02};
    std::copy(header.begin(), header.end(), out.begin());
    out[length - 2] = 0xFF;
    out[length - 1] = 0xD9;
    return out;
}

// A real stream whose header has lost its scan marker: the segment scan does not take it.
inline Bytes stream_without_scan(Bytes jpeg) {
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            jpeg[i + 1] = 0xD8;
            break;
        }
    }
    return jpeg;
}

// The same picture laid out as cameras write their previews: the Huffman tables first, right after
// the start of image (FF D8 FF C4), then the other header segments in their order, then the scan.
inline Bytes huffman_tables_first(const Bytes& jpeg) {
    Bytes tables;
    Bytes others;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const std::size_t end = at + 2 + (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
        if (end > jpeg.size()) throw std::runtime_error("segment JPEG tronqué");
        Bytes& kept = jpeg[at + 1] == 0xC4 ? tables : others;
        kept.insert(kept.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at),
                    jpeg.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    if (tables.empty() || at + 2 > jpeg.size() || jpeg[at + 1] != 0xDA) {
        throw std::runtime_error("en-tête JPEG sans table de Huffman ou sans début de balayage");
    }
    // The start of image, then the tables: one buffer sized once (GCC 12 misjudges the bounds of a
    // two-byte vector grown by insert at -O3).
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.reserve(jpeg.size());
    out.insert(out.end(), tables.begin(), tables.end());
    out.insert(out.end(), others.begin(), others.end());
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
    return out;
}

struct Placed {
    std::uint64_t offset = 0;
    Bytes bytes;
};

inline void put16(Bytes& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8 & 0xFF);
}
inline void put32(Bytes& out, std::size_t at, std::uint32_t v) {
    put16(out, at, v & 0xFFFF);
    put16(out, at + 2, v >> 16);
}

// The directory pointer of the preview as the file declares it; the search never trusts it.
struct DeclaredPreview {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// A file of at least `size` bytes: "II*\0", IFD 0 at 8 (NewSubfileType 1), IFD 1 after it with the
// declared preview, the streams at their offsets (which lie after byte 64), filler elsewhere.
inline Bytes raw_like(const std::vector<Placed>& streams, std::uint64_t size = 0, DeclaredPreview declared = {}) {
    std::uint64_t end = std::max<std::uint64_t>(size, 64);
    for (const Placed& placed : streams) end = std::max<std::uint64_t>(end, placed.offset + placed.bytes.size());
    Bytes file(static_cast<std::size_t>(end));
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 7 % 0x7F);
    const Bytes header = {'I', 'I', 42, 0, 8, 0, 0, 0};
    std::copy(header.begin(), header.end(), file.begin());
    // IFD 0: one entry, then the offset of IFD 1 (at 26).
    put16(file, 8, 1);
    put16(file, 10, 0x00FE);
    put16(file, 12, 4);
    put32(file, 14, 1);
    put32(file, 18, 1);
    put32(file, 22, 26);
    // IFD 1: JPEGInterchangeFormat and JPEGInterchangeFormatLength, no next directory.
    put16(file, 26, 2);
    put16(file, 28, 0x0201);
    put16(file, 30, 4);
    put32(file, 32, 1);
    put32(file, 36, declared.offset);
    put16(file, 40, 0x0202);
    put16(file, 42, 4);
    put32(file, 44, 1);
    put32(file, 48, declared.length);
    put32(file, 52, 0);
    for (const Placed& placed : streams) {
        std::copy(placed.bytes.begin(), placed.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(placed.offset));
    }
    return file;
}

// The sensor data as cameras of this kind store it: a lossless JPEG stream (Huffman table first,
// frame kind C3) that the preview search finds, tries and must pass over.
inline Bytes sensor_stream(std::size_t length) {
    Bytes out(length, 0x00);
    const Bytes header = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x04, 0x00, 0x00,
                          0xFF, 0xC3, 0x00, 0x02, 0xFF, 0xDA, 0x00, 0x02};
    std::copy(header.begin(), header.end(), out.begin());
    out[length - 2] = 0xFF;
    out[length - 1] = 0xD9;
    return out;
}

inline constexpr std::uint64_t kCameraPreviewAt = 0x4000;
inline constexpr std::uint64_t kCameraRawBytes = 7 * 1'048'576;

// A RAW file laid out as a 7 MiB camera file of that kind: its large preview and its small
// thumbnail both open with their Huffman tables (FF D8 FF C4), and the sensor data comes last, the
// longest stream of all.
struct CameraRaw {
    Bytes preview = huffman_tables_first(noisy_jpeg(1728, 1152, 7));
    Bytes thumbnail = huffman_tables_first(noisy_jpeg(160, 120, 8));
    Bytes file;

    CameraRaw() {
        const std::uint64_t thumbnail_at = kCameraPreviewAt + preview.size() + 0x100;
        const std::uint64_t sensor_at = thumbnail_at + thumbnail.size() + 0x100;
        file = raw_like({{kCameraPreviewAt, preview},
                         {thumbnail_at, thumbnail},
                         {sensor_at, sensor_stream(kCameraRawBytes - sensor_at)}},
                        kCameraRawBytes,
                        {static_cast<std::uint32_t>(kCameraPreviewAt), static_cast<std::uint32_t>(preview.size())});
    }
};

inline std::string_view as_text(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace zv::imaging::raw_test
