/*
 * Scores a decoded picture in two independent passes, each working on a reduced copy from
 * reduce_to_fit. measure_technical_scores turns its copy into grey, takes sharpness and exposure
 * from it, takes resolution and ratio from the full picture's own sides, and blends the four into
 * a weighted technical score. measure_colour_traits sums luma, saturation, red and blue over its
 * copy in one loop and derives brightness, saturation, contrast and warmth from the sums. Every
 * published value goes through publish_measure, which clamps it to 0..100 and rounds it to an
 * integer.
 */
#include "imaging/measures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zv::imaging {

namespace {

// Grey values below kDarkBelow count as crushed blacks, values above kBrightAbove as blown highlights.
constexpr std::uint8_t kDarkBelow = 8;
constexpr std::uint8_t kBrightAbove = 247;

// The mean is on the 0..255 grey scale; the two shares are fractions from 0 to 1 of all pixels.
struct GreyExposure {
    float mean = 0.0F;
    float dark_share = 0.0F;
    float bright_share = 0.0F;
};

// Mean of |L(x,y) - L(x+1,y)| + |L(x,y) - L(x,y+1)| over every pixel that has both neighbours.
// The integer sum is exact; the mean is taken in double precision, the score in single.
float sharpness_of(const GreyImage& grey) {
    std::uint64_t total = 0;
    // The loops stop one row and one column short so that both neighbours exist. A 3 × 2 grey
    // picture visits (0,0) and (1,0), which matches the 2 × 1 pairs below.
    for (std::uint32_t y = 0; y + 1 < grey.height; ++y) {
        for (std::uint32_t x = 0; x + 1 < grey.width; ++x) {
            const int here = grey.at(x, y);
            total += static_cast<std::uint64_t>(std::abs(here - grey.at(x + 1, y)));
            total += static_cast<std::uint64_t>(std::abs(here - grey.at(x, y + 1)));
        }
    }
    const double pairs = static_cast<double>(grey.width - 1) * static_cast<double>(grey.height - 1);
    const double mean = static_cast<double>(total) / pairs;
    // The factor 6 means a mean difference of about 16.7 grey levels already scores the capped
    // 100.
    return std::min(6.0F * static_cast<float>(mean), 100.0F);
}

GreyExposure exposure_parts_of(const GreyImage& grey) {
    std::uint64_t sum = 0;
    std::uint64_t dark = 0;
    std::uint64_t bright = 0;
    for (const std::uint8_t value : grey.grey) {
        sum += value;
        dark += value < kDarkBelow ? 1U : 0U;
        bright += value > kBrightAbove ? 1U : 0U;
    }
    // The caller passes only 2 × 2 pictures or larger, so the count is never zero.
    const auto count = static_cast<float>(grey.grey.size());
    return {static_cast<float>(static_cast<double>(sum) / static_cast<double>(grey.grey.size())),
            static_cast<float>(dark) / count, static_cast<float>(bright) / count};
}

// Clipped pixels cost heavily (220 points for a fully clipped picture), a mean far from mid-grey
// lightly (30 points at pure black or white).
float exposure_of(const GreyImage& grey) {
    const GreyExposure parts = exposure_parts_of(grey);
    // Example: 10% dark and 5% bright costs 33 points. A mean of 64 costs 30 × 64 / 128 = 15 more,
    // leaving 52.
    const float clipped = 220.0F * (parts.dark_share + parts.bright_share);
    const float off_centre = 30.0F * std::abs(parts.mean - 128.0F) / 128.0F;
    return std::max(0.0F, 100.0F - clipped - off_centre);
}

// 40 plus 4 per megapixel, so that 15 megapixels and more give 100.
float resolution_of(std::uint32_t width, std::uint32_t height) {
    // Example: 4000 × 3000 is 12 MP, giving 40 + 48 = 88. 6000 × 4000 would give 136 and is capped
    // at 100.
    const auto pixels = static_cast<float>(std::uint64_t{width} * height);
    return std::min(100.0F, 40.0F + 4.0F * pixels / 1'000'000.0F);
}

// 100 at 3:2 in either orientation, 80 for a square, 40 from 3:1 on.
float ratio_of(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) {
        return 0.0F;
    }
    // q is at least 1. A 4:3 picture gives q ≈ 1.333 and scores about 93.3; any q of 3 or more
    // hits the 1.5 cap and scores 40.
    const float q = static_cast<float>(std::max(width, height)) / static_cast<float>(std::min(width, height));
    return 100.0F - 40.0F * std::min(std::abs(q - 1.5F), 1.5F);
}

struct ColourSums {
    double luma = 0.0;
    double luma_squared = 0.0;
    double saturation = 0.0;
    double red = 0.0;
    double blue = 0.0;
};

ColourSums colour_sums_of(const RgbImage& copy) {
    ColourSums sums;
    const std::uint8_t* pixel = copy.rgb.data();
    for (std::size_t i = 0; i < copy.pixel_count(); ++i, pixel += 3) {
        const double r = pixel[0];
        const double g = pixel[1];
        const double b = pixel[2];
        // These are the Rec. 601 weights, not the Rec. 709 weights of to_grey.
        const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
        const double high = std::max({r, g, b});
        const double low = std::min({r, g, b});
        sums.luma += luma;
        sums.luma_squared += luma * luma;
        // The spread of the channels relative to the brightest one. A black pixel counts as 0
        // instead of dividing by zero.
        sums.saturation += high == 0.0 ? 0.0 : (high - low) / high;
        sums.red += r;
        sums.blue += b;
    }
    return sums;
}

}  // namespace

std::uint32_t publish_measure(double value, double low, double high) noexcept {
    return static_cast<std::uint32_t>(std::round(std::clamp(value, low, high)));
}

bool has_pixels(const RgbImage& picture) noexcept {
    // The samples must cover every pixel the sides claim.
    return picture.width > 0 && picture.height > 0 && picture.rgb.size() / 3 >= picture.pixel_count();
}

records::ImageScores measure_technical_scores(const RgbImage& picture) {
    float sharpness = 0.0F;
    float exposure = 0.0F;
    if (has_pixels(picture)) {
        const GreyImage grey = to_grey(reduce_to_fit(picture, kTechnicalBox));
        // Sharpness needs at least one pixel with both neighbours. A smaller copy leaves sharpness
        // and exposure at 0.
        if (grey.width >= 2 && grey.height >= 2) {
            sharpness = sharpness_of(grey);
            exposure = exposure_of(grey);
        }
    }
    const float resolution = resolution_of(picture.width, picture.height);
    const float ratio = ratio_of(picture.width, picture.height);
    // The weights add up to 1, so four scores of 100 give exactly 100.
    const float technical = 0.4F * sharpness + 0.3F * exposure + 0.2F * resolution + 0.1F * ratio;
    return records::ImageScores{.width = picture.width,
                                .height = picture.height,
                                .sharpness = publish_measure(sharpness, 0.0, 100.0),
                                .exposure = publish_measure(exposure, 0.0, 100.0),
                                .resolution = publish_measure(resolution, 0.0, 100.0),
                                .ratio = publish_measure(ratio, 0.0, 100.0),
                                .technical = publish_measure(technical, 0.0, 100.0)};
}

std::optional<records::ImageTraits> measure_colour_traits(const RgbImage& picture) {
    if (!has_pixels(picture)) {
        return std::nullopt;
    }
    const RgbImage copy = reduce_to_fit(picture, kColourBox);
    if (copy.pixel_count() == 0) {
        return std::nullopt;
    }
    const ColourSums sums = colour_sums_of(copy);
    const auto n = static_cast<double>(copy.pixel_count());
    const double mean_luma = sums.luma / n;
    const double brightness = mean_luma / 255.0 * 100.0;
    const double saturation = sums.saturation / n * 100.0;
    // This is the mean of the squares minus the square of the mean. Rounding can push it slightly
    // below zero, which the max in the next line absorbs.
    const double variance = sums.luma_squared / n - mean_luma * mean_luma;
    // A luma standard deviation of 62.5 reaches the cap of 100.
    const double contrast = std::min(100.0, 1.6 * std::sqrt(std::max(0.0, variance)));
    // Example: mean red 200 and mean blue 100 give 50 + 39.2 ≈ 89. Equal means give 50.
    const double warmth = 50.0 + (sums.red / n - sums.blue / n) / 255.0 * 100.0;
    return records::ImageTraits{.brightness = publish_measure(brightness, 0.0, 100.0),
                                .saturation = publish_measure(saturation, 0.0, 100.0),
                                .contrast = publish_measure(contrast, 0.0, 100.0),
                                .warmth = publish_measure(warmth, 0.0, 100.0)};
}

}  // namespace zv::imaging
