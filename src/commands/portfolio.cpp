#include "commands/portfolio.hpp"

#include "core/media_kind.hpp"
#include "imaging/folder_inventory.hpp"
#include "imaging/hero_finder.hpp"
#include "imaging/scores.hpp"
#include "json/record.hpp"
#include "platform/io_error.hpp"
#include "platform/path_text.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

namespace zv::commands {

namespace {

namespace fs = std::filesystem;

bool names_existing_folder(const std::string& folder) {
    std::error_code error;
    return !folder.empty() && fs::is_directory(folder, error);
}

std::string file_name_text(const fs::path& picture) { return text::lossy_utf8(picture.filename().native()); }

// Emitted from the blocking task's thread; the operation's progress writer listens there. A failed
// emission does not concern the ranking.
ProgressSink portfolio_progress_on(runtime::EventBus& events) {
    return [&events](const records::ProgressPayload& payload) {
        (void)events.emit_json_text(records::portfolio_progress_event, records::serialize_progress_payload(payload));
    };
}

// One loop for both rankings: `measure` gives the picture's measure or nothing, and the entry is the
// plain entry followed by that measure. Only texts and numbers are kept between pictures, and the
// pixel buffer that a measure decodes each picture into, whose old content is never read again.
template <class Entry, class Measure>
std::expected<std::vector<Entry>, std::string> measure_folder(const fs::path& folder, const ProgressSink& progress,
                                                              Measure measure) {
    auto pictures = imaging::collect_folder_images(folder);
    if (!pictures) {
        return std::unexpected(std::move(pictures.error()));
    }
    const std::uint64_t total = pictures->size();
    std::vector<Entry> entries;
    entries.reserve(pictures->size());
    for (const fs::path& picture : *pictures) {
        progress(records::ProgressPayload{entries.size(), total, file_name_text(picture)});
        auto measured = measure(picture);
        if (!measured) {
            return std::unexpected(analysis_failed_message(picture));
        }
        entries.push_back(Entry{folder_media_entry(picture), std::move(*measured)});
    }
    progress(records::ProgressPayload{total, total, std::string()});
    return entries;
}

template <class Entry>
using MeasuringLoop = std::expected<std::vector<Entry>, std::string> (*)(const fs::path&, const ProgressSink&);

// The check on the runner's task, the loop as the one blocking task, then the ranking: highest key
// first, and a stable sort so that equal scores keep the listing order.
template <class Entry, class Key>
db::OperationOutcome rank_folder(LongCommandCall& call, const std::string& folder, MeasuringLoop<Entry> loop, Key key) {
    if (!names_existing_folder(folder)) {
        return std::unexpected(std::string(folder_missing_message));
    }
    auto entries = call.in_blocking_pool(
        [loop, folder = fs::path(folder), progress = portfolio_progress_on(call.context().app.events)] {
            return loop(folder, progress);
        });
    if (!entries) {
        return std::unexpected(std::move(entries.error()));
    }
    std::ranges::stable_sort(*entries, [&key](const Entry& a, const Entry& b) { return key(a) > key(b); });
    return json::to_value(*entries);
}

}  // namespace

std::string analysis_failed_message(const fs::path& picture) {
    return "Analyse impossible : " + platform::display_path(picture);
}

records::FolderMediaEntry folder_media_entry(const fs::path& picture) {
    const std::string name = file_name_text(picture);
    std::error_code error;
    const std::uintmax_t size = fs::file_size(picture, error);
    return records::FolderMediaEntry{
        .path = platform::display_path(picture),
        .file_name = name,
        .media_type = std::string(core::classify_media_extension(core::file_extension(picture.filename().native()))),
        .size_bytes = error ? 0 : static_cast<std::uint64_t>(size)};
}

std::expected<std::vector<records::PortfolioEntry>, std::string> score_folder_pictures(const fs::path& folder,
                                                                                       const ProgressSink& progress) {
    // One pixel buffer for the whole loop: the pictures are decoded one after the other.
    imaging::PixelMemory memory;
    return measure_folder<records::PortfolioEntry>(folder, progress, [&memory](const fs::path& picture) {
        return imaging::score_image_technical(picture, memory);
    });
}

std::expected<std::vector<records::HeroShotEntry>, std::string> find_folder_hero_shots(const fs::path& folder,
                                                                                       const ProgressSink& progress) {
    // One pixel buffer for the whole loop, as for the technical scores.
    imaging::PixelMemory memory;
    return measure_folder<records::HeroShotEntry>(folder, progress, [&memory](const fs::path& picture) {
        return imaging::measure_picture_file(picture, memory, imaging::analyse_hero_picture);
    });
}

std::expected<std::vector<records::FolderMediaEntry>, std::string> list_folder_pictures(const fs::path& folder) {
    auto files = imaging::inventory_folder_strict(folder);
    if (!files) {
        return std::unexpected(platform::error_text(std::move(files.error())));
    }
    std::vector<records::FolderMediaEntry> pictures;
    for (const fs::path& file : *files) {
        records::FolderMediaEntry entry = folder_media_entry(file);
        if (entry.media_type == core::kKindPhoto || entry.media_type == core::kKindPhotoRaw) {
            pictures.push_back(std::move(entry));
        }
    }
    return pictures;
}

db::OperationOutcome list_folder_images(LongCommandCall& call, const std::string& folder) {
    if (!names_existing_folder(folder)) {
        return std::unexpected(std::string(folder_missing_message));
    }
    auto pictures = call.in_blocking_pool([folder = fs::path(folder)] { return list_folder_pictures(folder); });
    if (!pictures) {
        return std::unexpected(std::move(pictures.error()));
    }
    return json::to_value(*pictures);
}

db::OperationOutcome score_portfolio(LongCommandCall& call, const std::string& folder) {
    return rank_folder(call, folder, score_folder_pictures,
                       [](const records::PortfolioEntry& entry) { return entry.scores.technical; });
}

db::OperationOutcome find_hero_shots(LongCommandCall& call, const std::string& folder) {
    return rank_folder(call, folder, find_folder_hero_shots,
                       [](const records::HeroShotEntry& entry) { return entry.analysis.hero_score; });
}

}  // namespace zv::commands
