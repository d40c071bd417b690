#pragma once

// The eight orientations a picture may record (the EXIF Orientation values 1 to 8): how the stored
// pixels must be turned or flipped to be seen upright.

#include "imaging/image.hpp"

#include <cstdint>
#include <optional>

namespace zv::imaging {

enum class Orientation : std::uint8_t {
    upright = 1,
    flip_horizontal = 2,
    rotate_180 = 3,
    flip_vertical = 4,
    transpose = 5,   // flipped horizontally, then turned a quarter to the left
    rotate_90 = 6,   // turned a quarter clockwise
    transverse = 7,  // flipped horizontally, then turned a quarter clockwise
    rotate_270 = 8,  // turned three quarters clockwise
};

// The orientation an EXIF Orientation value names; nothing for any value outside 1 to 8.
std::optional<Orientation> orientation_from_exif(std::uint32_t value) noexcept;

// True for the four orientations that turn by a quarter, which exchange width and height.
bool swaps_sides(Orientation orientation) noexcept;

// Whether the upright picture's columns (x) and rows (y) run backwards through the stored pixels
// they come from: a codec that pads the stored right and bottom edges pads these upright edges at
// the start instead.
struct ReversedAxes {
    bool x = false;
    bool y = false;
};
ReversedAxes reversed_axes(Orientation orientation) noexcept;

// The upright picture for pixels stored with the given orientation.
RgbImage apply_orientation(const RgbImage& stored, Orientation orientation);

}  // namespace zv::imaging
