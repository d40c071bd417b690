#pragma once

#include "app/command_call.hpp"
#include "app/command_runner.hpp"
#include "commands/app_state.hpp"

#include <cstdint>
#include <expected>
#include <string>

namespace zv::app::bodies {

// The thumbnail of a media file as a "data:image/jpeg;base64,..." text, or null when the file has
// none. The cache budget is read from the studio settings under the catalogue lock; the picture
// work runs on the blocking pool so a slow disk never holds a runtime worker.
std::expected<JsonText, std::string> get_media_thumbnail(const CommandContext& app, const commands::AppState& state,
                                                         std::string file_path, std::string media_type,
                                                         std::string extension, std::uint64_t size_bytes);

}  // namespace zv::app::bodies
