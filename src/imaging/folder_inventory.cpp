/*
 * Lists a folder tree through the strict folder walk, then keeps only the JPEG, PNG and TIFF files
 * by extension, comparing ASCII letters without case.
 */
#include "imaging/folder_inventory.hpp"

#include "core/folder_walk.hpp"
#include "core/media_kind.hpp"
#include "text/failure.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace zv::imaging {

namespace {

constexpr std::array<std::string_view, 5> kImageExtensions = {"JPG", "JPEG", "PNG", "TIF", "TIFF"};

// Takes the extension by value to upper-case it in place: "jpg" and "Jpg" both match JPG; only a
// to z change, so other bytes never match.
bool is_image_extension(std::string extension) {
    for (char& c : extension) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return std::ranges::find(kImageExtensions, extension) != kImageExtensions.end();
}

}  // namespace

platform::IoResult<std::vector<std::filesystem::path>> inventory_folder_strict(const std::filesystem::path& root) {
    return core::inventory_folder_strict(root);
}

void keep_image_files(std::vector<std::filesystem::path>& paths) {
    std::erase_if(paths, [](const std::filesystem::path& path) {
        const std::string extension = core::file_extension(path.filename().native());
        // A name whose extension comes back empty is dropped.
        return extension.empty() || !is_image_extension(extension);
    });
}

std::expected<std::vector<std::filesystem::path>, std::string> collect_folder_images(
    const std::filesystem::path& root) {
    // A failed walk returns its error at once, before any filtering.
    std::vector<std::filesystem::path> files = ZV_TRY(inventory_folder_strict(root));
    keep_image_files(files);
    return files;
}

}  // namespace zv::imaging
