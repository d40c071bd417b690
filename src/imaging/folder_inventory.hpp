#pragma once

// The strict listing through which every tool that works on a whole folder of media gets its files:
// the folder walk's file list, but only when the walk met no problem at all. No tool ever works on
// a part of a folder without saying so.

#include "platform/io_error.hpp"

#include <algorithm>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zv::imaging {

// Every file under the root, in the walk's order (component by component, bytes, case-sensitive).
// A root that cannot be pinned fails with the walk's own error; any issue of the walk fails with
// "Inventaire incomplet : " followed by each issue as its path, " : " and its message, the issues
// joined with " ; " in the walk's order.
platform::IoResult<std::vector<std::filesystem::path>> inventory_folder_strict(const std::filesystem::path& root);

// Keeps, in order, the paths whose own file name has the extension JPG, JPEG, PNG, TIF or TIFF (ASCII
// letters compared without case); a name without extension, or with an extension that is not valid
// UTF-8, is dropped.
void keep_image_files(std::vector<std::filesystem::path>& paths);

// The image listing of a folder tree: the strict inventory, then keep_image_files. A failure is the
// inventory's message text.
std::expected<std::vector<std::filesystem::path>, std::string> collect_folder_images(const std::filesystem::path& root);

// True when the name is one of the names, byte for byte (the extension lists of the checks).
inline bool is_listed(std::span<const std::string_view> names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

}  // namespace zv::imaging
