#pragma once

#include "platform/io_error.hpp"

#include <filesystem>

namespace zv::platform {

// The user's folder for application data that follows the user: $XDG_CONFIG_HOME when it is an
// absolute path, otherwise $HOME/.config. Fails when neither gives an absolute path.
IoResult<std::filesystem::path> roaming_app_data_folder();

}  // namespace zv::platform
