/*
 * Ranks a folder's pictures. `measure_folder` takes a per-picture callback that wraps one
 * measurement into an entry, and the two public loops differ only in that callback. The two long
 * commands hand a loop and a key extractor to `rank_folder`. It checks that the folder exists,
 * runs the loop as one task on the blocking pool while progress goes out as portfolio events, and
 * then sorts the entries by the key.
 */
#include "commands/portfolio.hpp"

#include "imaging/hero_finder.hpp"
#include "imaging/scores.hpp"
#include "json/record.hpp"
#include "platform/path_text.hpp"
#include "text/failure.hpp"

#include <algorithm>
#include <utility>

namespace zv::commands {

namespace {

namespace fs = std::filesystem;

// Both loops share this signature, so `rank_folder` takes either one as a plain function pointer
// and copies it into the pool task.
template <class Entry>
using MeasuringLoop = std::expected<std::vector<Entry>, std::string> (*)(const fs::path&, const ProgressSink&,
                                                                         MeasuringOptions);

// The check on the runner's task, the loop as the one blocking task, then the ranking: highest key
// first, and a stable sort so that equal scores keep the listing order.
template <class Entry, class Key>
LongOutcome<std::vector<Entry>> rank_folder(LongCommandCall& call, const std::string& folder, MeasuringLoop<Entry> loop,
                                            Key key) {
    if (!platform::names_existing_folder(folder)) {
        return std::unexpected(std::string(kFolderMissingMessage));
    }
    // The capture initialisers run here, on the runner's side, before the task is handed over: the
    // folder becomes a path copy and the progress sink is built from the app's event bus. `ZV_TRY`
    // returns at once on a failed loop, so one unmeasurable picture ends the command with no
    // ranking at all.
    auto entries = ZV_TRY(
        call.in_blocking_pool([loop, folder = fs::path(folder),
                               progress = progress_on(call.context().app.events, records::kPortfolioProgressEvent)] {
            return loop(folder, progress, MeasuringOptions{});
        }));
    // The comparison is a strict greater-than, so with the stable sort, scores 0.8, 0.9, 0.8 for
    // pictures A, B, C rank as B, A, C.
    std::ranges::stable_sort(entries, [&key](const Entry& a, const Entry& b) { return key(a) > key(b); });
    return entries;
}

}  // namespace

std::expected<std::vector<records::PortfolioEntry>, std::string> score_folder_pictures(const fs::path& folder,
                                                                                       const ProgressSink& progress,
                                                                                       MeasuringOptions options) {
    return measure_folder<records::PortfolioEntry>(
        folder, progress,
        [](const fs::path& picture, imaging::PixelMemory& memory) {
            // Portfolio scoring calls its own technical scorer with the pixel memory that
            // `measure_folder` supplies.
            return measured_entry<records::PortfolioEntry>(picture, imaging::score_image_technical(picture, memory));
        },
        options);
}

std::expected<std::vector<records::HeroShotEntry>, std::string> find_folder_hero_shots(const fs::path& folder,
                                                                                       const ProgressSink& progress,
                                                                                       MeasuringOptions options) {
    return measure_folder<records::HeroShotEntry>(
        folder, progress,
        [](const fs::path& picture, imaging::PixelMemory& memory) {
            // Hero entries go through the generic `measure_picture_file` with the hero analysis as
            // the measuring step.
            return measured_entry<records::HeroShotEntry>(
                picture, imaging::measure_picture_file(picture, memory, imaging::analyse_hero_picture));
        },
        options);
}

LongOutcome<std::vector<records::PortfolioEntry>> score_portfolio(LongCommandCall& call, const std::string& folder) {
    return rank_folder(call, folder, score_folder_pictures,
                       [](const records::PortfolioEntry& entry) { return entry.scores.technical; });
}

LongOutcome<std::vector<records::HeroShotEntry>> find_hero_shots(LongCommandCall& call, const std::string& folder) {
    return rank_folder(call, folder, find_folder_hero_shots,
                       [](const records::HeroShotEntry& entry) { return entry.analysis.hero_score; });
}

}  // namespace zv::commands
