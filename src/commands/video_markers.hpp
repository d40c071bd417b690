#pragma once

// The demo reel's two long commands: `detect_video_highlights` proposes the loud moments of a
// video's sound track, and `export_video_markers` writes the passages the videographer kept as a
// CSV table for the editing software, under a free name (nothing is ever replaced), and records
// the export on its operation. Neither emits progress.

#include "commands/long_command_runner.hpp"
#include "db/operations.hpp"
#include "media/audio_peaks.hpp"
#include "records/tool_args.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zv::commands {

inline constexpr std::string_view kNoMarkedPassageMessage = "Aucun passage marqué";
inline constexpr std::string_view kMarkersCsvName = "demo_video_marqueurs.csv";
inline constexpr std::string_view kMarkersCsvHeader = "fichier,debut,fin,type,note,score\n";
inline constexpr std::string_view kDemoReelModuleName = "demo_reel_selector";
inline constexpr std::string_view kMarkersExportType = "export_csv";

// One CSV field: a text holding a line feed, a carriage return, a double quote or a comma goes
// between double quotes with its double quotes doubled; any other text is written as it is.
std::string csv_field(std::string_view text);

// The header line, then one line per marker in list order; every line ends with a line feed.
std::string markers_csv(const std::vector<records::VideoMarker>& markers);

// Creates the folder with its missing parents and writes the table there as a new, verified file
// under "demo_video_marqueurs.csv" or its first free numbered name; gives the path written.
std::expected<std::filesystem::path, std::string> write_markers_csv(const std::filesystem::path& destination,
                                                                    const std::vector<records::VideoMarker>& markers);

// "Aucun passage marqué" for an empty list, before anything is created; then the file, then the
// module record (a poisoned catalogue lock ends the command's task abnormally; a refused record
// is the command's error, the file stays). The result is the written path as a JSON string.
LongOutcome<std::string> export_video_markers(LongCommandCall& call, const std::string& dest_dir,
                                              const std::vector<records::VideoMarker>& markers);

// The peaks of the file's sound track as a JSON array of {atSeconds, score}, or the analysis's
// text.
LongOutcome<std::vector<media::AudioPeak>> detect_video_highlights(LongCommandCall& call, const std::string& path);

}  // namespace zv::commands
