/*
 * Scores how closely each picture's colour traits match a brand profile. brand_score adds up the
 * absolute differences of four traits and maps the total linearly onto 0–100. measure_folder_brand
 * runs that measurement and scoring on every picture of a folder through measure_folder.
 * analyze_brand runs it on the blocking pool and orders the entries by descending score.
 */
#include "commands/brand.hpp"

#include "imaging/measures.hpp"
#include "imaging/scores.hpp"
#include "json/record.hpp"
#include "platform/path_text.hpp"
#include "text/failure.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace zv::commands {

namespace {

namespace fs = std::filesystem;

// Both values are widened to signed 64 bits before subtracting, so a trait below its target gives
// a positive difference instead of an unsigned wrap.
std::int64_t distance(std::uint32_t trait, std::uint32_t target) {
    return std::llabs(static_cast<std::int64_t>(trait) - static_cast<std::int64_t>(target));
}

}  // namespace

std::uint32_t brand_score(const records::ImageTraits& traits, const records::BrandProfile& profile) {
    // For example, traits 120, 80, 60, 50 against a profile of 100, 90, 60, 70 give 20 + 10 + 0 +
    // 20 = 50, and the score is 100 − 12.5 = 87.5 before it is published.
    const std::int64_t total = distance(traits.brightness, profile.brightness) +
                               distance(traits.saturation, profile.saturation) +
                               distance(traits.contrast, profile.contrast) + distance(traits.warmth, profile.warmth);
    // The score is a single-precision number before it is published; a distance of 400 or more
    // already gives 0.
    const float score = 100.0F - 0.25F * static_cast<float>(std::min<std::int64_t>(total, 1000));
    return imaging::publish_measure(score, 0.0, 100.0);
}

std::expected<std::vector<records::BrandEntry>, std::string> measure_folder_brand(const fs::path& folder,
                                                                                  const records::BrandProfile& profile,
                                                                                  const ProgressSink& progress,
                                                                                  MeasuringOptions options) {
    // The profile is only read, by every worker at once.
    return measure_folder<records::BrandEntry>(
        folder, progress,
        [&profile](const fs::path& picture,
                   imaging::PixelMemory& memory) -> std::expected<std::optional<records::BrandEntry>, std::string> {
            // A picture whose traits cannot be measured returns failure text naming it; what that
            // does to the folder run is up to measure_folder.
            const auto traits = imaging::measure_picture_file(picture, memory, imaging::measure_colour_traits);
            if (!traits) {
                return std::unexpected(analysis_failed_message(picture));
            }
            // The profile is captured by reference, which is valid because measure_folder finishes
            // before this function returns.
            return records::BrandEntry{folder_media_entry(picture), *traits, brand_score(*traits, profile)};
        },
        options);
}

LongOutcome<std::vector<records::BrandEntry>> analyze_brand(LongCommandCall& call, const std::string& folder,
                                                            const records::BrandProfile& profile) {
    if (!platform::names_existing_folder(folder)) {
        return std::unexpected(std::string(kFolderMissingMessage));
    }
    // The profile is copied into the pool task, so the caller's argument does not need to outlive
    // the work.
    auto entries =
        ZV_TRY(call.in_blocking_pool([folder = fs::path(folder), profile,
                                      progress = progress_on(call.context().app.events, records::kBrandProgressEvent)] {
            return measure_folder_brand(folder, profile, progress);
        }));
    // The sort is stable, so pictures with equal scores keep the order measure_folder returned,
    // highest score first.
    std::ranges::stable_sort(entries, std::ranges::greater{}, &records::BrandEntry::brand_score);
    return entries;
}

}  // namespace zv::commands
