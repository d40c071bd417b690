#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zv::platform {

// The separator of relative and displayed paths on this system.
constexpr char native_separator() noexcept {
#if defined(_WIN32)
    return '\\';
#else
    return '/';
#endif
}

// A path as it is shown to the user: native separators, ill-formed sequences as U+FFFD.
std::string display_path(const std::filesystem::path& path);

// The last name of a path as it is shown to the user.
std::string display_file_name(const std::filesystem::path& path);

// True for a non-empty path that names an existing folder. A link to a folder counts: the workers'
// own pinning refuses links later.
bool names_existing_folder(const std::string& folder);

// Joins a relative display path and one name with the native separator ("" + name gives name).
std::string join_display(std::string_view relative, std::string_view name);

}  // namespace zv::platform
