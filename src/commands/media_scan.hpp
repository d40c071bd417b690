#pragma once

// The project's media in the catalogue: `scan_media_folder` inventories one folder of the
// operation's project without the catalogue lock, then records the inventory under it; and
// `read_media_exif` reads one catalogued file's EXIF, refreshing its row on the way.

#include "commands/app_state.hpp"
#include "commands/long_command_runner.hpp"
#include "db/media_scans.hpp"
#include "db/operations.hpp"
#include "imaging/exif_record.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace zv::commands {

inline constexpr std::string_view kMediaFileUnknownMessage = "Fichier introuvable";

// "Média présent, intégrité non qualifiée : {reason}"
std::string unqualified_media_message(std::string_view reason);

// The long command (argument `folder`): the inventory as the call's one blocking task, then the
// recording under the catalogue lock. Its result is the scan summary; its error the recording's.
LongOutcome<db::ScanSummary> scan_media_folder(LongCommandCall& call, const std::string& folder);

// The EXIF of a catalogued file. The row is refreshed before the answer, also when the picture
// failed to decode, which then fails the command with unqualified_media_message.
std::expected<imaging::MediaExif, std::string> read_media_exif(const AppState& state, const std::string& file_id);

}  // namespace zv::commands
