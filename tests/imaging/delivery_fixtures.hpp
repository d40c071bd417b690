#pragma once

// Camera-like files for the delivery and gallery tools: decodable JPEGs of chosen sides, a JPEG
// whose header announces more pixels than any decode accepts, and bytes that are no picture.

#include "imaging/picture_fixtures.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zv::imaging::test {

// A JPEG of that size with a gentle gradient, so that it has something to measure.
inline std::string camera_jpeg(std::uint32_t width, std::uint32_t height) {
    RgbImage picture = solid_picture(width, height, 120, 110, 100);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            picture.rgb[picture.offset(x, y)] =
                static_cast<std::uint8_t>((x * 255) / std::max<std::uint32_t>(width, 2));
        }
    }
    return as_string(make_jpeg(picture, 90));
}

// A small JPEG whose frame header is rewritten to announce 8001 × 4000 pixels.
inline std::string oversized_jpeg() {
    std::string bytes = camera_jpeg(16, 16);
    const auto frame = bytes.find("\xFF\xC0");
    const std::uint16_t height = 4000;
    const std::uint16_t width = 8001;
    bytes[frame + 5] = static_cast<char>(height >> 8);
    bytes[frame + 6] = static_cast<char>(height & 0xFF);
    bytes[frame + 7] = static_cast<char>(width >> 8);
    bytes[frame + 8] = static_cast<char>(width & 0xFF);
    return bytes;
}

inline constexpr std::string_view kNotAPicture = "\xFF\xD8\xFF\xE0 ceci n'est pas une photo";

}  // namespace zv::imaging::test
