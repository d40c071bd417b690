#pragma once

// The two rankings of a folder's pictures, best first: `score_portfolio` by technical score and
// `find_hero_shots` by suitability as a website banner. Both measure every picture of the folder's
// tree, on every core, telling "portfolio://progress" before each in listing order, and stop at the
// first picture that cannot be measured: a ranking that silently left pictures out would mislead
// the curator.
// They read no catalogue and write nothing.

#include "commands/long_command_runner.hpp"
#include "commands/tool_support.hpp"
#include "db/operations.hpp"
#include "records/tool_results.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace zv::commands {

// The measuring loops, in the order of the folder's image listing (not ranked). Before picture i of
// n the sink receives {i, n, its file name}, after the last one {n, n, ""} (also for an empty
// folder). A folder that cannot be listed completely gives the listing's text, before any
// progress; a picture that cannot be read or decoded ends the loop with analysis_failed_message.
std::expected<std::vector<records::PortfolioEntry>, std::string> score_folder_pictures(
    const std::filesystem::path& folder, const ProgressSink& progress, MeasuringOptions options = {});
std::expected<std::vector<records::HeroShotEntry>, std::string> find_folder_hero_shots(
    const std::filesystem::path& folder, const ProgressSink& progress, MeasuringOptions options = {});

// The bodies of the long commands (argument `folder`): "Le dossier n'existe pas" unless the folder
// exists (a link to a folder counts), then the loop in the blocking pool, then a stable ranking by
// `scores.technical` or `analysis.heroScore`, highest first, equal scores in listing order.
LongOutcome<std::vector<records::PortfolioEntry>> score_portfolio(LongCommandCall& call, const std::string& folder);
LongOutcome<std::vector<records::HeroShotEntry>> find_hero_shots(LongCommandCall& call, const std::string& folder);

}  // namespace zv::commands
