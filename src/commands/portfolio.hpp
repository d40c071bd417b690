#pragma once

// The two rankings of a folder's pictures, best first: `score_portfolio` by technical score and
// `find_hero_shots` by suitability as a website banner. Both measure every picture of the folder's
// tree one after the other, telling "portfolio://progress" before each, and stop at the first picture
// that cannot be measured: a ranking that silently left pictures out would mislead the curator.
// They read no catalogue and write nothing.

#include "commands/long_command_runner.hpp"
#include "db/operations.hpp"
#include "records/progress.hpp"
#include "records/tool_results.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::commands {

inline constexpr std::string_view folder_missing_message = "Le dossier n'existe pas";

// "Analyse impossible : {path}", the picture's path as display text.
std::string analysis_failed_message(const std::filesystem::path& picture);

// Receives each progress payload of a measuring loop; emission failures stay inside it.
using ProgressSink = std::function<void(const records::ProgressPayload&)>;

// The plain entry of a picture: its path and file name as display text, the media kind of its
// extension and its size from the file's metadata (following a link; 0 when unreadable).
records::FolderMediaEntry folder_media_entry(const std::filesystem::path& picture);

// The measuring loops, in the order of the folder's image listing (not ranked). Before picture i of
// n the sink receives {i, n, its file name}, after the last one {n, n, ""} (also for an empty
// folder). A folder that cannot be listed completely gives the listing's text, before any
// progress; a picture that cannot be read or decoded ends the loop with analysis_failed_message.
std::expected<std::vector<records::PortfolioEntry>, std::string> score_folder_pictures(
    const std::filesystem::path& folder, const ProgressSink& progress);
std::expected<std::vector<records::HeroShotEntry>, std::string> find_folder_hero_shots(
    const std::filesystem::path& folder, const ProgressSink& progress);

// The photos and RAW files of a folder tree, in listing order, as plain entries: the strict inventory
// (a walk with any issue fails with its text), kept when the extension's kind is a photo; nothing is
// opened or kept.
std::expected<std::vector<records::FolderMediaEntry>, std::string> list_folder_pictures(
    const std::filesystem::path& folder);

// The body of `list_folder_images`: "Le dossier n'existe pas" unless the folder exists, then the
// listing in the blocking pool; no progress events.
db::OperationOutcome list_folder_images(LongCommandCall& call, const std::string& folder);

// The bodies of the long commands (argument `folder`): "Le dossier n'existe pas" unless the folder
// exists (a link to a folder counts), then the loop in the blocking pool, then a stable ranking by
// `scores.technical` or `analysis.heroScore`, highest first, equal scores in listing order.
db::OperationOutcome score_portfolio(LongCommandCall& call, const std::string& folder);
db::OperationOutcome find_hero_shots(LongCommandCall& call, const std::string& folder);

}  // namespace zv::commands
