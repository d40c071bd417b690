#pragma once

// Small pictures made in the tests with the same libraries the program decodes with: JPEG, PNG and
// TIFF files with chosen samples, orientations and colour profiles, EXIF blocks, ICC profiles.

#include "imaging/image.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::imaging::test {

using Bytes = std::vector<std::uint8_t>;

// A TIFF-structured EXIF block whose primary directory holds only the Orientation entry.
Bytes exif_orientation_block(std::uint16_t orientation, bool big_endian = false);

// One colour for every pixel.
RgbImage solid_picture(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b);

struct JpegFixture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 3;  // 1 grey, 3 RGB, 4 CMYK
    Bytes samples{};     // interleaved, rows from the top
    int quality = 95;
    std::optional<Bytes> exif{};  // written as APP1 "Exif\0\0" + block
    std::optional<Bytes> icc{};
};
Bytes make_jpeg(const JpegFixture& fixture);
Bytes make_jpeg(const RgbImage& picture, int quality = 95);
// A grey progressive JPEG: the usual script, or one that sends every coefficient band bit by bit
// (about 700 scans, each walking the whole picture).
Bytes make_progressive_jpeg(std::uint32_t width, std::uint32_t height, bool bit_by_bit);

struct PngFixture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int colour_type = 2;  // PNG_COLOR_TYPE_*: 0 grey, 2 RGB, 4 grey + alpha, 6 RGBA
    int bit_depth = 8;
    std::vector<std::uint16_t> samples{};  // interleaved, one value per sample
    std::optional<Bytes> exif{};
    std::optional<Bytes> icc{};
};
Bytes make_png(const PngFixture& fixture);
Bytes make_png(const RgbImage& picture);

struct TiffFixture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t samples_per_pixel = 3;
    std::uint16_t bits = 8;
    std::uint16_t photometric = 2;  // PHOTOMETRIC_RGB
    bool alpha = false;             // the last sample is unassociated alpha
    std::vector<std::uint16_t> samples{};
    std::optional<std::uint16_t> orientation{};
    std::optional<Bytes> icc{};
    int pages = 1;
    bool big_endian = false;
    bool big_tiff = false;
    bool tiled = false;  // 16 × 16 tiles
};
Bytes make_tiff(const TiffFixture& fixture);

Bytes grey_profile(double gamma);
Bytes srgb_profile();
Bytes lab_profile();
Bytes cmyk_profile();

// A PNG chunk written by hand: length, type, data, CRC.
void put_png_chunk(Bytes& out, std::string_view type, const Bytes& data);
// The PNG signature and the header of a 1 × 1 RGB picture.
Bytes png_start();
// 51 bytes: a 1 × 1 PNG whose next chunk, of the given type, claims 2 GiB − 1 bytes and holds ten.
Bytes png_claiming_two_gib(std::string_view chunk_type);
// An RGB display profile whose colour table (A2B0, 16-bit) claims `grid` points on each of three
// inputs for `outputs` outputs (255 and 15: about 500 MB) that the profile's few hundred bytes do
// not hold.
Bytes profile_claiming_a_table(std::uint8_t grid, std::uint8_t outputs);

std::string as_string(const Bytes& bytes);

}  // namespace zv::imaging::test
