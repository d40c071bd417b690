#include "imaging/web_optimize.hpp"

#include "core/export_naming.hpp"
#include "core/path_guard.hpp"
#include "core/safe_write.hpp"
#include "imaging/folder_inventory.hpp"
#include "imaging/jpeg_encode.hpp"
#include "imaging/scores.hpp"
#include "platform/path_text.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <system_error>
#include <utility>

namespace zv::imaging {

namespace {

namespace fs = std::filesystem;

constexpr std::array kWebPresets{
    WebPreset{"web_home", "Page d'accueil (2400 px, qualité haute)", 2400, 88},
    WebPreset{"web_large", "Portfolio (2048 px)", 2048, 85},
    WebPreset{"web_gallery", "Galerie (1600 px)", 1600, 82},
    WebPreset{"thumbnail", "Miniatures (500 px)", 500, 80},
};

// A size read through links; 0 when it cannot be read, which the summary shows as such.
std::uint64_t size_or_zero(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

std::uint32_t rounded_side(double side) { return static_cast<std::uint32_t>(std::max(std::round(side), 1.0)); }

std::string file_name_text(const fs::path& file) { return text::lossy_utf8(file.filename().native()); }

// Read, decode, resize, encode and write one picture; the bytes written, or why not.
std::expected<std::uint64_t, std::string> optimize_one(const fs::path& source, const fs::path& target,
                                                       const WebPreset& preset, PixelMemory& memory) {
    auto picture = read_picture_file(source, memory);
    if (!picture) {
        return std::unexpected(std::move(picture.error()));
    }
    auto jpeg = web_jpeg(*picture, preset);
    memory.give_back(std::move(picture->rgb));
    if (!jpeg) {
        return std::unexpected(std::move(jpeg.error()));
    }
    const std::string_view bytes(reinterpret_cast<const char*>(jpeg->data()), jpeg->size());
    if (auto written = core::write_file_verified(target, bytes); !written) {
        return std::unexpected(platform::error_text(std::move(written.error())));
    }
    return jpeg->size();
}

void add_outcome(OptimizeSummary& summary, const fs::path& source, const fs::path& target, std::uint64_t source_size,
                 std::expected<std::uint64_t, std::string> outcome) {
    const std::string source_text = platform::display_path(source);
    const std::string target_text = platform::display_path(target);
    summary.original_bytes += source_size;
    if (outcome) {
        summary.results.push_back(OptimizeResult{source_text, target_text, source_size, *outcome, true, std::nullopt});
        summary.new_bytes += *outcome;
        ++summary.done;
        return;
    }
    summary.errors.push_back(
        records::ExportIssue{source_text, target_text, std::string(kOptimizeFailedCode), outcome.error(), source_text});
    summary.results.push_back(OptimizeResult{source_text, target_text, source_size, 0, false, outcome.error()});
    ++summary.failed;
}

}  // namespace

std::span<const WebPreset> web_presets() { return kWebPresets; }

const WebPreset* find_web_preset(std::string_view key) {
    const auto found = std::ranges::find(kWebPresets, key, &WebPreset::key);
    return found == kWebPresets.end() ? nullptr : &*found;
}

ImageSize web_size(ImageSize size, std::uint32_t long_edge) noexcept {
    const std::uint32_t longer = std::max(size.width, size.height);
    if (longer <= long_edge) {
        return size;
    }
    const float scale = static_cast<float>(long_edge) / static_cast<float>(longer);
    // A box side of 0 (a strip 6000 × 1 for a 500 px preset) would shrink the picture to 1 × 1.
    const double box_width = rounded_side(static_cast<double>(scale * static_cast<float>(size.width)));
    const double box_height = rounded_side(static_cast<double>(scale * static_cast<float>(size.height)));
    const double fit = std::min(box_width / size.width, box_height / size.height);
    return ImageSize{rounded_side(size.width * fit), rounded_side(size.height * fit)};
}

std::expected<std::vector<std::uint8_t>, std::string> web_jpeg(const RgbImage& picture, const WebPreset& preset) {
    const ImageSize target = web_size(ImageSize{picture.width, picture.height}, preset.long_edge);
    if (target == ImageSize{picture.width, picture.height}) {
        return encode_jpeg(picture, preset.quality);
    }
    return encode_jpeg(resize_lanczos3(picture, target), preset.quality);
}

std::expected<std::vector<OptimizePlanEntry>, std::string> plan_web_optimization(const fs::path& source,
                                                                                 const fs::path& dest,
                                                                                 std::string_view prefix) {
    auto pictures = collect_folder_images(source);
    if (!pictures) {
        return std::unexpected(std::move(pictures.error()));
    }
    const std::string slug = core::seo_slug(prefix);
    std::set<fs::path> given;
    std::vector<OptimizePlanEntry> plan;
    plan.reserve(pictures->size());
    for (const fs::path& picture : *pictures) {
        plan.push_back(OptimizePlanEntry{platform::display_path(picture),
                                         core::unique_seo_name(slug, plan.size() + 1, dest, given),
                                         size_or_zero(picture)});
    }
    return plan;
}

std::expected<OptimizeSummary, std::string> optimize_gallery_images(
    const fs::path& source, const fs::path& dest, std::string_view preset_key, std::string_view prefix,
    const std::function<void(const records::ProgressPayload&)>& progress) {
    const WebPreset* preset = find_web_preset(preset_key);
    if (preset == nullptr) {
        return std::unexpected(std::string(kUnknownWebPreset));
    }
    // Held for the whole run: the output folder cannot be swapped for a link while pictures land.
    auto pinned = core::open_directory_chain(dest, true);
    if (!pinned) {
        return std::unexpected(platform::error_text(std::move(pinned.error())));
    }
    auto pictures = collect_folder_images(source);
    if (!pictures) {
        return std::unexpected(std::move(pictures.error()));
    }
    OptimizeSummary summary;
    summary.preset = preset->key;
    summary.total = pictures->size();
    const std::string slug = core::seo_slug(prefix);
    std::set<fs::path> given;
    PixelMemory memory;
    for (std::size_t index = 0; index < pictures->size(); ++index) {
        const fs::path& picture = (*pictures)[index];
        progress(records::ProgressPayload{index, summary.total, file_name_text(picture)});
        const std::uint64_t source_size = size_or_zero(picture);
        const fs::path target = dest / core::unique_seo_name(slug, index + 1, dest, given);
        add_outcome(summary, picture, target, source_size, optimize_one(picture, target, *preset, memory));
    }
    progress(records::ProgressPayload{summary.total, summary.total, std::string()});
    return summary;
}

}  // namespace zv::imaging
