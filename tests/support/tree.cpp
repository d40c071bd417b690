/*
 * Turns a folder into a set of strings that a test compares whole: tree_of walks every level by
 * relative path, and names_in lists only the first level by name.
 */
#include "support/tree.hpp"

namespace zv::test {

std::set<std::string> tree_of(const std::filesystem::path& root) {
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = std::filesystem::relative(entry.path(), root).string();
        // The trailing slash keeps an empty folder apart from a file of the same name.
        entries.insert(entry.is_directory() ? relative + "/" : relative);
    }
    return entries;
}

std::set<std::string> names_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

}  // namespace zv::test
