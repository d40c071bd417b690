#include "platform/path_text.hpp"

#include "platform/wide_text.hpp"
#include "text/utf8.hpp"

#include <system_error>

namespace zv::platform {

#if defined(_WIN32)
std::string display_path(const std::filesystem::path& path) {
    const std::wstring& units = path.native();
    return lossy_utf8_of_utf16(std::u16string(units.begin(), units.end()));
}
#else
std::string display_path(const std::filesystem::path& path) { return text::lossy_utf8(path.native()); }
#endif

std::string display_file_name(const std::filesystem::path& path) { return display_path(path.filename()); }

bool names_existing_folder(const std::string& folder) {
    std::error_code error;
    return !folder.empty() && std::filesystem::is_directory(folder, error);
}

std::string join_display(std::string_view relative, std::string_view name) {
    if (relative.empty()) {
        return std::string(name);
    }
    std::string joined(relative);
    joined += native_separator();
    joined.append(name);
    return joined;
}

}  // namespace zv::platform
