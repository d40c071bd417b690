#pragma once

#include "commands/app_state.hpp"
#include "json/command_call.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace zv::commands {

// The thumbnail of a media file as a "data:image/jpeg;base64,..." text, or null when the file has
// none. The cache budget is read from the studio settings under the catalogue lock; the picture
// work runs on the blocking pool so a slow disk never holds a runtime worker. Without a data
// folder (no instance lock was taken) it answers "Dossier de données indisponible".
std::expected<json::JsonText, std::string> get_media_thumbnail(const AppState& state, std::string file_path,
                                                               std::string media_type, const std::string& extension,
                                                               std::uint64_t size_bytes,
                                                               std::optional<std::filesystem::path> data_folder);

}  // namespace zv::commands
