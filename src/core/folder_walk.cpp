#include "core/folder_walk.hpp"

#include "core/path_guard.hpp"
#include "platform/native_fs.hpp"
#include "platform/path_text.hpp"

#include <algorithm>
#include <utility>

namespace zv::core {

using platform::IoResult;

namespace {

IssueRecord issue_of(const std::filesystem::path& path, std::string_view code, std::string message) {
    return {platform::display_path(path), std::string(code), std::move(message)};
}

// Lists one folder into the inventory and the stack of folders still to visit. The folder is pinned
// anew from the root, so that a folder turned into a link since it was found is refused here.
void visit_folder(const std::filesystem::path& folder, FolderInventory& inventory,
                  std::vector<std::filesystem::path>& pending) {
    const auto chain = open_directory_chain(folder, false);
    if (!chain) {
        inventory.issues.push_back(
            issue_of(folder, kIssueUnsafeDirectory, platform::error_text(chain.error())));
        return;
    }
    const auto entries = platform::list_directory_entries(chain->folder());
    if (!entries) {
        inventory.issues.push_back(
            issue_of(folder, kIssueDirectoryUnreadable, platform::error_text(entries.error())));
        return;
    }
    for (const auto& entry : *entries) {
        auto path = folder / entry.name;
        if (entry.reparse_point || entry.offline) {
            inventory.issues.push_back(issue_of(path, kIssueLinkRefused, std::string(kLinkRefusedMessage)));
        } else if (entry.kind == platform::FileKind::Directory) {
            pending.push_back(std::move(path));
        } else {
            // Special files are listed too: the tools meet them at the safe open, which refuses them
            // and reports the file by name.
            inventory.files.push_back(std::move(path));
        }
    }
}

}  // namespace

IoResult<FolderInventory> inventory_folder(const std::filesystem::path& root, const WalkHooks& hooks) {
    const auto root_chain = open_directory_chain(root, false);
    if (!root_chain) {
        return std::unexpected(root_chain.error());
    }
    FolderInventory inventory;
    std::vector<std::filesystem::path> pending{root};
    while (!pending.empty()) {
        const std::filesystem::path folder = std::move(pending.back());
        pending.pop_back();
        if (hooks.before_visit) {
            hooks.before_visit(folder);
        }
        visit_folder(folder, inventory, pending);
    }
    // Path comparison goes component by component, each name by its bytes, a leading part first.
    std::ranges::stable_sort(inventory.files, [](const auto& a, const auto& b) { return a.compare(b) < 0; });
    std::ranges::stable_sort(inventory.issues, {}, &IssueRecord::path);
    return inventory;
}

}  // namespace zv::core
