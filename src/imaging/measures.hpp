#pragma once

// The two sets of 0-100 measures of a decoded picture: technical (sharpness, exposure, resolution,
// side ratio and their weighted sum) and colour (brightness, saturation, contrast, warmth). They
// are local estimates from the pixels alone, computed on a small working copy so that their cost
// does not grow with the picture. Each value is computed from unrounded parts, clamped to its range
// and rounded halves away from zero only when it is published. The precision of each step (single
// or double) is part of the result: the same picture must score the same everywhere.

#include "imaging/image.hpp"
#include "records/tool_results.hpp"

#include <cstdint>
#include <optional>

namespace zv::imaging {

// Side of the square box that the technical working copy is fitted into.
inline constexpr std::uint32_t kTechnicalBox = 220;
// Side of the square box of the colour working copy (and of the hero zones).
inline constexpr std::uint32_t kColourBox = 200;

// Clamps to [low, high], then rounds halves away from zero: the one way a measure is published.
std::uint32_t publish_measure(double value, double low, double high) noexcept;

// True when the picture holds at least one pixel and its buffer covers every pixel.
bool has_pixels(const RgbImage& picture) noexcept;

// Sharpness and exposure from a grey working copy of at most 220 × 220, resolution and side ratio
// from the picture's own sides, and technical = 0.4 sharpness + 0.3 exposure + 0.2 resolution +
// 0.1 ratio. Always gives a record: a picture without pixels (or a working copy less than 2 pixels
// on a side) scores 0 for sharpness and exposure, and a side of 0 gives a ratio of 0.
records::ImageScores measure_technical_scores(const RgbImage& picture);

// Brightness, saturation, contrast (1.6 × the standard deviation of the Rec. 601 luma) and warmth
// (50 plus the red-over-blue balance) over an RGB working copy of at most 200 × 200. Nothing when
// the picture has no pixel.
std::optional<records::ImageTraits> measure_colour_traits(const RgbImage& picture);

}  // namespace zv::imaging
