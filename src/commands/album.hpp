#pragma once

// The two long commands of the album page. `plan_album` lists a folder's pictures without exact
// duplicates, best technical score first, for the page to share among chapters; `export_album`
// copies the chapters the user composed into numbered folders of a destination, the pictures
// numbered in album order. Pictures are only read; every copy is verified and goes to a free name.

#include "commands/long_command_runner.hpp"
#include "commands/tool_support.hpp"
#include "db/operations.hpp"
#include "records/tool_args.hpp"
#include "records/tool_results.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zv::commands {

inline constexpr std::string_view kEmptyAlbumMessage = "L'album est vide";

// The folder's pictures in listing order, each with its technical score, a later picture with the
// content of one already met left out. "{path} : {error}" when a picture cannot be read for its
// digest, "Analyse impossible : {path}" when it cannot be decoded.
std::expected<std::vector<records::AlbumPlanEntry>, std::string> plan_album_pictures(
    const std::filesystem::path& folder, const ProgressSink& progress, MeasuringOptions options = {});

// The checks made before any file work: at least one picture in the chapters ("L'album est vide"),
// every picture inside the source folder ("PATH_OUTSIDE_SOURCE"), a destination neither equal to,
// inside nor around it ("DEST_EQUALS_SOURCE" or the path guard's refusal).
std::expected<void, std::string> check_album_export(const std::filesystem::path& source_folder,
                                                    const std::vector<records::AlbumChapter>& chapters,
                                                    const std::filesystem::path& destination);

// The copies: chapter k with pictures goes to "{kk}_{NAME}" (empty chapters are skipped but keep
// their position), picture j of it to "{jjj}.{ext}" or its first free numbered variant. A copy that
// fails is an issue and the others go on. Fails only when the destination cannot be made ready.
std::expected<records::AlbumExportSummary, std::string> copy_album_chapters(
    const std::filesystem::path& destination, const std::vector<records::AlbumChapter>& chapters);

LongOutcome<std::vector<records::AlbumPlanEntry>> plan_album(LongCommandCall& call, const std::string& folder);
LongOutcome<records::AlbumExportSummary> export_album(LongCommandCall& call, const std::string& source_folder,
                                                      const std::vector<records::AlbumChapter>& chapters,
                                                      const std::string& dest);

}  // namespace zv::commands
