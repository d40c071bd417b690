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

// A path's text in the bytes that this layer gives names in (DirectoryEntry::name, open_at): the
// native text on Linux; on Windows the UTF-8 of its UTF-16, unpaired surrogates in their
// generalised form. Names cut from a path compare with the names of a listing.
std::string path_bytes(const std::filesystem::path& path);

// The path of such bytes; on Windows an ill-formed sequence becomes U+FFFD.
std::filesystem::path path_of_bytes(std::string_view bytes);

// A path as it is shown to the user: native separators, ill-formed sequences as U+FFFD.
std::string display_path(const std::filesystem::path& path);

// The last name of a path as it is shown to the user.
std::string display_file_name(const std::filesystem::path& path);

// True for a non-empty path that names an existing folder. A link to a folder counts: the workers'
// own pinning refuses links later. A path longer than the system resolves as one text is followed
// folder by folder, links refused on that way. A text holding a zero byte names nothing: the system
// would stop reading it there and look at a shorter path.
bool names_existing_folder(const std::string& folder);

// Joins a relative display path and one name with the native separator ("" + name gives name).
std::string join_display(std::string_view relative, std::string_view name);

}  // namespace zv::platform
