/*
 * Finds the Linux config folder. It takes an absolute XDG_CONFIG_HOME as it is, else ".config"
 * under an absolute HOME, else ".config" under the account database's home folder.
 */
#if defined(__linux__)

#include "platform/known_folder.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace zv::platform {

namespace {

// An unset or relative variable gives an empty path, which the callers take as absent.
std::filesystem::path absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return {};
    }
    std::filesystem::path path(value);
    return path.is_absolute() ? path : std::filesystem::path();
}

// The home folder from the account database, for a session started without HOME.
std::filesystem::path home_from_account() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A 16 KiB buffer too small for the entry makes getpwuid_r fail, and a missing entry leaves
    // found null; both read as no home.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr) {
        return {};
    }
    std::filesystem::path path(found->pw_dir);
    return path.is_absolute() ? path : std::filesystem::path();
}

}  // namespace

IoResult<std::filesystem::path> roaming_app_data_folder() {
    if (auto config = absolute_variable("XDG_CONFIG_HOME"); !config.empty()) {
        return config;
    }
    auto home = absolute_variable("HOME");
    if (home.empty()) {
        home = home_from_account();
    }
    if (home.empty()) {
        return std::unexpected(IoError::own(IoErrorKind::not_found, "Dossier personnel introuvable"));
    }
    return home / ".config";
}

}  // namespace zv::platform

#endif
