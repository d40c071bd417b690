#include "core/folder_tree.hpp"

#include "core/path_guard.hpp"
#include "core/safe_write.hpp"
#include "platform/io_error.hpp"
#include "platform/native_fs.hpp"
#include "platform/path_text.hpp"
#include "runtime/uuid.hpp"
#include "text/failure.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace zv::core {

namespace {

using platform::FileKind;
using platform::Handle;
using platform::IoError;
using platform::IoErrorKind;
using platform::IoResult;
using platform::OpenMode;

std::string cannot_create_folder(std::string_view error) {
    return "Création du dossier impossible : " + std::string(error);
}

// A NUL cuts a path short at every system call, so that the look below would judge another place
// than the one named: the path guard refuses it first, with the text it gives everywhere else.
IoResult<void> refuse_nul(const std::filesystem::path& root) {
    if (platform::path_bytes(root).find('\0') == std::string::npos) {
        return {};
    }
    ZV_TRY(check_path_syntax(root));
    return std::unexpected(IoError::of_kind(IoErrorKind::invalid_input));
}

// The final name is checked before anything is made, so that a name the system cannot hold is
// refused without leaving a hidden tree behind.
IoResult<void> check_final_place(const std::filesystem::path& root, std::string_view folder_name) {
    if (!platform::name_fits(folder_name)) {
        return std::unexpected(platform::name_too_long());
    }
    ZV_TRY(check_path_syntax(root));
    return {};
}

std::expected<void, std::string> make_tree_folders(const OutputRoot& base, const FolderTreePlan& plan) {
    for (const std::string_view folder : plan.folders) {
        auto chain = base.open_folder(base.path() / platform::path_of_bytes(folder), true);
        if (!chain) {
            return text::fail(std::string(plan.folder_error_prefix) + std::string(folder) + " : " +
                              platform::error_text(chain.error()));
        }
    }
    return {};
}

std::expected<void, std::string> write_tree_files(const OutputRoot& base, const FolderTreePlan& plan) {
    for (const TreeFile& file : plan.files) {
        ZV_TRY(write_tree_file(base, file.relative, file.content));
    }
    return {};
}

// The folders and files of the plan, made in the hidden folder, held as their root meanwhile and
// let go before the hidden folder is taken to be renamed.
std::expected<void, std::string> fill_tree(const std::filesystem::path& hidden, const FolderTreePlan& plan) {
    const auto base = OutputRoot::pin(hidden, false);
    if (!base) {
        return text::fail(cannot_create_folder(platform::error_text(base.error())));
    }
    ZV_TRY(make_tree_folders(*base, plan));
    return write_tree_files(*base, plan);
}

// Gives the finished tree its real name inside the pinned parent, never replacing anything.
IoResult<void> publish_tree(Handle& hidden, const DirectoryChain& parent_chain, std::string_view final_name) {
    const Handle& parent = parent_chain.folder();
    ZV_TRY(platform::rename_handle_no_replace(hidden, parent, final_name));
    // The tree stands under its name already; flushing only hastens that the new name is durable.
    static_cast<void>(platform::flush_handle(parent));
    return {};
}

// ---- removing an unfinished tree ------------------------------------------------------------------

// The entry at `relative` below a held folder, each level opened through the previous one as it
// is, never through a link. Gives nothing when some level is missing: the build did not get there.
IoResult<std::optional<Handle>> open_below(const Handle& root, std::string_view relative, OpenMode mode) {
    const std::filesystem::path parts = platform::path_of_bytes(relative);
    std::optional<Handle> current;
    for (auto part = parts.begin(); part != parts.end(); ++part) {
        const bool last = std::next(part) == parts.end();
        const Handle& through = current ? *current : root;
        auto next = platform::open_at(through, platform::path_bytes(*part), last ? mode : OpenMode::open_folder);
        if (!next) {
            if (next.error().kind() == IoErrorKind::not_found) return std::optional<Handle>();
            return std::unexpected(next.error());
        }
        const auto attributes = ZV_TRY(platform::handle_attributes(*next));
        const FileKind expected = last && !platform::opens_folder(mode) ? FileKind::regular : FileKind::directory;
        if (attributes.kind != expected) {
            return std::unexpected(IoError::own(IoErrorKind::other, "Élément inattendu : " + std::string(relative)));
        }
        current = std::move(*next);
    }
    return current;
}

IoResult<void> remove_below(const Handle& root, std::string_view relative, OpenMode mode) {
    auto entry = ZV_TRY(open_below(root, relative, mode));
    if (!entry) return {};
    return platform::delete_handle(*entry);
}

// Every folder the plan makes, the levels a nested one creates on the way included, deepest first.
std::vector<std::string> folders_deepest_first(const FolderTreePlan& plan) {
    std::set<std::string> folders;
    for (const std::string_view folder : plan.folders) {
        // Up to the top, not past it: a root is its own parent.
        for (std::filesystem::path level(folder); level.has_relative_path(); level = level.parent_path()) {
            folders.insert(platform::path_bytes(level));
        }
    }
    std::vector<std::string> ordered(folders.begin(), folders.end());
    const auto depth = [](const std::string& folder) { return std::count(folder.begin(), folder.end(), '/'); };
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const std::string& a, const std::string& b) { return depth(a) > depth(b); });
    return ordered;
}

// Removes what the build made below the hidden folder, only the plan's own names and only as the
// kind the build made them, then the hidden folder itself. Anything else found there (a file that
// someone put in, a link in place of a folder) makes a removal fail, and everything above it stays.
// Each entry is opened with the right to delete it, which Windows asks for at the open.
IoResult<void> remove_unfinished_tree(Handle& hidden, const FolderTreePlan& plan) {
    for (const TreeFile& file : plan.files) {
        ZV_TRY(remove_below(hidden, file.relative, OpenMode::read_movable_file));
    }
    for (const std::string& folder : folders_deepest_first(plan)) {
        ZV_TRY(remove_below(hidden, folder, OpenMode::movable_folder));
    }
    return platform::delete_handle(hidden);
}

// The build failed after the hidden folder was made: it is removed, or named in the error when it
// cannot be.
std::unexpected<std::string> abandon_taken_tree(IoResult<Handle>& hidden, const std::filesystem::path& hidden_path,
                                                const FolderTreePlan& plan, std::string error) {
    if (!hidden || !remove_unfinished_tree(*hidden, plan)) {
        error += ". Dossier incomplet conservé : " + platform::display_path(hidden_path);
    }
    return text::fail(std::move(error));
}

std::unexpected<std::string> abandon_tree(DirectoryChain& built, const FolderTreePlan& plan, std::string error) {
    const std::filesystem::path hidden_path = built.path();
    auto hidden = take_pinned_folder(built);
    return abandon_taken_tree(hidden, hidden_path, plan, std::move(error));
}

// Anything in the folder that the run did not make: someone else's, so the folder is not the run's
// to remove.
IoResult<void> refuse_foreign_entries(const Handle& folder, std::span<const MadeFile> files) {
    const auto entries = ZV_TRY(platform::list_directory_entries(folder));
    for (const platform::DirectoryEntry& entry : entries) {
        if (std::ranges::find(files, entry.name, &MadeFile::name) == files.end()) {
            return std::unexpected(IoError::own(IoErrorKind::other, "Élément inattendu : " + entry.name));
        }
    }
    return {};
}

}  // namespace

IoResult<Handle> take_pinned_folder(DirectoryChain& folder) {
    const auto pinned = ZV_TRY(platform::handle_attributes(folder.folder()));
    const std::string name = platform::path_bytes(folder.path().filename());
    folder.release_folder();
    auto reopened = ZV_TRY(platform::open_at(folder.folder(), name, OpenMode::movable_folder));
    const auto found = ZV_TRY(platform::handle_attributes(reopened));
    if (!found.is_plain_folder() || found.identity != pinned.identity) {
        return std::unexpected(IoError::own(IoErrorKind::other, "Dossier en cours de création remplacé"));
    }
    return reopened;
}

IoResult<void> remove_made_folder(DirectoryChain& folder, std::span<const MadeFile> files) {
    auto taken = ZV_TRY(take_pinned_folder(folder));
    ZV_TRY(refuse_foreign_entries(taken, files));
    for (const MadeFile& file : files) {
        auto made = platform::open_at(taken, file.name, OpenMode::read_movable_file);
        if (!made && made.error().kind() == IoErrorKind::not_found) continue;
        if (!made) return std::unexpected(made.error());
        const auto attributes = ZV_TRY(platform::handle_attributes(*made));
        if (attributes.identity != file.identity) {
            return std::unexpected(IoError::own(IoErrorKind::other, "Élément inattendu : " + file.name));
        }
        ZV_TRY(platform::delete_handle(*made));
    }
    return platform::delete_handle(taken);
}

std::string note_text(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

std::string dash_when_empty(const std::string& text) { return text.empty() ? std::string("—") : text; }

std::string join_display_path(std::string_view parent, std::string_view name) {
    std::string joined(parent);
    if (!joined.empty() && joined.back() != platform::native_separator()) joined += platform::native_separator();
    joined += name;
    return joined;
}

std::expected<void, std::string> write_tree_file(const OutputRoot& root, std::string_view relative,
                                                 std::string_view bytes) {
    if (auto written = write_file_verified(root, root.path() / platform::path_of_bytes(relative), bytes); !written) {
        return text::fail("Écriture " + std::string(relative) + " : " + platform::error_text(written.error()));
    }
    return {};
}

std::expected<std::string, std::string> build_folder_tree(std::string_view parent_dir, std::string_view folder_name,
                                                          const FolderTreePlan& plan) {
    const std::string root = join_display_path(parent_dir, folder_name);
    if (auto refused = refuse_nul(root); !refused) {
        return text::fail(cannot_create_folder(platform::error_text(refused.error())));
    }
    if (something_stands_at(platform::path_of_bytes(root))) return text::fail(plan.exists_code);
    if (auto fits = check_final_place(root, folder_name); !fits) {
        return text::fail(cannot_create_folder(platform::error_text(fits.error())));
    }
    const std::string hidden_name = ".zvkd-" + runtime::new_uuid() + ".tmp";
    auto built = create_pinned_directory(platform::path_of_bytes(parent_dir) / hidden_name);
    if (!built) return text::fail(cannot_create_folder(platform::error_text(built.error())));

    if (auto filled = fill_tree(built->path(), plan); !filled) {
        return abandon_tree(*built, plan, std::move(filled.error()));
    }
    const std::filesystem::path hidden_path = built->path();
    auto hidden = take_pinned_folder(*built);
    if (!hidden) {
        return abandon_taken_tree(hidden, hidden_path, plan,
                                  cannot_create_folder(platform::error_text(hidden.error())));
    }
    if (auto published = publish_tree(*hidden, *built, folder_name); !published) {
        if (published.error().kind() == IoErrorKind::already_exists) {
            // The code is the whole text, which the page replaces by its own wording: the hidden
            // tree is removed, and left unnamed in the rare case where that fails.
            static_cast<void>(remove_unfinished_tree(*hidden, plan));
            return text::fail(plan.exists_code);
        }
        return abandon_taken_tree(hidden, hidden_path, plan,
                                  cannot_create_folder(platform::error_text(published.error())));
    }
    return root;
}

}  // namespace zv::core
