#pragma once

// The gallery tools: `verify_gallery` checks a client gallery before it is uploaded and keeps the
// outcome as a 'gallery_check' report; `gallery_report` sums the gallery up from real measures, and
// `export_gallery_report` writes that summary as "rapport_galerie.md" (never over a file) and keeps
// it as a 'gallery_report' report. The gallery is only read.

#include "commands/long_command_runner.hpp"
#include "db/operations.hpp"
#include "imaging/gallery_check.hpp"
#include "imaging/gallery_report.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::commands {

inline constexpr std::string_view kGalleryFolderMissing = "Le dossier galerie n'existe pas";

// "Vérification galerie — score " and the score.
std::string gallery_check_title(std::uint32_t score);
// "Rapport galerie — {n} photos".
std::string gallery_report_title(std::uint64_t total_analyzed);

LongOutcome<imaging::GalleryCheckSummary> verify_gallery(LongCommandCall& call, const std::string& folder);
LongOutcome<imaging::GalleryQualitySummary> gallery_report(LongCommandCall& call, const std::string& folder);
LongOutcome<std::string> export_gallery_report(LongCommandCall& call, const std::string& folder,
                                               const std::string& dest_dir);

}  // namespace zv::commands
