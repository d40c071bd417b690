#pragma once

// The web optimiser's long commands: `plan_web_optimize` previews the names a run would give,
// writing nothing; `optimize_gallery` writes the reduced JPEGs into an output folder that is
// neither the source nor inside or around it, and records its summary on its operation.

#include "commands/long_command_runner.hpp"
#include "db/operations.hpp"
#include "imaging/web_optimize.hpp"

#include <string>
#include <string_view>

namespace zv::commands {

inline constexpr std::string_view kSourceFolderMissing = "Le dossier source n'existe pas";

LongOutcome<std::vector<imaging::OptimizePlanEntry>> plan_web_optimize(LongCommandCall& call, const std::string& source,
                                                                       const std::string& dest,
                                                                       const std::string& prefix);
LongOutcome<imaging::OptimizeSummary> optimize_gallery(LongCommandCall& call, const std::string& source,
                                                       const std::string& dest, const std::string& preset,
                                                       const std::string& prefix);

}  // namespace zv::commands
