#pragma once

// The exports of chosen photos out of a client folder: `export_selection` keeps each photo's own
// name and leaves the manifest "selection.json"; `export_ordered` (a carousel for social networks)
// names each copy after the prefix and its position and leaves "carrousel.json". Every copy is a
// verified copy under a free name and every manifest a new file, so nothing in the destination is
// ever replaced and the source is only read. A photo that cannot be copied is reported in the
// summary while the others go on.

#include "commands/long_command_runner.hpp"
#include "db/operations.hpp"
#include "records/tool_results.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::commands {

inline constexpr std::string_view kEmptySelectionMessage = "Aucune photo sélectionnée";
inline constexpr std::string_view kEmptyCarouselMessage = "Aucune photo dans le carrousel";
inline constexpr std::string_view kSelectionManifestName = "selection.json";
inline constexpr std::string_view kCarouselManifestName = "carrousel.json";

struct PhotoExportRequest {
    std::filesystem::path source_folder;
    std::vector<std::string> files;  // as the page sent them, in the wanted order
    std::filesystem::path destination;
    // Set for an ordered export: copy n (from 1, failed copies counted) is named "{slug}-{nn}.{ext}"
    // and its manifest entry carries n. Unset: each copy keeps its photo's own name.
    std::optional<std::string> ordered_slug;
};

// One copied photo, as its manifest records it.
struct ManifestEntry {
    std::string exported;                // the copy's path as display text
    std::optional<std::uint64_t> order;  // ordered exports only
    std::string source;                  // the entry of `files`, unchanged
};

// The issue of a file that an export could not write: the source and the target as display text,
// the code, the failure's text, and the source again as `path`.
records::ExportIssue export_issue(const std::filesystem::path& source, const std::filesystem::path& target,
                                  std::string_view code, std::string message);

// The manifest as indented JSON: two spaces a level, one member a line, keys in alphabetical order,
// no newline after the closing bracket; "[]" without entries.
std::string manifest_text(const std::vector<ManifestEntry>& entries);

// The checks made before any file work: a non-empty list (else `empty_list_message`), every photo
// inside the source folder ("PATH_OUTSIDE_SOURCE"), a destination neither equal to, inside nor
// around the source ("DEST_EQUALS_SOURCE" or the path guard's refusal).
std::expected<void, std::string> check_photo_export(const PhotoExportRequest& request,
                                                    std::string_view empty_list_message);

// The file work: the destination's folders created, each photo copied in order, then the manifest
// written under the first free name. Fails only when the destination cannot be made ready (its
// error text, before any copy).
std::expected<records::ExportSummary, std::string> export_photos(const PhotoExportRequest& request);

// The bodies of the long commands: `export_selection` (`sourceFolder`, `files`, `destDir`) and
// `export_ordered` (the same and `prefix`, whose dash slug names the copies, "carrousel" when empty).
LongOutcome<records::ExportSummary> export_selection(LongCommandCall& call, const std::string& source_folder,
                                                     const std::vector<std::string>& files,
                                                     const std::string& dest_dir);
LongOutcome<records::ExportSummary> export_ordered(LongCommandCall& call, const std::string& source_folder,
                                                   const std::vector<std::string>& files, const std::string& dest_dir,
                                                   const std::string& prefix);

}  // namespace zv::commands
