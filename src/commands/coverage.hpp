#pragma once

// The coverage checker's long commands: `list_folder_images` lists the photos (RAW included) of a
// folder tree with their kind and size, and `analyze_coverage` tells from their capture times how
// the wedding day was covered. Both only read, emit no progress and record nothing.

#include "commands/long_command_runner.hpp"
#include "db/operations.hpp"
#include "imaging/coverage.hpp"
#include "records/tool_results.hpp"

#include <string>

namespace zv::commands {

// Argument `folder`: "Le dossier n'existe pas" unless it names a folder (a link to one counts);
// then the photos of the strict inventory, in its order, as an array of FolderMediaEntry.
LongOutcome<std::vector<records::FolderMediaEntry>> list_folder_images(LongCommandCall& call,
                                                                       const std::string& folder);

// Argument `folder`, checked the same way; then the CoverageSummary of its photos. An incomplete
// inventory, an unreadable size and a photo that cannot be opened or read ("{path} : {reason}")
// fail the command without a partial summary.
LongOutcome<imaging::CoverageSummary> analyze_coverage(LongCommandCall& call, const std::string& folder);

}  // namespace zv::commands
