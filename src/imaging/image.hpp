#pragma once

// The one picture type that every tool measures, composes or re-encodes, and the pixel operations
// on it: fitting a box, the two resamplers (box average and Lanczos-3) and the luma conversion.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv::imaging {

// An upright 8-bit sRGB picture: R, G, B per pixel, rows from the top, pixels from the left, rows
// following each other without gaps, no alpha. A decoded picture always has both sides at least 1.
struct RgbImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgb;

    std::size_t pixel_count() const noexcept { return std::size_t{width} * height; }
    // Index of the red sample of the pixel at (x, y).
    std::size_t offset(std::uint32_t x, std::uint32_t y) const noexcept { return (std::size_t{y} * width + x) * 3; }

    friend bool operator==(const RgbImage&, const RgbImage&) = default;
};

// One 8-bit grey value per pixel, in the same order as RgbImage.
struct GreyImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> grey;

    std::uint8_t at(std::uint32_t x, std::uint32_t y) const noexcept { return grey[std::size_t{y} * width + x]; }

    friend bool operator==(const GreyImage&, const GreyImage&) = default;
};

// A sample value as a byte: clamped to 0..255, rounded half away from zero, exactly as
// std::round(std::clamp(value, 0.0, 255.0)) gives it (NaN gives 0). Inline and without a library
// call, as the resamplers round every sample they write. Below 256 the truncated part is exact and
// so is the fraction `value - whole` (the two are within a factor of two of each other, or whole is
// 0), so comparing the fraction with one half is exactly the test that std::round makes.
inline std::uint8_t nearest_byte(double value) noexcept {
    if (!(value > 0.0)) {
        return 0;
    }
    if (value >= 255.0) {
        return 255;
    }
    const auto whole = static_cast<std::uint32_t>(value);
    return static_cast<std::uint8_t>(whole + (value - static_cast<double>(whole) >= 0.5 ? 1U : 0U));
}

struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// The sides of a width × height picture scaled to touch a square box of `box` pixels, keeping its
// aspect ratio: s = min(box / width, box / height) in double precision, each side round(side × s),
// halves away from zero, at least 1. Enlarges as well as reduces; the sides must be at least 1.
ImageSize fit_within_box(std::uint32_t width, std::uint32_t height, std::uint32_t box) noexcept;

// The size a picture of `size` keeps when it is only ever reduced to fit a square box: itself when
// both sides are within the box, otherwise fit_within_box.
ImageSize reduced_to_fit(ImageSize size, std::uint32_t box) noexcept;

// The resamplers take pictures and sizes whose sides are all at least 1.

// Resamples to exactly `size` by area averaging: each output pixel is the mean of the source area
// it covers, partly covered source pixels weighted by their covered share. The fast reduction of
// thumbnails and working copies; it also enlarges (each output pixel then covers part of one or two
// source pixels). Values are rounded half away from zero.
RgbImage resize_box(const RgbImage& source, ImageSize size);

// Reduces (or enlarges) to touch a square box with resize_box: the working copies of the measures.
RgbImage reduce_to_fit(const RgbImage& source, std::uint32_t box);

// Resamples to exactly `size` with the Lanczos filter of three lobes (sinc(x)·sinc(x/3) for
// |x| < 3), widened by the reduction factor when reducing; weights that fall outside the picture
// are dropped and the rest renormalised. Values are clamped to 0..255 and rounded half away from
// zero.
RgbImage resize_lanczos3(const RgbImage& source, ImageSize size);

// A rectangle of a picture in source pixels, fractional where a scale puts its edges between pixels.
struct SourceRegion {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// Resamples only `region` of the source to exactly `size`, as if the whole picture had been
// resampled at that scale and the region cut out afterwards: the kernel still reads the source
// pixels just outside the region. No picture larger than `size` is made on the way. The region
// must lie inside the source and have positive sides.
RgbImage resize_lanczos3(const RgbImage& source, const SourceRegion& region, ImageSize size);

// The luma of each pixel with the Rec. 709 weights on the sRGB values:
// round(0.2126 R + 0.7152 G + 0.0722 B), computed in double precision, halves away from zero.
GreyImage to_grey(const RgbImage& source);

}  // namespace zv::imaging
