#pragma once

// The path guard: the one set of checks through which every folder, file and destination named by
// the user passes before it is touched. It refuses names that Windows would read ambiguously (the
// studio's folders travel between systems), refuses links, mount points and cloud placeholders on
// the way to a file, and pins folders as chains of held handles opened one through the other.

#include "platform/io_error.hpp"
#include "platform/native_fs.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::core {

using platform::IoError;
using platform::IoResult;

// The held handles of one folder path, the root first and the folder itself last; never empty.
// Releasing it closes the handles, root first.
class DirectoryChain {
public:
    DirectoryChain(DirectoryChain&&) noexcept = default;
    DirectoryChain& operator=(DirectoryChain&&) noexcept;
    DirectoryChain(const DirectoryChain&) = delete;
    DirectoryChain& operator=(const DirectoryChain&) = delete;
    ~DirectoryChain();

    // The folder itself, through which its entries are opened, created, renamed and deleted.
    const platform::Handle& folder() const noexcept { return handles_.back(); }
    const std::vector<platform::Handle>& handles() const noexcept { return handles_; }
    std::size_t size() const noexcept { return handles_.size(); }
    // The folder's absolute path, as checked.
    const std::filesystem::path& path() const noexcept { return path_; }

    // Closes the folder's own handle, so that the chain pins the folder above it (and path() names
    // that one): the folder may then be opened with the right to rename or delete it, which its
    // chain handle refuses to share. A chain of the root alone stays as it is.
    void release_folder() noexcept;

private:
    friend struct ChainBuilder;
    DirectoryChain() = default;
    void close_all() noexcept;

    std::vector<platform::Handle> handles_;
    std::filesystem::path path_;
};

// A file opened by the safe open, together with the held chain of its folder. Releasing it closes
// the file, then the chain.
class PinnedFile {
public:
    PinnedFile(DirectoryChain chain, platform::Handle file, std::filesystem::path path) noexcept;
    PinnedFile(PinnedFile&&) noexcept = default;
    PinnedFile& operator=(PinnedFile&&) noexcept;
    PinnedFile(const PinnedFile&) = delete;
    PinnedFile& operator=(const PinnedFile&) = delete;
    ~PinnedFile();

    platform::Handle& file() noexcept { return file_; }
    const platform::Handle& file() const noexcept { return file_; }
    const DirectoryChain& chain() const noexcept { return chain_; }
    // The file's absolute path, as checked.
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    DirectoryChain chain_;
    platform::Handle file_;
    std::filesystem::path path_;
};

// Refuses the empty path, any ".." component and names that are reserved or ambiguous on Windows;
// gives the path made absolute.
IoResult<std::filesystem::path> check_path_syntax(const std::filesystem::path& path);

// The start of the refusal of a folder on a path that is a link, a placeholder or no plain folder;
// the refused path follows it.
inline constexpr std::string_view kFolderRefused = "Répertoire ou jonction refusé : ";

// The name rules of check_path_syntax for one non-empty name.
IoResult<void> check_name(const std::string& name);

// Refuses a path on which an existing entry, looked at without following it, is a link or offline.
// A missing tail passes. Nothing stays open.
IoResult<void> refuse_linked_path(const std::filesystem::path& path);

// Whether two held objects are one, by identity (device and inode, volume and file id); nothing
// when their file system numbers no file and so cannot tell.
IoResult<std::optional<bool>> same_object(const platform::Handle& one, const platform::Handle& other);

// Pins an existing folder: every folder of the path, from the root down, opened through the previous
// one and required to be a plain folder. A folder that a tool writes into is pinned as an OutputRoot:
// folders are made only below one, or new under a fresh name by create_pinned_directory.
IoResult<DirectoryChain> open_directory_chain(const std::filesystem::path& path);

// A folder that a tool writes into and under which it opens or makes folders: the destination that
// the studio chose, or the program's data folder. It is pinned once, from the volume's root down,
// and held for as long as the tool writes; it may itself be a mount point (an external drive).
// Every folder at or below it is opened through the same walk from the volume's root, which must
// meet the held folder itself at the root's level (else the held folder changed), and below it
// every folder must lie on the root's own mount: a file system mounted, or a folder bound, inside
// the tree leads out of it, perhaps back onto what the tool reads, as a junction does on Windows.
// The first folder that does not is refused in the words of a junction on the chain
// (kFolderRefused and its path), before anything is opened or created through it. A folder that
// does not lie at or below the root is refused in the same words.
class OutputRoot {
public:
    // Pins the root, creating its missing folders when asked.
    static IoResult<OutputRoot> pin(const std::filesystem::path& root, bool create_missing);
    // pin creating the missing folders, which also gives the place in the chain of each folder it
    // created, as open_folder_creating gives them.
    static IoResult<OutputRoot> pin_creating(const std::filesystem::path& root,
                                             std::vector<std::size_t>& created_levels);

    OutputRoot(OutputRoot&&) noexcept = default;
    OutputRoot& operator=(OutputRoot&&) noexcept = default;
    OutputRoot(const OutputRoot&) = delete;
    OutputRoot& operator=(const OutputRoot&) = delete;
    ~OutputRoot() = default;

    // The root's own chain, through which files are written straight into it.
    const DirectoryChain& chain() const noexcept { return chain_; }
    // The root's absolute path, as checked.
    const std::filesystem::path& path() const noexcept { return chain_.path(); }

    // Pins a folder at or below the root; with create_missing the missing folders are created.
    IoResult<DirectoryChain> open_folder(const std::filesystem::path& folder, bool create_missing) const;

    // open_folder creating the missing folders, which also gives the place in the chain of each
    // folder it created, top down (the folder it was created in comes just before it), so that the
    // caller can make those new entries durable through the chain's own handles.
    IoResult<DirectoryChain> open_folder_creating(const std::filesystem::path& folder,
                                                  std::vector<std::size_t>& created_levels) const;

    // The same rule for a folder that a tool is about to write into by its path: the folders of
    // that path that exist are held from the volume's root down, refused as open_folder refuses
    // them, and released. A missing folder passes, as does everything below it: what is made there
    // is made on the mount of the folder that holds it.
    IoResult<void> refuse_mount_below(const std::filesystem::path& folder) const;

private:
    explicit OutputRoot(DirectoryChain chain) noexcept : chain_(std::move(chain)) {}
    static IoResult<OutputRoot> pin_root(const std::filesystem::path& root, bool create_missing,
                                         std::vector<std::size_t>* created_levels);
    IoResult<DirectoryChain> open_below(const std::filesystem::path& folder, bool create_missing,
                                        std::vector<std::size_t>* created_levels) const;

    DirectoryChain chain_;
};

// What stands at a path, looked at without following a link at its end: the folder that holds it
// is pinned from the root down and the entry is looked at through it, so that a path of any length
// the guard accepts is looked at, never resolved as one text. Nothing when nothing stands there (the
// name, or a folder on the way to it, is missing, or a file stands where a folder is expected); a
// name or a folder that the guard refuses fails with its error.
// With LinkAtEnd::followed, a link at the end is followed from that folder to what it leads to, and
// a link that leads nowhere is nothing.
enum class LinkAtEnd { looked_at, followed };
IoResult<std::optional<platform::HandleAttributes>> look_at_entry(const std::filesystem::path& path,
                                                                  LinkAtEnd link = LinkAtEnd::looked_at);

// Whether anything stands at a path, a link included (a dangling one too: nothing can be created
// over it). A look that fails counts as nothing there: what is then created there goes through the
// guard, which reports the real problem.
bool something_stands_at(const std::filesystem::path& path);

// The size of the file at a path, read through the folder that holds it, pinned as look_at_entry
// pins it; a link at the end is followed from that folder to the file it leads to (a link may lead
// anywhere). 0 when no file's size can be read there.
std::uint64_t file_size_or_zero(const std::filesystem::path& path);

// The size of the file at an entry of a held folder, a link at the entry followed to the file it
// leads to; 0 when no file's size can be read there.
std::uint64_t entry_size_or_zero(const platform::Handle& folder, std::string_view name);

// Creates a folder that must not exist yet inside an existing, pinned parent.
IoResult<DirectoryChain> create_pinned_directory(const std::filesystem::path& path);

// The real path of the longest existing leading part, followed by the names that do not exist yet.
// Never fails: a path with no resolvable part comes back as given.
std::filesystem::path canonicalize_lenient(const std::filesystem::path& path);

// The full Unicode lower-case mapping of a UTF-8 text (ß stays ß, İ gives i̇).
std::string lower_case(const std::string& text);

// canonicalize_lenient, as text (bad sequences as U+FFFD), with the full Unicode lower-case mapping.
std::filesystem::path folded_canonical_path(const std::filesystem::path& path);

// "DEST_EQUALS_SOURCE" when the destination equals the source or either lies inside the other; the
// link check's text when either path is refused (the source's first). Two comparisons, either of
// which refuses: the resolved path texts, without regard to case; and the folders themselves, by
// identity (device and inode, volume and file id), which tells the same folder reached by a second
// road that no text shows (a folder bound at another place, a file system mounted twice, a share of
// a local disk). For the identities both paths are held from the root down, as far as they open:
// the source's own folder is looked for among the destination's folders (for a destination not
// made yet, among those of its nearest existing folder and above), and the destination's own folder
// among the source's. A path that stops at a folder that does not open is compared as far as it
// goes; below that the text comparison alone answers.
std::expected<void, std::string> refuse_dest_equals_source(const std::filesystem::path& source,
                                                           const std::filesystem::path& destination);

// "PATH_OUTSIDE_SOURCE" unless every path is free of links and lies inside the root (the root itself
// counts as inside). An empty list passes without any check.
std::expected<void, std::string> refuse_paths_outside_root(const std::filesystem::path& root,
                                                           std::span<const std::filesystem::path> paths);

// The safe open of a user's file: links refused on the path, the folder pinned, the file opened
// through it and required to be a plain file without extra data streams.
IoResult<PinnedFile> open_regular_file(const std::filesystem::path& path, platform::OpenMode mode);

// The safe open of an existing file of a folder that is already held, so that the folder's path is
// not walked again: the name rules and the same refusals as open_regular_file (a link or an offline
// file at the name, a special file, extra data streams), with the same messages. The folder's own
// names passed the path guard when it was pinned or entered; folder_path, its path, words the
// refusals. The caller keeps the folder open while it opens files through it.
IoResult<platform::Handle> open_regular_file_at(const platform::Handle& folder,
                                                const std::filesystem::path& folder_path, std::string_view name);
IoResult<platform::Handle> open_regular_file_in(const DirectoryChain& folder, std::string_view name);

// Component-wise comparisons: separators, repeated or trailing, play no part; names compare exactly.
bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);
bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& prefix);

}  // namespace zv::core
