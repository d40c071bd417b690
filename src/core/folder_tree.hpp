#pragma once

// Generated folder trees (a project folder, a teaser folder): a fixed list of folders and notes,
// built out of sight and published whole under their name, or not at all.

#include "core/path_guard.hpp"
#include "platform/native_fs.hpp"

#include <expected>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zv::core {

// A generated file of a tree: its path relative to the tree's folder ("/" between levels) and its
// bytes.
struct TreeFile {
    std::string relative;
    std::string content;
};

// What a tree is made of, and how its failures are worded.
struct FolderTreePlan {
    std::string_view exists_code;          // the whole error text when the folder's name is taken
    std::string_view folder_error_prefix;  // "Création dossier " or "Création ", then "{folder} : {error}"
    std::span<const std::string_view> folders;
    std::vector<TreeFile> files;
};

// The text of a generated note: every line ended by one line feed, the last included.
std::string note_text(std::initializer_list<std::string> lines);

// "—" in place of an empty text (a text of blanks is kept).
std::string dash_when_empty(const std::string& text);

// The parent folder text as typed, the separator unless the text already ends with one, the name:
// the form in which folder paths are stored and shown.
std::string join_display_path(std::string_view parent, std::string_view name);

// Writes one generated file as a new, verified file at the root joined with the relative text;
// "Écriture {relative} : {error}" on failure.
std::expected<void, std::string> write_tree_file(const OutputRoot& root, std::string_view relative,
                                                 std::string_view bytes);

// A folder held by its chain, taken again through its pinned parent so that it may be renamed or
// deleted: the chain gives up its own handle of it first, which refuses to share deletion (on
// Windows even with the chain's holder), and then pins the parent only. It must still be the folder
// that the chain held.
platform::IoResult<platform::Handle> take_pinned_folder(DirectoryChain& folder);

// A file that a run made in a folder of its own: its name there and the very file it is.
struct MadeFile {
    std::string name;
    platform::FileIdentity identity;
};

// Takes back what a failed run made: each file it made, only while its name still leads to that
// very file (never through a link), then the folder itself. A file already gone is passed over. A
// folder that holds anything else is left whole, as it is. The chain ends up pinning the folder's
// parent.
platform::IoResult<void> remove_made_folder(DirectoryChain& folder, std::span<const MadeFile> files);

// Builds a folder tree named `folder_name` in the parent folder and gives its path text. Refused
// with the plan's code when anything stands under that name. A parent holding a NUL is refused by
// the path guard before anything is looked at: the system calls would see the path cut short. The
// tree is built inside a new hidden sibling ".zvkd-{uuid}.tmp", pinned from its creation to the
// last file written, and takes its real name only once complete, by a rename that never replaces
// anything: a tree under the real name is therefore always whole. After a failure midway, what the
// build made is removed again through the held hidden folder, without following links; whatever
// cannot be removed (something that is not what the build made) stays, and the error then ends with
// ". Dossier incomplet conservé : {hidden folder}". Errors: the plan's code; "Création du dossier
// impossible : {}"; the plan's folder prefix with "{folder} : {error}"; "Écriture {} : {}".
std::expected<std::string, std::string> build_folder_tree(std::string_view parent_dir, std::string_view folder_name,
                                                          const FolderTreePlan& plan);

}  // namespace zv::core
