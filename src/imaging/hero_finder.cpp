/*
 * Rates a decoded picture as a banner candidate by mixing four scores. These are width, the free
 * space in the calmest third of a grey working copy, the technical score of the full picture, and
 * a shape score. evaluate_hero_candidate decodes the file and passes it to analyse_hero_picture.
 * That function reduces and greys the picture, measures the four thirds with zone_deviation and
 * picks a text zone. It then packs everything into a HeroAnalysis record.
 */
#include "imaging/hero_finder.hpp"

#include "imaging/measures.hpp"
#include "imaging/scores.hpp"
#include "json/record.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace zv::imaging {

namespace {

// Wider than this (width / height) is a landscape, narrower than kPortraitBelow a portrait; both
// bounds themselves are square.
constexpr float kLandscapeAbove = 1.15F;
// For example, a 1080 × 1350 picture has a ratio of 0.8 and counts as a portrait.
constexpr float kPortraitBelow = 0.87F;
// A desktop banner wants a landscape at least this wide; the width score is full from 1920 on.
constexpr std::uint32_t kDesktopMinWidth = 1600;
constexpr float kFullWidth = 1920.0F;

struct BannerOrientation {
    std::string_view word;
    float score = 0.0F;
};

// A landscape scores best near 1.7:1, the common banner shape; portraits and squares crop badly
// into a banner and get fixed, lower scores.
BannerOrientation orientation_of(float ratio) {
    // The landscape score loses 30 points per unit of distance from 1.7. A ratio of 1.5 scores 94,
    // and 3.7 or more is held at 40.
    if (ratio > kLandscapeAbove) {
        return {"landscape", std::clamp(100.0F - 30.0F * std::abs(ratio - 1.7F), 40.0F, 100.0F)};
    }
    if (ratio < kPortraitBelow) {
        return {"portrait", 72.0F};
    }
    return {"square", 60.0F};
}

// Integer division rounds the thirds down. For a height of 200, the top third is rows 0-65 and the
// bottom third rows 133-199; the middle band is never measured.
ThirdDeviations third_deviations_of(const GreyImage& grey) {
    const std::uint32_t w = grey.width;
    const std::uint32_t h = grey.height;
    return {.top = zone_deviation(grey, 0, 0, w, h / 3),
            .bottom = zone_deviation(grey, 0, 2 * h / 3, w, h),
            .left = zone_deviation(grey, 0, 0, w / 3, h),
            .right = zone_deviation(grey, 2 * w / 3, 0, w, h)};
}

}  // namespace

float zone_deviation(const GreyImage& grey, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                     std::uint32_t y1) noexcept {
    x1 = std::min(x1, grey.width);
    y1 = std::min(y1, grey.height);
    // This test catches rectangles that the clamping emptied or that were given inverted bounds.
    if (x0 >= x1 || y0 >= y1) {
        return 0.0F;
    }
    double sum = 0.0;
    double sum_of_squares = 0.0;
    for (std::uint32_t y = y0; y < y1; ++y) {
        for (std::uint32_t x = x0; x < x1; ++x) {
            const double value = grey.at(x, y);
            sum += value;
            sum_of_squares += value * value;
        }
    }
    const double n = static_cast<double>(x1 - x0) * static_cast<double>(y1 - y0);
    const double mean = sum / n;
    // The variance is E[x²] − mean². Rounding can push it slightly below zero, which the max
    // clamps away so that sqrt never receives a negative.
    return static_cast<float>(std::sqrt(std::max(0.0, sum_of_squares / n - mean * mean)));
}

TextZone pick_text_zone(const ThirdDeviations& deviations) noexcept {
    const std::array<std::pair<std::string_view, float>, 4> thirds{{{"top", deviations.top},
                                                                    {"bottom", deviations.bottom},
                                                                    {"left", deviations.left},
                                                                    {"right", deviations.right}}};
    auto calmest = thirds[0];
    for (const auto& third : thirds) {
        // The strict comparison keeps the earlier third on a tie. With top at 20 and bottom at 15,
        // bottom wins and the space is 100 − 24 = 76, enough to be named. A calmest deviation of
        // 35 gives 44, which yields "none".
        if (third.second < calmest.second) {
            calmest = third;
        }
    }
    const float space = std::clamp(100.0F - 1.6F * calmest.second, 0.0F, 100.0F);
    return {space >= kTextSpaceThreshold ? calmest.first : std::string_view("none"), space};
}

std::optional<records::HeroAnalysis> analyse_hero_picture(const RgbImage& picture) {
    if (!has_pixels(picture)) {
        return std::nullopt;
    }
    // reduce_to_fit scales to the box even when the picture is smaller, so small pictures are
    // enlarged. A 2000 × 20 picture fitted to 200 becomes 200 × 2 and is rejected below.
    const GreyImage grey = to_grey(reduce_to_fit(picture, kColourBox));
    if (grey.width < 3 || grey.height < 3) {
        return std::nullopt;
    }
    // The technical score is measured on the full picture, not on the reduced grey copy.
    const std::uint32_t technical = measure_technical_scores(picture).technical;
    const TextZone zone = pick_text_zone(third_deviations_of(grey));
    const float ratio = static_cast<float>(picture.width) / static_cast<float>(picture.height);
    const BannerOrientation orientation = orientation_of(ratio);
    const float width_score = std::min(100.0F, static_cast<float>(picture.width) / kFullWidth * 100.0F);
    // The weights sum to 1, so the score stays within 0-100. For example, width 100, space 76,
    // technical 80 and shape 100 give 20 + 22.8 + 24 + 20 = 86.8.
    const float hero =
        0.2F * width_score + 0.3F * zone.space + 0.3F * static_cast<float>(technical) + 0.2F * orientation.score;
    // Desktop needs a landscape at least 1600 pixels wide. Mobile only needs a height no smaller
    // than the width, so an exact square qualifies.
    return records::HeroAnalysis{.width = picture.width,
                                 .height = picture.height,
                                 .orientation = std::string(orientation.word),
                                 .hero_score = publish_measure(hero, 0.0, 100.0),
                                 .technical = technical,
                                 .text_zone = std::string(zone.word),
                                 .text_space = publish_measure(zone.space, 0.0, 100.0),
                                 .recommend_desktop = picture.width >= kDesktopMinWidth && ratio > kLandscapeAbove,
                                 .recommend_mobile = picture.height >= picture.width};
}

std::optional<records::HeroAnalysis> evaluate_hero_candidate(const std::filesystem::path& path) {
    const auto picture = decode_picture_file(path);
    if (!picture) {
        return std::nullopt;
    }
    return analyse_hero_picture(*picture);
}

std::string serialize_hero_analysis(const records::HeroAnalysis& analysis) { return json::write_record(analysis); }

}  // namespace zv::imaging
