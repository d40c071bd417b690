/*
 * Implements the two folder-reading long commands. Each checks the folder path on the calling
 * thread, then runs the listing or the capture-date analysis in the blocking pool. The path is
 * captured into the pooled lambda by value as an fs::path, so the pooled work does not refer to
 * the caller's string.
 */
#include "commands/coverage.hpp"

#include "commands/tool_support.hpp"
#include "imaging/coverage.hpp"
#include "json/record.hpp"
#include "platform/path_text.hpp"
#include "text/failure.hpp"

#include <filesystem>
#include <utility>

namespace zv::commands {

namespace {

namespace fs = std::filesystem;

// Keeps only each file's FolderMediaEntry, in listing order. The result is reserved to the file
// count, so pushing entries never reallocates.
std::vector<records::FolderMediaEntry> entries_of(const std::vector<imaging::FolderFile>& files) {
    std::vector<records::FolderMediaEntry> entries;
    entries.reserve(files.size());
    for (const imaging::FolderFile& file : files) {
        entries.push_back(file.entry);
    }
    return entries;
}

// Three steps, and the first failure ends the analysis: list the photos, read their capture dates,
// then summarise the day's coverage.
std::expected<imaging::CoverageSummary, std::string> analyze_folder(const fs::path& folder) {
    const auto photos = ZV_TRY(imaging::list_folder_photos(folder));
    const auto records = ZV_TRY(imaging::read_capture_dates(photos));
    return imaging::analyze_day_coverage(records);
}

}  // namespace

LongOutcome<std::vector<records::FolderMediaEntry>> list_folder_images(LongCommandCall& call,
                                                                       const std::string& folder) {
    if (!platform::names_existing_folder(folder)) {
        return std::unexpected(std::string(kFolderMissingMessage));
    }
    return call.in_blocking_pool(
        [folder = fs::path(folder)]() -> std::expected<std::vector<records::FolderMediaEntry>, std::string> {
            auto photos = ZV_TRY(imaging::list_folder_photos(folder));
            return entries_of(photos);
        });
}

LongOutcome<imaging::CoverageSummary> analyze_coverage(LongCommandCall& call, const std::string& folder) {
    if (!platform::names_existing_folder(folder)) {
        return std::unexpected(std::string(kFolderMissingMessage));
    }
    return call.in_blocking_pool([folder = fs::path(folder)] { return analyze_folder(folder); });
}

}  // namespace zv::commands
