/*
 * Maps each orientation to where an upright pixel lies among the stored pixels. The same mapping
 * drives both reversed_axes, by probing a 2×2 picture, and apply_orientation, by copying pixel by
 * pixel.
 */
#include "imaging/orientation.hpp"

#include <algorithm>

namespace zv::imaging {

namespace {

struct Position {
    std::uint32_t x;
    std::uint32_t y;
};

// Where the upright pixel (x, y) is found among the stored pixels, whose sides are w × h.
Position stored_position(Orientation orientation, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                         std::uint32_t h) noexcept {
    // x and y are upright coordinates, while w and h are the stored sides. For rotate_90 with
    // stored sides 4×3, upright (0, 0) comes from stored (0, 2), the stored bottom-left corner.
    switch (orientation) {
        case Orientation::upright: return {x, y};
        case Orientation::flip_horizontal: return {w - 1 - x, y};
        case Orientation::rotate_180: return {w - 1 - x, h - 1 - y};
        case Orientation::flip_vertical: return {x, h - 1 - y};
        case Orientation::transpose: return {y, x};
        case Orientation::rotate_90: return {y, h - 1 - x};
        case Orientation::transverse: return {w - 1 - y, h - 1 - x};
        case Orientation::rotate_270: return {w - 1 - y, x};
    }
    // Reached only by a value outside the eight named cases, which is left as stored.
    return {x, y};
}

}  // namespace

std::optional<Orientation> orientation_from_exif(std::uint32_t value) noexcept {
    // Rejects 0 and 9 or more, so the cast below always names an enumerator.
    if (value < 1 || value > 8) {
        return std::nullopt;
    }
    return static_cast<Orientation>(value);
}

bool swaps_sides(Orientation orientation) noexcept {
    // Relies on the numbering: values 5 to 8 are exactly the quarter turns.
    return static_cast<std::uint8_t>(orientation) >= static_cast<std::uint8_t>(Orientation::transpose);
}

// The upright origin lies in one stored corner; an upright axis runs backwards when it starts at
// the far end of the stored axis it follows.
ReversedAxes reversed_axes(Orientation orientation) noexcept {
    // On a 2×2 picture each stored coordinate is 0 or 1, and 1 means the far end. For rotate_90
    // the origin is (0, 1), giving reversed x and forward y after the swap.
    const Position origin = stored_position(orientation, 0, 0, 2, 2);
    const bool x_at_end = origin.x == 1;
    const bool y_at_end = origin.y == 1;
    // When sides swap, upright x follows stored y, so the flags trade places.
    return swaps_sides(orientation) ? ReversedAxes{y_at_end, x_at_end} : ReversedAxes{x_at_end, y_at_end};
}

RgbImage apply_orientation(const RgbImage& stored, Orientation orientation) {
    if (orientation == Orientation::upright) {
        return stored;
    }
    const bool swapped = swaps_sides(orientation);
    // The pixel count is unchanged, so the buffer keeps its size; target walks it in row order,
    // three bytes per pixel.
    RgbImage upright{swapped ? stored.height : stored.width, swapped ? stored.width : stored.height,
                     std::vector<std::uint8_t>(stored.rgb.size())};
    std::uint8_t* target = upright.rgb.data();
    for (std::uint32_t y = 0; y < upright.height; ++y) {
        for (std::uint32_t x = 0; x < upright.width; ++x, target += 3) {
            const Position from = stored_position(orientation, x, y, stored.width, stored.height);
            const std::uint8_t* source = stored.rgb.data() + stored.offset(from.x, from.y);
            std::copy_n(source, 3, target);
        }
    }
    return upright;
}

}  // namespace zv::imaging
