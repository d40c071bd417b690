#include "commands/album.hpp"

#include "commands/selection_export.hpp"
#include "core/checksum.hpp"
#include "core/export_naming.hpp"
#include "core/path_guard.hpp"
#include "core/safe_copy.hpp"
#include "imaging/scores.hpp"
#include "json/record.hpp"
#include "platform/io_error.hpp"
#include "platform/path_text.hpp"
#include "text/failure.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace zv::commands {

namespace {

namespace fs = std::filesystem;

bool holds_a_picture(const std::vector<records::AlbumChapter>& chapters) {
    return std::ranges::any_of(chapters, [](const records::AlbumChapter& chapter) { return !chapter.files.empty(); });
}

std::vector<fs::path> every_picture(const std::vector<records::AlbumChapter>& chapters) {
    std::vector<fs::path> pictures;
    for (const records::AlbumChapter& chapter : chapters) {
        pictures.insert(pictures.end(), chapter.files.begin(), chapter.files.end());
    }
    return pictures;
}

// The chapter's folder is pinned once for all its pictures, below the destination and on its mount;
// should it fail, every picture of the chapter fails with its reason.
void copy_chapter(const core::OutputRoot& destination, const fs::path& folder, const records::AlbumChapter& chapter,
                  records::AlbumExportSummary& summary) {
    const auto pinned = destination.open_folder(folder, true);
    for (std::size_t index = 0; index < chapter.files.size(); ++index) {
        const fs::path picture(chapter.files[index]);
        const fs::path target = core::unique_target_path(folder, core::album_picture_name(index + 1, picture));
        auto copied = pinned ? core::copy_file_into_folder(picture, *pinned, target.filename().native())
                             : platform::IoResult<std::string>(std::unexpected(pinned.error()));
        if (!copied) {
            summary.errors.push_back(
                export_issue(picture, target, "COPY_FAILED", platform::error_text(copied.error())));
            ++summary.failed;
            continue;
        }
        ++summary.copied;
    }
}

// What a worker learns of one picture of the album's folder: its content's digest (or why it could
// not be read), then, the content read, its scores.
struct AlbumPictureMeasure {
    std::expected<std::string, std::string> digest;
    std::optional<records::ImageScores> scores;
};

// A copy of a picture met before is decoded too (only its scores are left out, in listing order): its
// bytes being the same, so is its decode, and a worker cannot know what the pictures before hold.
AlbumPictureMeasure measure_album_picture(const fs::path& picture, imaging::PixelMemory& memory) {
    auto digest = core::sha256_file(picture);
    if (!digest) {
        return {std::unexpected(platform::error_text(digest.error())), std::nullopt};
    }
    return {std::move(*digest), imaging::score_image_technical(picture, memory)};
}

}  // namespace

std::expected<std::vector<records::AlbumPlanEntry>, std::string> plan_album_pictures(const fs::path& folder,
                                                                                     const ProgressSink& progress,
                                                                                     MeasuringOptions options) {
    // Whether a content was met already depends on the pictures before: decided in listing order.
    std::set<std::string> digests;
    return measure_folder_settled<records::AlbumPlanEntry>(
        folder, progress, measure_album_picture,
        [&digests](const fs::path& picture, AlbumPictureMeasure&& measured)
            -> std::expected<std::optional<records::AlbumPlanEntry>, std::string> {
            if (!measured.digest) {
                return std::unexpected(platform::display_path(picture) + " : " + measured.digest.error());
            }
            if (!digests.insert(std::move(*measured.digest)).second) {
                return std::nullopt;
            }
            if (!measured.scores) {
                return std::unexpected(analysis_failed_message(picture));
            }
            return records::AlbumPlanEntry{folder_media_entry(picture), measured.scores->technical};
        },
        options);
}

std::expected<void, std::string> check_album_export(const fs::path& source_folder,
                                                    const std::vector<records::AlbumChapter>& chapters,
                                                    const fs::path& destination) {
    if (!holds_a_picture(chapters)) {
        return std::unexpected(std::string(kEmptyAlbumMessage));
    }
    ZV_TRY(core::refuse_paths_outside_root(source_folder, every_picture(chapters)));
    return core::refuse_dest_equals_source(source_folder, destination);
}

std::expected<records::AlbumExportSummary, std::string> copy_album_chapters(
    const fs::path& destination, const std::vector<records::AlbumChapter>& chapters) {
    // Held for the whole export: each chapter pins its own folder below it once for its pictures.
    const auto pinned = ZV_TRY(core::OutputRoot::pin(destination, true));
    records::AlbumExportSummary summary;
    summary.dest_dir = platform::display_path(destination);
    for (std::size_t index = 0; index < chapters.size(); ++index) {
        const records::AlbumChapter& chapter = chapters[index];
        if (chapter.files.empty()) {
            continue;
        }
        ++summary.chapters;
        copy_chapter(pinned, destination / core::album_chapter_folder(index + 1, chapter.name), chapter, summary);
    }
    return summary;
}

LongOutcome<std::vector<records::AlbumPlanEntry>> plan_album(LongCommandCall& call, const std::string& folder) {
    if (!platform::names_existing_folder(folder)) {
        return std::unexpected(std::string(kFolderMissingMessage));
    }
    auto entries = ZV_TRY(call.in_blocking_pool(
        [folder = fs::path(folder), progress = progress_on(call.context().app.events, records::kAlbumProgressEvent)] {
            return plan_album_pictures(folder, progress);
        }));
    std::ranges::stable_sort(entries, std::ranges::greater{}, &records::AlbumPlanEntry::technical);
    return entries;
}

LongOutcome<records::AlbumExportSummary> export_album(LongCommandCall& call, const std::string& source_folder,
                                                      const std::vector<records::AlbumChapter>& chapters,
                                                      const std::string& dest) {
    ZV_TRY(check_album_export(source_folder, chapters, dest));

    return call.in_blocking_pool([dest = fs::path(dest), chapters] { return copy_album_chapters(dest, chapters); });
}

}  // namespace zv::commands
