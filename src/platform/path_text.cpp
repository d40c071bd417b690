/*
 * Converts between filesystem paths and the byte text this layer uses for names and display. On
 * Linux the native bytes pass unchanged; on Windows they go through UTF-16, and display text
 * replaces ill-formed sequences. names_existing_folder asks the standard library first, then falls
 * back to a folder-by-folder open through the native layer.
 */
#include "platform/path_text.hpp"

#include "platform/native_fs.hpp"
#include "platform/wide_text.hpp"
#include "text/utf8.hpp"

#include <system_error>

namespace zv::platform {

#if defined(_WIN32)
std::string display_path(const std::filesystem::path& path) {
    const std::wstring& units = path.native();
    return lossy_utf8_of_utf16(std::u16string(units.begin(), units.end()));
}

std::string path_bytes(const std::filesystem::path& path) {
    const std::wstring& units = path.native();
    return name_of_utf16(std::u16string(units.begin(), units.end()));
}

std::filesystem::path path_of_bytes(std::string_view bytes) {
    auto units = utf16_of_name(bytes);
    if (!units) {
        // Bytes that are not a name in the generalised form are first made well-formed, so each
        // ill-formed sequence becomes U+FFFD.
        units = utf16_of_utf8(text::lossy_utf8(bytes));
    }
    return std::filesystem::path(std::wstring(units->begin(), units->end()));
}
#else
std::string path_bytes(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path path_of_bytes(std::string_view bytes) { return std::filesystem::path(bytes); }

std::string display_path(const std::filesystem::path& path) { return text::lossy_utf8(path.native()); }
#endif

std::string display_file_name(const std::filesystem::path& path) { return display_path(path.filename()); }

bool holds_zero_byte(std::string_view path_text) noexcept { return path_text.find('\0') != std::string_view::npos; }

bool names_existing_folder(const std::string& folder) {
    // A zero byte would make the system check a shorter path, so it is refused before any lookup.
    if (folder.empty() || holds_zero_byte(folder)) {
        return false;
    }
    std::error_code error;
    // The error_code overload reports failure through `error` instead of throwing; a missing or
    // too-long path falls through to the native open below.
    if (std::filesystem::is_directory(folder, error)) {
        return true;
    }
    // A path text longer than the system resolves at once is opened folder by folder instead, each
    // through the one before: links are then refused on the way, as the workers' pinning refuses them.
    const auto opened = nt_open_path(folder, OpenMode::open_folder);
    if (!opened) {
        return false;
    }
    const auto attributes = handle_attributes(*opened);
    return attributes && attributes->is_plain_folder();
}

std::string join_display(std::string_view relative, std::string_view name) {
    if (relative.empty()) {
        return std::string(name);
    }
    std::string joined(relative);
    // Example on Linux: "photos/trip" and "a.jpg" give "photos/trip/a.jpg".
    joined += native_separator();
    joined.append(name);
    return joined;
}

}  // namespace zv::platform
