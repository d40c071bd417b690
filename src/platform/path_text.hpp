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

// Whether the system takes two names that differ only in letter case for one name: Windows does;
// Linux does not, so "Rushes" and "rushes" there are two folders side by side.
constexpr bool names_compare_without_case() noexcept {
#if defined(_WIN32)
    return true;
#else
    return false;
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

// A path text holding a zero byte names no file on any system: the system stops reading a path at
// its first zero byte, so "/dossier\0suite" would be taken for "/dossier". Such a text is refused
// where a command receives it, with this text.
inline constexpr std::string_view kZeroBytePathRefused = "Chemin contenant un caractère nul refusé";
bool holds_zero_byte(std::string_view path_text) noexcept;

// True for a non-empty path that names an existing folder. A link to a folder counts: the workers'
// own pinning refuses links later. A path longer than the system resolves as one text is followed
// folder by folder, links refused on that way. A text holding a zero byte names nothing: the system
// would stop reading it there and look at a shorter path.
bool names_existing_folder(const std::string& folder);

// Joins a relative display path and one name with the native separator ("" + name gives name).
std::string join_display(std::string_view relative, std::string_view name);

}  // namespace zv::platform
