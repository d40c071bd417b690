#pragma once

// What the tools that go through a folder's pictures share: the texts of a missing folder and of a
// picture that cannot be measured, the progress sink that tells the front end where a loop stands,
// the plain entry of a picture, and the one measuring loop over a folder's pictures with the pixel
// memory of its workers.

#include "imaging/allocation.hpp"
#include "imaging/folder_inventory.hpp"
#include "platform/path_text.hpp"
#include "records/progress.hpp"
#include "records/tool_results.hpp"
#include "runtime/at_once.hpp"
#include "runtime/event_bus.hpp"
#include "runtime/in_order.hpp"
#include "text/failure.hpp"

#include <algorithm>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zv::commands {

inline constexpr std::string_view kFolderMissingMessage = "Le dossier n'existe pas";

// "Analyse impossible : {path}", the picture's path as display text.
std::string analysis_failed_message(const std::filesystem::path& picture);

// Receives each progress payload of a measuring loop; emission failures stay inside it.
using ProgressSink = std::function<void(const records::ProgressPayload&)>;

// A sink that emits each payload as `event` on the bus, from the caller's thread, where the
// operation's progress writer listens. A failed emission does not concern the work reported.
ProgressSink progress_on(runtime::EventBus& events, std::string_view event);

// The plain entry of a picture: its path and file name as display text, the media kind of its
// extension and its size from the file's metadata (following a link; 0 when unreadable).
records::FolderMediaEntry folder_media_entry(const std::filesystem::path& picture);

// How many pictures a measuring loop measures at once: one per core unless told otherwise (a test
// compares a run on one thread with a run on many).
struct MeasuringOptions {
    std::size_t workers = runtime::core_count();
};

// The pixel memory of a worker of a measuring loop on `workers` workers, which keeps one buffer from
// picture to picture; that of workers at once stays counted in the decode budget (and is given back
// when the worker ends), so that together they hold no more than the budget.
imaging::PixelMemory measuring_pixel_memory(std::size_t workers);

// Whether a worker of a measuring loop on several workers takes another picture: not while another
// decode waits for the budget (a worker of this loop or any other task), which then gets the
// retiring worker's memory. So the loop keeps as many workers as the budget holds pictures of its
// size, never holds the budget from the rest of the process for longer than one picture, and its
// workers seldom take a new buffer. The first worker always goes on.
bool measuring_worker_stays(imaging::PixelMemory& memory);

// One measuring loop for every tool that goes through a folder's pictures: the folder's image
// listing, in order; before picture i of n the sink receives {i, n, its file name}, after the last
// one {n, n, ""}. The pictures are measured on the options' workers at once: `measure(picture,
// memory)` gives what the picture yields, with the worker's own pixel memory, and may only read
// what it shares with the other workers. `settle(picture, measured)` then makes of it, on the
// calling thread and in listing order (what may depend on the pictures before), the picture's
// entry, nothing to leave the picture out, or the text that ends the loop (nothing of the entries
// built is returned then, and no further picture is started). So the entries, the progress and the
// text that ends the loop are those of a loop measuring one picture after the other. A folder that
// cannot be listed completely gives the listing's text, before any progress.
template <class Entry, class Measure, class Settle>
std::expected<std::vector<Entry>, std::string> measure_folder_settled(const std::filesystem::path& folder,
                                                                      const ProgressSink& progress, Measure measure,
                                                                      Settle settle, MeasuringOptions options = {}) {
    auto pictures = ZV_TRY(imaging::collect_folder_images(folder));
    using Measured = std::invoke_result_t<Measure&, const std::filesystem::path&, imaging::PixelMemory&>;
    const std::uint64_t total = pictures.size();
    std::vector<Entry> entries;
    entries.reserve(pictures.size());
    std::optional<std::string> failure;
    const std::size_t workers = std::max<std::size_t>(options.workers, 1);
    runtime::produce_in_order<Measured>(
        pictures.size(), workers, [workers] { return measuring_pixel_memory(workers); },
        [&](imaging::PixelMemory& memory, std::size_t index) { return measure(pictures[index], memory); },
        [&](std::size_t index) {
            progress(records::ProgressPayload{index, total, platform::display_file_name(pictures[index])});
        },
        [&](std::size_t index, Measured&& measured) {
            std::expected<std::optional<Entry>, std::string> settled = settle(pictures[index], std::move(measured));
            if (!settled) {
                failure = std::move(settled.error());
                return false;
            }
            if (*settled) {
                entries.push_back(std::move(**settled));
            }
            return true;
        },
        measuring_worker_stays);
    if (failure) {
        return std::unexpected(std::move(*failure));
    }
    progress(records::ProgressPayload{total, total, std::string()});
    return entries;
}

// The loop whose measure gives the picture's entry, nothing, or the text that ends the loop.
template <class Entry, class Measure>
std::expected<std::vector<Entry>, std::string> measure_folder(const std::filesystem::path& folder,
                                                              const ProgressSink& progress, Measure measure,
                                                              MeasuringOptions options = {}) {
    return measure_folder_settled<Entry>(
        folder, progress, std::move(measure),
        [](const std::filesystem::path&, std::expected<std::optional<Entry>, std::string>&& measured) {
            return std::move(measured);
        },
        options);
}

// The entry of a measured picture: its plain entry followed by the measure, or
// analysis_failed_message when there is no measure.
template <class Entry, class Measure>
std::expected<std::optional<Entry>, std::string> measured_entry(const std::filesystem::path& picture,
                                                                std::optional<Measure> measure) {
    if (!measure) {
        return std::unexpected(analysis_failed_message(picture));
    }
    return Entry{folder_media_entry(picture), std::move(*measure)};
}

}  // namespace zv::commands
