#pragma once

// From the samples a codec decoded (8 or 16 bits, grey or colour, with or without alpha, with or
// without an embedded ICC profile) to the one picture type: 8-bit sRGB with transparency flattened
// onto white in linear light.

#include "imaging/image.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zv::imaging {

enum class SampleLayout : std::uint8_t { grey, grey_alpha, rgb, rgba };

// A picture in the codec's own sample format: rows from the top, samples interleaved per pixel,
// 8-bit samples in `samples8` or 16-bit samples (native byte order) in `samples16`.
struct DecodedPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    SampleLayout layout = SampleLayout::rgb;
    std::uint8_t bits = 8;
    std::vector<std::uint8_t> samples8;
    std::vector<std::uint16_t> samples16;

    unsigned channels() const noexcept;
    bool is_grey() const noexcept { return layout == SampleLayout::grey || layout == SampleLayout::grey_alpha; }
    bool has_alpha() const noexcept { return layout == SampleLayout::grey_alpha || layout == SampleLayout::rgba; }
};

struct Rgb8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

// The Little CMS failure text that the profile refusals carry.
inline constexpr std::string_view kProfileObjectFailure =
    "Could not create the object.\nThe reason is not known, but it's usually caused by wrong input parameters.";

// Mixes a pixel with white at the given opacity (0 to 1) in linear light, all in double precision:
// each channel decoded from sRGB, mixed as l × a + 1 − a, encoded again, × 255, rounded half away
// from zero and clamped. An opacity of 1 or more leaves the pixel as it is.
Rgb8 flatten_on_white(Rgb8 pixel, double opacity) noexcept;

// Converts every pixel to 16-bit RGBA (grey g gives R = G = B = g, an 8-bit value v becomes v × 257,
// no alpha means opaque), then to 8-bit sRGB through the embedded profile (grey profile with grey
// pixels, RGB profile with colour pixels, relative colorimetric with black-point compensation, one
// row per call) or, without a profile, by (v + 128) / 257; then flattens each pixel onto white with
// opacity A / 65535. A profile that cannot be used refuses the picture with its French text. The
// samples are taken over, so that opaque 8-bit RGB without a profile becomes the picture as it is.
std::expected<RgbImage, std::string> convert_to_srgb8(DecodedPixels pixels,
                                                      std::optional<std::span<const std::uint8_t>> profile);

}  // namespace zv::imaging
