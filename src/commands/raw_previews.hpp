#pragma once

// The RAW preview extractor's long commands: `scan_raw_previews` tells, for every RAW file of a
// folder tree, whether a usable embedded preview lies in its first 12 MiB, and writes nothing;
// `extract_raw_previews` writes those previews into a destination folder, telling "raw://progress"
// before each file, and records the run on its operation. The RAW files are only read.

#include "commands/long_command_runner.hpp"
#include "db/operations.hpp"
#include "imaging/raw_preview.hpp"

#include <string>
#include <string_view>

namespace zv::commands {

inline constexpr std::string_view kRawFolderMissing = "Le dossier RAW n'existe pas";
inline constexpr std::string_view kRawPreviewModuleName = "raw_preview_extractor";
inline constexpr std::string_view kRawPreviewOperationType = "extract";
inline constexpr std::string_view kRawExtractionFailedPrefix = "Extraction impossible : ";

// Argument `folder`: "Le dossier n'existe pas" unless it names a folder (a link to one counts), then
// the strict inventory, the RAW files and their probes as an array; an incomplete inventory fails
// with its text.
LongOutcome<std::vector<imaging::RawPreviewProbe>> scan_raw_previews(LongCommandCall& call, const std::string& folder);

// Arguments `folder`, `dest`: "Le dossier RAW n'existe pas" unless the folder exists,
// "DEST_EQUALS_SOURCE" (or the path guard's text) for a destination equal to, inside or around it;
// then the extraction, whose failure as a whole is "Extraction impossible : {}" and records nothing.
// The summary is recorded on the operation (partial when a file failed) and returned.
LongOutcome<imaging::RawExtractionSummary> extract_raw_previews(LongCommandCall& call, const std::string& folder,
                                                                const std::string& dest);

}  // namespace zv::commands
