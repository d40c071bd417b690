#pragma once

// JPEG encoding of a picture, and the data address under which the page shows an encoded JPEG.

#include "imaging/image.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace zv::imaging {

// Baseline JPEG, 4:2:0 chroma, optimised Huffman tables, at a quality from 1 to 100 (values outside
// are brought back into that range). Fails with libjpeg's text.
std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(const RgbImage& image, int quality);

// "data:image/jpeg;base64," followed by the standard base64 of the bytes, with "=" padding.
std::string jpeg_data_url(std::span<const std::uint8_t> jpeg);

}  // namespace zv::imaging
