#include "core/folder_walk.hpp"

#include "platform/path_text.hpp"
#include "text/failure.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <utility>

namespace zv::core {

using platform::FileIdentity;
using platform::Handle;
using platform::IoErrorKind;
using platform::IoResult;

// ---- the cursor -------------------------------------------------------------------------------

IoResult<FolderCursor> FolderCursor::open(const std::filesystem::path& root) {
    auto chain = ZV_TRY(open_directory_chain(root));
    const auto attributes = ZV_TRY(platform::handle_attributes(chain.folder()));
    return FolderCursor(std::move(chain), attributes.identity, root);
}

FolderCursor::FolderCursor(DirectoryChain root, FileIdentity identity, const std::filesystem::path& given)
    : root_(std::move(root)),
      root_identity_(identity),
      path_(platform::path_bytes(given)),
      absolute_(platform::path_bytes(root_.path())),
      absolute_units_(text::utf16_length(absolute_)) {}

namespace {

// Joins a name to a path text as std::filesystem::path's "/" does, in place and with the system's
// own separator: whole path texts are never parsed again on the way down, which would make each
// level cost as much as its depth.
void append_name(std::string& path, std::string_view name) {
    if (!path.empty() && !path.ends_with('/') && !path.ends_with(platform::native_separator())) {
        path += platform::native_separator();
    }
    path += name;
}

}  // namespace

std::filesystem::path FolderCursor::path_of(std::string_view name) const {
    std::string text = path_;
    append_name(text, name);
    return platform::path_of_bytes(text);
}

const Handle& FolderCursor::folder() const noexcept { return levels_.empty() ? root_.folder() : levels_.back().handle; }

FileIdentity FolderCursor::current_identity() const noexcept {
    return levels_.empty() ? root_identity_ : levels_.back().identity;
}

IoResult<Handle> FolderCursor::open_child(const std::string& name) const {
    auto handle = ZV_TRY(platform::open_at(folder(), name, platform::OpenMode::open_folder));
    const auto attributes = ZV_TRY(platform::handle_attributes(handle));
    // A folder on another file system is a mount point met since the parent was listed.
    if (!attributes.is_plain_folder() || attributes.identity.device != current_identity().device) {
        std::string absolute = absolute_;
        append_name(absolute, name);
        return std::unexpected(IoError::own(IoErrorKind::permission_denied,
                                            std::string(kFolderRefused) + platform::display_path(absolute)));
    }
    return handle;
}

IoResult<void> FolderCursor::enter(const std::string& name) {
    if (!folder().is_open()) {
        return std::unexpected(platform::folder_changed());
    }
    ZV_TRY(check_name(name));
    const std::size_t separator = absolute_.ends_with('/') || absolute_.ends_with(platform::native_separator()) ? 0 : 1;
    const std::size_t units = absolute_units_ + separator + text::utf16_length(name);
    if (units > platform::kMaxPathUnits) {
        return std::unexpected(platform::path_too_long());
    }
    auto handle = ZV_TRY(open_child(name));
    const auto attributes = ZV_TRY(platform::handle_attributes(handle));
    levels_.push_back(
        Level{name, attributes.identity, std::move(handle), path_.size(), absolute_.size(), absolute_units_});
    append_name(path_, name);
    append_name(absolute_, name);
    absolute_units_ = units;
    hold_window();
    return {};
}

void FolderCursor::hold_window() {
    while (levels_.size() - first_held_ > held_folders) {
        levels_[first_held_].handle.close();
        ++first_held_;
    }
}

// The parent of the last level left the window: it is found again through the last level's "..",
// and kept only while it is the folder that was entered. Otherwise it stays closed.
void FolderCursor::reopen_parent_of_last() {
    const Level& child = levels_.back();
    Level& parent = levels_[levels_.size() - 2];
    if (!child.handle.is_open()) {
        return;
    }
    auto reopened = platform::open_parent_folder(child.handle);
    if (!reopened) {
        return;
    }
    const auto attributes = platform::handle_attributes(*reopened);
    if (!attributes || !(attributes->identity == parent.identity)) {
        return;
    }
    parent.handle = std::move(*reopened);
    first_held_ = levels_.size() - 2;
}

void FolderCursor::leave() {
    if (levels_.empty()) {
        return;
    }
    if (levels_.size() >= 2 && first_held_ + 2 > levels_.size()) {
        reopen_parent_of_last();
    }
    const Level& last = levels_.back();
    path_.resize(last.path_size);
    absolute_.resize(last.absolute_size);
    absolute_units_ = last.absolute_units;
    levels_.pop_back();
    first_held_ = std::min(first_held_, levels_.size());
}

IoResult<void> FolderCursor::move_to(const std::filesystem::path& relative_folder) {
    std::vector<std::string> names;
    for (const auto& element : relative_folder) {
        if (!element.empty() && element != ".") {
            names.push_back(platform::path_bytes(element));
        }
    }
    std::size_t common = 0;
    while (common < names.size() && common < levels_.size() && levels_[common].name == names[common]) {
        ++common;
    }
    while (levels_.size() > common) {
        leave();
    }
    for (std::size_t i = common; i < names.size(); ++i) {
        ZV_TRY(enter(names[i]));
    }
    return {};
}

// ---- the walk ---------------------------------------------------------------------------------

namespace {

IssueRecord issue_of(const std::filesystem::path& path, std::string_view code, std::string message) {
    return {platform::display_path(path), std::string(code), std::move(message)};
}

// Lists the cursor's folder into the inventory and gives the names of its sub-folders, in the
// order of the listing. A folder that cannot be listed gives nothing: a listing is whole or nothing.
std::vector<std::string> list_folder(const FolderCursor& cursor, FolderInventory& inventory) {
    const auto entries = platform::list_directory_entries(cursor.folder());
    if (!entries) {
        inventory.issues.push_back(
            issue_of(cursor.path(), kIssueDirectoryUnreadable, platform::error_text(entries.error())));
        return {};
    }
    std::vector<std::string> folders;
    for (const auto& entry : *entries) {
        if (entry.reparse_point || entry.offline) {
            inventory.issues.push_back(
                issue_of(cursor.path_of(entry.name), kIssueLinkRefused, std::string(kLinkRefusedMessage)));
        } else if (entry.kind == platform::FileKind::directory) {
            folders.push_back(entry.name);
        } else {
            // Special files are listed too: the tools meet them at the safe open, which refuses them
            // and reports the file by name.
            inventory.files.push_back(cursor.path_of(entry.name));
        }
    }
    return folders;
}

}  // namespace

IoResult<FolderInventory> inventory_folder(const std::filesystem::path& root, const WalkHooks& hooks) {
    auto cursor = ZV_TRY(FolderCursor::open(root));
    FolderInventory inventory;
    if (hooks.before_visit) {
        hooks.before_visit(root);
    }
    // The sub-folders still to visit, one list per folder of the cursor's path, the root's first;
    // the last one found is visited first, so the walk goes depth first.
    std::vector<std::vector<std::string>> pending;
    pending.push_back(list_folder(cursor, inventory));
    while (!pending.empty()) {
        auto& siblings = pending.back();
        if (siblings.empty()) {
            pending.pop_back();
            cursor.leave();
            continue;
        }
        const std::string name = std::move(siblings.back());
        siblings.pop_back();
        if (hooks.before_visit) {
            hooks.before_visit(cursor.path_of(name));
        }
        if (auto entered = cursor.enter(name); !entered) {
            inventory.issues.push_back(
                issue_of(cursor.path_of(name), kIssueUnsafeDirectory, platform::error_text(entered.error())));
            continue;
        }
        pending.push_back(list_folder(cursor, inventory));
    }
    // Path comparison goes component by component, each name by its bytes, a leading part first.
    std::ranges::stable_sort(inventory.files, [](const auto& a, const auto& b) { return a.compare(b) < 0; });
    std::ranges::stable_sort(inventory.issues, {}, &IssueRecord::path);
    return inventory;
}

namespace {

std::string describe_issues(const std::vector<IssueRecord>& issues) {
    std::string text = "Inventaire incomplet : ";
    for (std::size_t i = 0; i < issues.size(); ++i) {
        if (i > 0) {
            text += " ; ";
        }
        text += issues[i].path;
        text += " : ";
        text += issues[i].message;
    }
    return text;
}

}  // namespace

IoResult<std::vector<std::filesystem::path>> inventory_folder_strict(const std::filesystem::path& root,
                                                                     const WalkHooks& hooks) {
    auto inventory = ZV_TRY(inventory_folder(root, hooks));
    if (!inventory.issues.empty()) {
        return std::unexpected(platform::IoError::own(IoErrorKind::other, describe_issues(inventory.issues)));
    }
    return std::move(inventory.files);
}

// ---- the walked files -------------------------------------------------------------------------

IoResult<WalkedFiles> WalkedFiles::open(const std::filesystem::path& root) {
    auto cursor = ZV_TRY(FolderCursor::open(root));
    return WalkedFiles(platform::path_bytes(root), std::move(cursor));
}

WalkedFiles::WalkedFiles(std::string root, FolderCursor cursor) noexcept
    : root_(std::move(root)), cursor_(std::move(cursor)) {}

namespace {

bool is_separator(char c) { return c == '/' || c == platform::native_separator(); }

}  // namespace

IoResult<std::string> WalkedFiles::reach(const std::filesystem::path& file) {
    // The walk formed every path from the root as given, so the rest of it names the folders below.
    const std::string text = platform::path_bytes(file);
    std::string_view relative = text;
    const bool below_root = relative.starts_with(root_) && relative.size() > root_.size() &&
                            ((!root_.empty() && is_separator(root_.back())) || is_separator(relative[root_.size()]));
    if (!below_root) {
        return std::unexpected(IoError::own(IoErrorKind::invalid_input, "PATH_OUTSIDE_SOURCE"));
    }
    relative.remove_prefix(root_.size());
    while (!relative.empty() && is_separator(relative.front())) {
        relative.remove_prefix(1);
    }
    const std::size_t last = relative.find_last_of(std::string{'/', platform::native_separator()});
    if (last == std::string_view::npos) {
        ZV_TRY(cursor_.move_to({}));
        return std::string(relative);
    }
    ZV_TRY(cursor_.move_to(platform::path_of_bytes(relative.substr(0, last))));
    return std::string(relative.substr(last + 1));
}

IoResult<std::uint64_t> WalkedFiles::size_of(const std::filesystem::path& file) {
    const std::string name = ZV_TRY(reach(file));
    const auto attributes = ZV_TRY(platform::read_entry_attributes(cursor_.folder(), name));
    if (attributes.kind != platform::FileKind::regular) {
        return std::unexpected(platform::special_file_refused());
    }
    return attributes.size;
}

IoResult<Handle> WalkedFiles::open_file(const std::filesystem::path& file) {
    const std::string name = ZV_TRY(reach(file));
    return open_regular_file_at(cursor_.folder(), cursor_.path(), name);
}

}  // namespace zv::core
