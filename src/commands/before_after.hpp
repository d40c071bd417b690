#pragma once

// The three long commands of the before/after page: `match_before_after` pairs a folder of
// pictures as shot with a folder of retouched ones by file name, `preview_before_after` composes
// one pair for display, and `export_before_after` writes the composite of every matched pair into
// a destination folder, never replacing a file, and records the export on its operation.

#include "commands/long_command_runner.hpp"
#include "commands/tool_support.hpp"
#include "db/operations.hpp"
#include "imaging/before_after.hpp"
#include "records/before_after.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zv::commands {

inline constexpr std::string_view kTwoFoldersNeededMessage = "Choisissez deux dossiers valides (avant et après)";
inline constexpr std::string_view kCompositeExportModule = "before_after_exporter";
inline constexpr std::string_view kCompositeExportType = "export";

// "avant-apres-{stem}.jpg".
std::string composite_file_name(std::string_view stem);

// Writes the composite (JPEG quality 88) of every matched pair of the two folders into
// `destination` (created when missing) under a free name, never replacing a file. `progress` hears
// {i, matched pairs, stem} before pair i and {n, n, ""} at the end. A pair that cannot be composed
// or written becomes a "COMPOSITE_EXPORT_FAILED" issue and the export goes on. Fails before any
// pair with "DEST_EQUALS_SOURCE" (or the path guard's refusal) when the destination equals, lies
// inside or contains either folder (the before folder compared first), with the error of a
// destination that cannot be made ready, or with the pairing's text.
std::expected<records::BeforeAfterExportSummary, std::string> export_before_after_pairs(
    const std::filesystem::path& before, const std::filesystem::path& after, const std::filesystem::path& destination,
    imaging::CompositeLayout layout, bool vertical, const ProgressSink& progress);

LongOutcome<records::BeforeAfterMatch> match_before_after(LongCommandCall& call, const std::string& before,
                                                          const std::string& after);
LongOutcome<std::string> preview_before_after(LongCommandCall& call, const std::string& before,
                                              const std::string& after, const std::string& layout, bool vertical);
LongOutcome<records::BeforeAfterExportSummary> export_before_after(LongCommandCall& call, const std::string& before,
                                                                   const std::string& after, const std::string& dest,
                                                                   const std::string& layout, bool vertical);

}  // namespace zv::commands
