#pragma once

// How well a picture serves as a website's banner ("hero") picture: its orientation, the third of it
// calm enough to carry a title, whether it suits a desktop or a mobile banner, and an overall score.

#include "imaging/image.hpp"
#include "records/tool_results.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zv::imaging {

// Below this text space (unrounded), no third is calm enough to carry a title.
inline constexpr float kTextSpaceThreshold = 45.0F;

// The standard deviation of the grey values in columns x0 <= x < x1 of rows y0 <= y < y1, bounds
// cut to the picture; 0 for an empty rectangle. Sums are taken in double precision.
float zone_deviation(const GreyImage& grey, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                     std::uint32_t y1) noexcept;

// The deviations of the four thirds, in the order in which they win ties.
struct ThirdDeviations {
    float top = 0.0F;
    float bottom = 0.0F;
    float left = 0.0F;
    float right = 0.0F;
};

struct TextZone {
    std::string_view word;  // "top", "bottom", "left", "right", or "none"
    float space = 0.0F;     // unrounded, 0-100: 100 - 1.6 × the calmest deviation
};

// The calmest third (the earliest of top, bottom, left, right on equal deviations), named only when
// its unrounded text space reaches 45.
TextZone pick_text_zone(const ThirdDeviations& deviations) noexcept;

// The hero analysis of a decoded picture; nothing when its 200 × 200 working copy is less than 3
// pixels on a side (or the picture has no pixel), since its thirds would then be empty.
std::optional<records::HeroAnalysis> analyse_hero_picture(const RgbImage& picture);

// Reads and decodes the file through the qualified decoder, then analyses it. Nothing, without a
// reason, when the file cannot be read or decoded or the picture is too thin.
std::optional<records::HeroAnalysis> evaluate_hero_candidate(const std::filesystem::path& path);

// Compact JSON with the keys in their declared order.
std::string serialize_hero_analysis(const records::HeroAnalysis& analysis);

}  // namespace zv::imaging
