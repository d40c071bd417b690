#include "imaging/web_optimize.hpp"

#include "core/export_naming.hpp"
#include "core/path_guard.hpp"
#include "core/safe_write.hpp"
#include "imaging/folder_inventory.hpp"
#include "imaging/jpeg_encode.hpp"
#include "platform/path_text.hpp"
#include "text/utf8.hpp"
#include "text/failure.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <exception>
#include <future>
#include <set>
#include <thread>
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

std::uint32_t rounded_side(double side) { return static_cast<std::uint32_t>(std::max(std::round(side), 1.0)); }

// How many pictures may be between their decode and their write at once. Decoding is serialised
// process-wide, resampling and encoding are not: while one picture is resized, encoded and written,
// the next ones are decoded. Each holds its decoded pixels (18 MB for 24 megapixels decoded at half
// size for the largest preset, 72 MB for a picture the codec cannot reduce) until written.
std::size_t pictures_in_flight() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, 3);
}

using Outcome = std::expected<std::uint64_t, std::string>;

// The file's bytes live only until the picture is decoded.
std::expected<DecodedTowards, std::string> read_for_web(const fs::path& file, PixelMemory& memory,
                                                        const WantedSides& sides) {
    const MediaBytes bytes = ZV_TRY(read_media_bytes(file));
    return decode_qualified_image_towards(bytes, memory, sides);
}

// Resize, encode and write one decoded picture; the bytes written, or why not.
Outcome write_web_copy(const DecodedTowards& decoded, const core::OutputRoot& dest, const fs::path& target,
                       const WebPreset& preset) {
    const auto jpeg = ZV_TRY(web_jpeg(decoded, preset));
    const std::string_view bytes(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    ZV_TRY(core::write_file_verified(dest, target, bytes));
    return jpeg.size();
}

// The pixels come back with the outcome, so that the next decode into that slot reuses their pages.
struct WrittenCopy {
    Outcome outcome;
    std::vector<std::uint8_t> pixels;
};

// A picture between its decode and its write, in the order of the listing. Where no thread can be
// started, the copy runs when its outcome is asked for (the two launch policies together).
struct PictureInFlight {
    fs::path source;
    fs::path target;
    std::uint64_t source_size = 0;
    std::size_t slot = 0;
    std::optional<Outcome> refused;  // the read or decode failed: nothing runs
    std::future<WrittenCopy> copy;
};

WrittenCopy write_in_background(DecodedTowards decoded, const core::OutputRoot& dest, const fs::path& target,
                                const WebPreset& preset) {
    WrittenCopy written{std::unexpected(std::string(kOutOfMemory)), {}};
    try {
        written.outcome = write_web_copy(decoded, dest, target, preset);
    } catch (const std::exception& failure) {
        written.outcome = std::unexpected(std::string(failure.what()));
    }
    written.pixels = std::move(decoded.picture.rgb);
    return written;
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

WantedSides web_sides(const WebPreset& preset) {
    return [long_edge = preset.long_edge](ImageSize upright) { return web_size(upright, long_edge); };
}

std::expected<std::vector<std::uint8_t>, std::string> web_jpeg(const DecodedTowards& decoded, const WebPreset& preset) {
    const RgbImage& picture = decoded.picture;
    const SourceRegion& whole = decoded.whole;
    const bool as_wanted = ImageSize{picture.width, picture.height} == decoded.wanted && whole.width == picture.width &&
                           whole.height == picture.height;
    if (as_wanted) {
        return encode_jpeg(picture, preset.quality);
    }
    return encode_jpeg(resize_lanczos3(picture, whole, decoded.wanted), preset.quality);
}

std::expected<std::vector<OptimizePlanEntry>, std::string> plan_web_optimization(const fs::path& source,
                                                                                 const fs::path& dest,
                                                                                 std::string_view prefix) {
    const std::vector<fs::path> pictures = ZV_TRY(collect_folder_images(source));
    const std::string slug = core::seo_slug(prefix);
    std::set<fs::path> given;
    std::vector<OptimizePlanEntry> plan;
    plan.reserve(pictures.size());
    for (const fs::path& picture : pictures) {
        plan.push_back(OptimizePlanEntry{platform::display_path(picture),
                                         core::unique_seo_name(slug, plan.size() + 1, dest, given),
                                         core::file_size_or_zero(picture)});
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
    const core::OutputRoot pinned = ZV_TRY(core::OutputRoot::pin(dest, true));
    const std::vector<fs::path> pictures = ZV_TRY(collect_folder_images(source));
    OptimizeSummary summary;
    summary.preset = preset->key;
    summary.total = pictures.size();
    const std::string slug = core::seo_slug(prefix);
    std::set<fs::path> given;
    const WantedSides sides = web_sides(*preset);
    const std::size_t slots = pictures_in_flight();
    std::vector<PixelMemory> memories(slots);
    std::deque<PictureInFlight> running;
    const auto finish_oldest = [&] {
        PictureInFlight& oldest = running.front();
        Outcome outcome = oldest.refused ? std::move(*oldest.refused) : Outcome{};
        if (!oldest.refused) {
            WrittenCopy written = oldest.copy.get();
            memories[oldest.slot].give_back(std::move(written.pixels));
            outcome = std::move(written.outcome);
        }
        add_outcome(summary, oldest.source, oldest.target, oldest.source_size, std::move(outcome));
        running.pop_front();
    };
    for (std::size_t index = 0; index < pictures.size(); ++index) {
        if (running.size() == slots) {
            finish_oldest();
        }
        const fs::path& picture = pictures[index];
        progress(records::ProgressPayload{index, summary.total, platform::display_file_name(picture)});
        PictureInFlight next{picture,
                             dest / core::unique_seo_name(slug, index + 1, dest, given),
                             core::file_size_or_zero(picture),
                             index % slots,
                             std::nullopt,
                             {}};
        auto decoded = read_for_web(picture, memories[next.slot], sides);
        if (decoded) {
            next.copy = std::async(std::launch::async | std::launch::deferred, write_in_background, std::move(*decoded),
                                   std::cref(pinned), next.target, std::cref(*preset));
        } else {
            next.refused = std::unexpected(std::move(decoded.error()));
        }
        running.push_back(std::move(next));
    }
    while (!running.empty()) {
        finish_oldest();
    }
    progress(records::ProgressPayload{summary.total, summary.total, std::string()});
    return summary;
}

}  // namespace zv::imaging
