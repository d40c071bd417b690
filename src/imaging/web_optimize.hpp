#pragma once

// The web optimiser: every picture of a folder tree reduced to the long side of a web preset,
// re-encoded as JPEG at the preset's quality and written as a new file under a search-friendly name
// in an output folder. The sources are only read; an existing file is never replaced; a picture
// that fails is reported and the run goes on with the next.

#include "imaging/decode.hpp"
#include "imaging/image.hpp"
#include "records/progress.hpp"
#include "records/tool_results.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/field.hpp"

namespace zv::imaging {

inline constexpr std::string_view kUnknownWebPreset = "Preset web inconnu";
inline constexpr std::string_view kOptimizeFailedCode = "OPTIMIZE_FAILED";

struct WebPreset {
    std::string_view key;
    std::string_view label;
    std::uint32_t long_edge = 0;
    int quality = 0;
};

// The four presets, in the order the page lists them.
std::span<const WebPreset> web_presets();
// The preset of exactly that key (case-sensitive), or nothing.
const WebPreset* find_web_preset(std::string_view key);

// The size a picture gets for a preset of long side `long_edge`: itself when its longer side is
// within it (never enlarged); otherwise the scale long_edge / longer side, taken in single
// precision, gives the box round(scale × width) × round(scale × height), each side at least 1, and
// the picture is fitted into that box keeping its ratio (each side rounded, at least 1).
// 6000 × 4000 gives 1600 × 1067.
ImageSize web_size(ImageSize size, std::uint32_t long_edge) noexcept;

// The rule that gives a picture's web size from its full upright sides, for the qualified decode:
// a JPEG is then decoded already reduced (by 2, 4 or 8) as far as both sides stay at least that size.
WantedSides web_sides(const WebPreset& preset);

// The picture as the preset wants it: brought to its web size with the Lanczos-3 filter (from the
// region where the whole picture lies, so that a picture the codec reduced part of the way comes
// out as if resampled from its full decode), not resampled at all when it has that size already,
// then encoded as JPEG at the preset's quality.
std::expected<std::vector<std::uint8_t>, std::string> web_jpeg(const DecodedTowards& decoded, const WebPreset& preset);

struct OptimizePlanEntry {
    std::string source;
    std::string seo_name;
    std::uint64_t original_bytes = 0;

    friend bool operator==(const OptimizePlanEntry&, const OptimizePlanEntry&) = default;

    static constexpr std::string_view json_name = "OptimizePlanEntry";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&OptimizePlanEntry::source>("source"), json::field<&OptimizePlanEntry::seo_name>("seoName"),
        json::field<&OptimizePlanEntry::original_bytes>("originalBytes"));
};

struct OptimizeResult {
    std::string source;
    std::string target;
    std::uint64_t original_bytes = 0;
    std::uint64_t new_bytes = 0;
    bool ok = false;
    std::optional<std::string> error;

    friend bool operator==(const OptimizeResult&, const OptimizeResult&) = default;

    static constexpr std::string_view json_name = "OptimizeResult";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&OptimizeResult::source>("source"), json::field<&OptimizeResult::target>("target"),
                        json::field<&OptimizeResult::original_bytes>("originalBytes"),
                        json::field<&OptimizeResult::new_bytes>("newBytes"), json::field<&OptimizeResult::ok>("ok"),
                        json::field<&OptimizeResult::error>("error"));
};

struct OptimizeSummary {
    std::string preset;
    std::uint64_t total = 0;
    std::uint64_t done = 0;
    std::uint64_t failed = 0;
    std::uint64_t original_bytes = 0;
    std::uint64_t new_bytes = 0;
    std::vector<OptimizeResult> results;
    std::vector<records::ExportIssue> errors;

    friend bool operator==(const OptimizeSummary&, const OptimizeSummary&) = default;

    static constexpr std::string_view json_name = "OptimizeSummary";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&OptimizeSummary::preset>("preset"), json::field<&OptimizeSummary::total>("total"),
        json::field<&OptimizeSummary::done>("done"), json::field<&OptimizeSummary::failed>("failed"),
        json::field<&OptimizeSummary::original_bytes>("originalBytes"),
        json::field<&OptimizeSummary::new_bytes>("newBytes"), json::field<&OptimizeSummary::results>("results"),
        json::field<&OptimizeSummary::errors>("errors"));
};

// The names a run would give, with each source's size (0 when unreadable), in the listing's order.
// Writes nothing and neither needs nor creates the output folder. Fails with the listing's text.
std::expected<std::vector<OptimizePlanEntry>, std::string> plan_web_optimization(const std::filesystem::path& source,
                                                                                 const std::filesystem::path& dest,
                                                                                 std::string_view prefix);

// The run. Refuses an unknown preset before anything else, then pins (creating) the output folder
// and lists the source strictly; either failure is the run's text. Before picture i of n the sink
// receives {i - 1, n, its file name}, after the last {n, n, ""}. A picture keeps its number and
// name even when it fails.
std::expected<OptimizeSummary, std::string> optimize_gallery_images(
    const std::filesystem::path& source, const std::filesystem::path& dest, std::string_view preset_key,
    std::string_view prefix, const std::function<void(const records::ProgressPayload&)>& progress);

}  // namespace zv::imaging
