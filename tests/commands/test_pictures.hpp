#pragma once

// Pictures and progress payloads that the picture tools' tests build: grey JPEG pictures whose
// columns follow a shade, the progress a measuring loop reports, and the names a tool answers with.

#include "imaging/image.hpp"
#include "imaging/jpeg_encode.hpp"
#include "json/value.hpp"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zv::commands::test {

using Shade = std::function<std::uint8_t(std::uint32_t x)>;

// A grey JPEG picture (quality 90) whose column x has the shade's value.
inline std::string jpeg_of(std::uint32_t width, std::uint32_t height, const Shade& shade) {
    imaging::RgbImage picture{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3)};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = picture.offset(x, y);
            picture.rgb[at] = picture.rgb[at + 1] = picture.rgb[at + 2] = shade(x);
        }
    }
    const auto bytes = imaging::encode_jpeg(picture, 90);
    if (!bytes) throw std::runtime_error(bytes.error());
    return {bytes->begin(), bytes->end()};
}

// Flat mid-grey: an ordinary technical score, a perfect place for a title.
inline std::string flat(std::uint32_t width, std::uint32_t height) {
    return jpeg_of(width, height, [](std::uint32_t) -> std::uint8_t { return 128; });
}

// Stripes 8 pixels wide: as sharp as a picture gets, but nowhere calm enough for a title.
inline std::string striped(std::uint32_t width, std::uint32_t height) {
    return jpeg_of(width, height, [](std::uint32_t x) -> std::uint8_t { return (x / 8) % 2 == 0 ? 64 : 192; });
}

// A progress payload as the operation's progress writer receives it.
inline json::Value progress(std::uint64_t done, std::uint64_t total, std::string name) {
    return json::Value{{"done", done}, {"total", total}, {"currentName", std::move(name)}};
}

// The "fileName" of each entry of a tool's answer, in its order.
inline std::vector<std::string> file_names(const json::Value& entries) {
    std::vector<std::string> names;
    for (const json::Value& entry : entries) names.push_back(entry["fileName"].get<std::string>());
    return names;
}

}  // namespace zv::commands::test
