#pragma once

// What the Linux and Windows sides of the native layer share, kept out of the public interface:
// included only by native_fs*.cpp and volume_facts*.cpp.

#include "platform/native_fs.hpp"

#include <filesystem>
#include <string_view>

namespace zv::platform {

// The refusal of a rename or deletion whose name no longer designates the held object.
inline constexpr std::string_view kObjectReplaced = "Fichier déplacé ou remplacé depuis son ouverture";

// Whether the installed offline source marks the object; false without a source.
bool offline_by_source(const FileIdentity& identity);

// The full-path function has nothing to work on in an empty path: refused before the system is asked.
IoResult<void> refuse_empty_path(const std::filesystem::path& path);

}  // namespace zv::platform
