#include "core/path_guard.hpp"

#include "platform/path_text.hpp"
#include "text/failure.hpp"
#include "text/letter_case.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

namespace zv::core {

using platform::FileKind;
using platform::Handle;
using platform::IoErrorKind;
using platform::OpenMode;

// Builds chains; the only code allowed to fill one.
struct ChainBuilder {
    static DirectoryChain empty(std::filesystem::path path) {
        DirectoryChain chain;
        chain.path_ = std::move(path);
        return chain;
    }
    static void append(DirectoryChain& chain, Handle handle) { chain.handles_.push_back(std::move(handle)); }
    static void set_path(DirectoryChain& chain, std::filesystem::path path) { chain.path_ = std::move(path); }
};

DirectoryChain::~DirectoryChain() { close_all(); }

DirectoryChain& DirectoryChain::operator=(DirectoryChain&& other) noexcept {
    if (this != &other) {
        close_all();
        handles_ = std::move(other.handles_);
        path_ = std::move(other.path_);
    }
    return *this;
}

void DirectoryChain::release_folder() noexcept {
    if (handles_.size() < 2) {
        return;
    }
    handles_.back().close();
    handles_.pop_back();
    path_ = path_.parent_path();
}

void DirectoryChain::close_all() noexcept {
    for (Handle& handle : handles_) {
        handle.close();
    }
    handles_.clear();
}

PinnedFile::PinnedFile(DirectoryChain chain, Handle file, std::filesystem::path path) noexcept
    : chain_(std::move(chain)), file_(std::move(file)), path_(std::move(path)) {}

PinnedFile& PinnedFile::operator=(PinnedFile&& other) noexcept {
    if (this != &other) {
        file_.close();
        file_ = std::move(other.file_);
        chain_ = std::move(other.chain_);
        path_ = std::move(other.path_);
    }
    return *this;
}

PinnedFile::~PinnedFile() { file_.close(); }

namespace {

constexpr std::string_view kParentRefused = "Chemin vide ou traversée parent refusée";

IoError invalid_input(std::string message) { return IoError::own(IoErrorKind::invalid_input, std::move(message)); }

IoError permission_denied(std::string message) {
    return IoError::own(IoErrorKind::permission_denied, std::move(message));
}

// ---- Windows name rules -----------------------------------------------------------------------

// The part of a name before its first ".", without trailing spaces, ASCII letters upper-cased.
std::string stem_of(std::string_view name) {
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') {
        stem.pop_back();
    }
    for (char& c : stem) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return stem;
}

bool is_reserved_stem(std::string_view stem) {
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (stem == device) {
            return true;
        }
    }
    if (!stem.starts_with("COM") && !stem.starts_with("LPT")) {
        return false;
    }
    const std::string_view number = stem.substr(3);
    const bool digit = number.size() == 1 && number[0] >= '1' && number[0] <= '9';
    return digit || number == "\u00B9" || number == "\u00B2" || number == "\u00B3";
}

// Characters that Windows forbids in a name, or that would split it into a path there.
bool has_ambiguous_character(std::string_view name) {
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || std::string_view("\"*:<>?|\\").find(c) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

IoResult<void> check_name(const std::string& name) {
    if (!text::is_valid_utf8(name)) {
        return std::unexpected(invalid_input("Nom Windows Unicode invalide"));
    }
    const bool trailing_dot_or_space = name.back() == '.' || name.back() == ' ';
    if (is_reserved_stem(stem_of(name)) || trailing_dot_or_space || has_ambiguous_character(name)) {
        return std::unexpected(invalid_input("Nom Windows ambigu ou réservé refusé : " + name));
    }
    return {};
}

namespace {

// The names of a path, without its root and without "." components or empty ones.
std::vector<std::string> names_of(const std::filesystem::path& path) {
    std::vector<std::string> names;
    for (const auto& element : path.relative_path()) {
        if (!element.empty() && element != ".") {
            names.push_back(platform::path_bytes(element));
        }
    }
    return names;
}

// ---- walking the leading parts of a path ------------------------------------------------------

std::string shown(const std::filesystem::path& path) { return platform::display_path(path); }

// The root of an absolute path: "/" on Linux, the drive or share on Windows.
IoResult<Handle> open_root_folder(const std::filesystem::path& absolute) {
    return platform::nt_open_path(absolute.root_path(), OpenMode::open_folder);
}

enum class PartState { missing, linked, folder, other };

// Looks at one entry of a held folder without following a link at it.
IoResult<PartState> look_at_part(const Handle& folder, const std::string& name) {
    const auto attributes = platform::read_entry_attributes(folder, name);
    if (!attributes) {
        if (attributes.error().kind() == IoErrorKind::not_found) {
            return PartState::missing;
        }
        return std::unexpected(attributes.error());
    }
    if (attributes->is_reparse_point() || attributes->offline) {
        return PartState::linked;
    }
    return attributes->kind == FileKind::directory ? PartState::folder : PartState::other;
}

IoResult<bool> is_plain_folder(const Handle& handle) {
    const auto attributes = ZV_TRY(platform::handle_attributes(handle));
    return attributes.is_plain_folder();
}

IoError folder_refused(const std::filesystem::path& part) {
    return permission_denied(std::string(kFolderRefused) + shown(part));
}

// The path of the first `count` names below the root, formed only for a refusal's text: forming it
// at every level would make each level cost as much as its depth.
std::filesystem::path leading_part(const std::filesystem::path& root, const std::vector<std::string>& names,
                                   std::size_t count) {
    std::string text = platform::path_bytes(root);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            text += platform::native_separator();
        }
        text += names[i];
    }
    return platform::path_of_bytes(text);
}

// Appends a handle to a chain when it is a plain folder; anything else gives false.
IoResult<bool> append_if_plain_folder(DirectoryChain& chain, Handle handle) {
    const auto plain = ZV_TRY(is_plain_folder(handle));
    if (plain) {
        ChainBuilder::append(chain, std::move(handle));
    }
    return plain;
}

// Whether opening a folder of a chain creates it: only where nothing at all stands under its name.
bool creates_part(const Handle& through, const std::string& name, bool create_missing) {
    return create_missing && !platform::read_entry_attributes(through, name);
}

// Opens one more folder of a chain through the last one and requires a plain folder; the folder is
// names[index], refused by the path of the names up to it. Gives whether it was created.
IoResult<bool> extend_chain(DirectoryChain& chain, const std::vector<std::string>& names, std::size_t index,
                            bool create_missing) {
    const Handle& through = chain.folder();
    const bool creates = creates_part(through, names[index], create_missing);
    auto handle = ZV_TRY(
        platform::open_at(through, names[index], creates ? OpenMode::open_or_create_folder : OpenMode::open_folder));
    const auto appended = ZV_TRY(append_if_plain_folder(chain, std::move(handle)));
    if (!appended) {
        return std::unexpected(folder_refused(leading_part(chain.path().root_path(), names, index + 1)));
    }
    return creates;
}

// The folder of a chain at which an output root stands, held by its OutputRoot, and its level in the
// chain (0 is the volume's root); none for an ordinary chain.
struct HeldRoot {
    std::size_t level = 0;
    const Handle* folder = nullptr;
};
using MountRoot = std::optional<HeldRoot>;

// The folder just appended to a chain, at or below an output root: at the root's level it must be
// the very folder that the root holds, and below it it must lie on the root's own mount. One
// mounted or bound there leads out of the tree, perhaps back into what the tool reads, as a
// junction does on Windows, and is refused as a junction before anything is opened or created
// through it.
IoResult<void> require_root_mount(const DirectoryChain& chain, const std::vector<std::string>& names,
                                  MountRoot mount_root) {
    const std::size_t level = chain.size() - 1;
    if (!mount_root || level < mount_root->level) {
        return {};
    }
    if (level == mount_root->level) {
        // A folder that numbers nothing cannot tell, and passes.
        const auto same = ZV_TRY(same_object(*mount_root->folder, chain.folder()));
        return same.value_or(true) ? IoResult<void>{} : std::unexpected(platform::folder_changed());
    }
    const auto same = ZV_TRY(platform::on_same_mount(chain.handles()[mount_root->level], chain.folder()));
    if (!same) {
        return std::unexpected(folder_refused(leading_part(chain.path().root_path(), names, level)));
    }
    return {};
}

// Opens the folders of an absolute path into an empty chain, from the root down. The first failure
// ends the walk and is returned; the chain then holds the folders opened before it.
IoResult<void> open_folders_down(DirectoryChain& chain, const std::filesystem::path& absolute, bool create_missing,
                                 std::vector<std::size_t>* created_levels, MountRoot mount_root = std::nullopt) {
    auto root = ZV_TRY(open_root_folder(absolute));
    ChainBuilder::append(chain, std::move(root));
    ZV_TRY(require_root_mount(chain, {}, mount_root));
    const std::vector<std::string> names = names_of(absolute);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Below an output root only: a root that went away is not made again under its name.
        const bool creates = create_missing && (!mount_root || i + 1 > mount_root->level);
        const auto created = ZV_TRY(extend_chain(chain, names, i, creates));
        ZV_TRY(require_root_mount(chain, names, mount_root));
        if (created && created_levels != nullptr) {
            created_levels->push_back(i + 1);
        }
    }
    return {};
}

IoResult<DirectoryChain> open_checked_chain(const std::filesystem::path& absolute, bool create_missing,
                                            std::vector<std::size_t>* created_levels = nullptr) {
    DirectoryChain chain = ChainBuilder::empty(absolute);
    ZV_TRY(open_folders_down(chain, absolute, create_missing, created_levels));
    return chain;
}

}  // namespace

std::string lower_case(const std::string& text) { return text::lower_case(text); }

IoResult<std::optional<bool>> same_object(const Handle& one, const Handle& other) {
    const auto first = ZV_TRY(platform::handle_attributes(one));
    const auto second = ZV_TRY(platform::handle_attributes(other));
    if (!first.identity.is_known()) {
        return std::nullopt;
    }
    return first.identity == second.identity;
}

// ---- public operations ------------------------------------------------------------------------

bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.has_root_directory() == b.has_root_directory() && names_of(a) == names_of(b);
}

bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& prefix) {
    if (path.has_root_directory() != prefix.has_root_directory()) {
        return false;
    }
    const auto names = names_of(path);
    const auto leading = names_of(prefix);
    return leading.size() <= names.size() && std::equal(leading.begin(), leading.end(), names.begin());
}

IoResult<std::filesystem::path> check_path_syntax(const std::filesystem::path& path) {
    if (path.empty()) {
        return std::unexpected(invalid_input(std::string(kParentRefused)));
    }
    for (const auto& element : path) {
        if (element == "..") {
            return std::unexpected(invalid_input(std::string(kParentRefused)));
        }
    }
    for (const std::string& name : names_of(path)) {
        ZV_TRY(check_name(name));
    }
    return platform::make_absolute(path);
}

IoResult<void> refuse_linked_path(const std::filesystem::path& path) {
    const auto absolute = ZV_TRY(check_path_syntax(path));
    auto folder = ZV_TRY(open_root_folder(absolute));
    const std::vector<std::string> names = names_of(absolute);
    const auto linked = [&](std::size_t index) {
        return std::unexpected(permission_denied("Lien, jonction ou fichier hors ligne refusé : " +
                                                 shown(leading_part(absolute.root_path(), names, index + 1))));
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto state = ZV_TRY(look_at_part(folder, names[i]));
        switch (state) {
            case PartState::missing:
            case PartState::other: return {};  // nothing lies below a missing entry or a file
            case PartState::linked: return linked(i);
            case PartState::folder: break;
        }
        auto next = ZV_TRY(platform::open_at(folder, names[i], OpenMode::open_folder));
        if (const auto attributes = platform::handle_attributes(next); attributes && attributes->is_reparse_point()) {
            return linked(i);  // swapped for a link since the look
        }
        folder = std::move(next);
    }
    return {};
}

IoResult<DirectoryChain> open_directory_chain(const std::filesystem::path& path) {
    const auto absolute = ZV_TRY(check_path_syntax(path));
    return open_checked_chain(absolute, false);
}

IoResult<OutputRoot> OutputRoot::pin_root(const std::filesystem::path& root, bool create_missing,
                                          std::vector<std::size_t>* created_levels) {
    const auto absolute = ZV_TRY(check_path_syntax(root));
    auto chain = ZV_TRY(open_checked_chain(absolute, create_missing, created_levels));
    return OutputRoot(std::move(chain));
}

IoResult<OutputRoot> OutputRoot::pin(const std::filesystem::path& root, bool create_missing) {
    return pin_root(root, create_missing, nullptr);
}

IoResult<OutputRoot> OutputRoot::pin_creating(const std::filesystem::path& root,
                                              std::vector<std::size_t>& created_levels) {
    return pin_root(root, true, &created_levels);
}

IoResult<DirectoryChain> OutputRoot::open_below(const std::filesystem::path& folder, bool create_missing,
                                                std::vector<std::size_t>* created_levels) const {
    const auto absolute = ZV_TRY(check_path_syntax(folder));
    if (!path_starts_with(absolute, path())) {
        return std::unexpected(folder_refused(absolute));
    }
    DirectoryChain chain = ChainBuilder::empty(absolute);
    const HeldRoot held{chain_.size() - 1, &chain_.folder()};
    ZV_TRY(open_folders_down(chain, absolute, create_missing, created_levels, held));
    return chain;
}

IoResult<DirectoryChain> OutputRoot::open_folder(const std::filesystem::path& folder, bool create_missing) const {
    return open_below(folder, create_missing, nullptr);
}

IoResult<DirectoryChain> OutputRoot::open_folder_creating(const std::filesystem::path& folder,
                                                          std::vector<std::size_t>& created_levels) const {
    return open_below(folder, true, &created_levels);
}

namespace {

// An entry about to be opened or created: its absolute path, its name, and the checked chain of
// the folder that holds it.
struct EntryParent {
    std::filesystem::path absolute;
    std::string name;
    DirectoryChain chain;
};

// Refuses a link on the entry's path and pins the folder above it, which must exist; an entry
// without a parent fails with "Parent absent".
IoResult<EntryParent> open_parent_of_entry(const std::filesystem::path& path) {
    ZV_TRY(refuse_linked_path(path));
    const auto absolute = ZV_TRY(platform::make_absolute(path));
    const auto names = names_of(absolute);
    if (names.empty()) {
        return std::unexpected(IoError::own(IoErrorKind::other, "Parent absent"));
    }
    auto chain = ZV_TRY(open_checked_chain(absolute.parent_path(), false));
    return EntryParent{absolute, names.back(), std::move(chain)};
}

}  // namespace

IoResult<DirectoryChain> create_pinned_directory(const std::filesystem::path& path) {
    auto parent = ZV_TRY(open_parent_of_entry(path));
    auto created = ZV_TRY(platform::open_at(parent.chain.folder(), parent.name, OpenMode::create_folder));
    const auto appended = ZV_TRY(append_if_plain_folder(parent.chain, std::move(created)));
    if (!appended) {
        return std::unexpected(folder_refused(parent.absolute));
    }
    ChainBuilder::set_path(parent.chain, parent.absolute);
    return std::move(parent.chain);
}

namespace {

// A look that found nothing where it looked: the name, or a folder on the way, is missing, or a
// file stands where a folder was expected.
bool finds_nothing(const IoError& error) {
    return error.kind() == IoErrorKind::not_found || error.kind() == IoErrorKind::not_a_directory;
}

// How an entry of a held folder is looked at: as itself, or a link at it followed.
using EntryLook = IoResult<platform::HandleAttributes> (*)(const Handle& folder, std::string_view name);

IoResult<platform::HandleAttributes> attributes_at(const std::filesystem::path& path, EntryLook look) {
    const auto absolute = ZV_TRY(check_path_syntax(path));
    const auto names = names_of(absolute);
    if (names.empty()) {
        const auto root = ZV_TRY(open_root_folder(absolute));
        return platform::handle_attributes(root);
    }
    const auto folder = ZV_TRY(open_checked_chain(absolute.parent_path(), false));
    return look(folder.folder(), names.back());
}

std::uint64_t size_if_file(const IoResult<platform::HandleAttributes>& attributes) {
    return attributes && attributes->kind == FileKind::regular ? attributes->size : 0;
}

}  // namespace

IoResult<std::optional<platform::HandleAttributes>> look_at_entry(const std::filesystem::path& path, LinkAtEnd link) {
    auto attributes = attributes_at(
        path, link == LinkAtEnd::followed ? platform::read_followed_entry_attributes : platform::read_entry_attributes);
    if (!attributes) {
        if (finds_nothing(attributes.error())) {
            return std::nullopt;
        }
        return std::unexpected(std::move(attributes.error()));
    }
    return *attributes;
}

IoResult<void> OutputRoot::refuse_mount_below(const std::filesystem::path& folder) const {
    auto walked = open_below(folder, false, nullptr);
    if (!walked && !finds_nothing(walked.error())) {
        return std::unexpected(std::move(walked.error()));
    }
    return {};
}

bool something_stands_at(const std::filesystem::path& path) {
    const auto look = look_at_entry(path);
    return look && look->has_value();
}

std::uint64_t file_size_or_zero(const std::filesystem::path& path) {
    return size_if_file(attributes_at(path, platform::read_followed_entry_attributes));
}

std::uint64_t entry_size_or_zero(const Handle& folder, std::string_view name) {
    return size_if_file(platform::read_followed_entry_attributes(folder, name));
}

std::filesystem::path canonicalize_lenient(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> set_aside;
    std::filesystem::path ancestor = path;
    while (true) {
        if (auto resolved = platform::resolved_path(ancestor)) {
            for (auto name = set_aside.rbegin(); name != set_aside.rend(); ++name) {
                *resolved /= *name;
            }
            return *resolved;
        }
        std::filesystem::path parent = ancestor.parent_path();
        if (parent.empty() && ancestor.is_relative() && ancestor != ".") {
            parent = ".";  // a relative path lies in the current folder
        }
        if (parent.empty() || parent == ancestor) {
            return path;
        }
        if (const auto name = ancestor.filename(); !name.empty() && name != ".") {
            set_aside.push_back(name);
        }
        ancestor = std::move(parent);
    }
}

std::filesystem::path folded_canonical_path(const std::filesystem::path& path) {
    return platform::path_of_bytes(lower_case(platform::display_path(canonicalize_lenient(path))));
}

namespace {

// The folders of a path that open, held from the root down: all of them, or those above the first
// one that does not open (missing, not yet made, or unreadable).
struct HeldRoad {
    DirectoryChain chain;
    bool whole = false;  // the path's own folder is the last one held
};

std::optional<HeldRoad> hold_road_to(const std::filesystem::path& path) {
    const auto absolute = check_path_syntax(path);
    if (!absolute) {
        return std::nullopt;
    }
    HeldRoad road{ChainBuilder::empty(*absolute), false};
    road.whole = open_folders_down(road.chain, *absolute, false, nullptr).has_value();
    if (road.chain.size() == 0) {
        return std::nullopt;
    }
    return road;
}

// Nothing when the folder cannot tell: an unknown identity would make every folder of its file
// system the same one.
std::optional<platform::FileIdentity> identity_of(const Handle& folder) {
    const auto attributes = platform::handle_attributes(folder);
    if (!attributes || !attributes->identity.is_known()) {
        return std::nullopt;
    }
    return attributes->identity;
}

// Whether `outer`'s own folder is, by identity, one of the folders held on the road to `inner`:
// `inner` then is that folder or lies inside it, whatever road each path takes to it.
bool lies_within(const HeldRoad& inner, const HeldRoad& outer) {
    if (!outer.whole) {
        return false;
    }
    const auto folder = identity_of(outer.chain.folder());
    return folder &&
           std::ranges::any_of(inner.chain.handles(), [&](const Handle& held) { return identity_of(held) == folder; });
}

// The same question asked of the folders themselves: a second mount of a file system, or a folder
// bound at another place, reaches a folder by a path that no text comparison relates to the first.
// Both roads stay held while they are compared, since some file systems number a folder only while
// it is in use. A road that stops early is compared as far as it goes, every folder on it lying
// above its path. Below a missing folder nothing exists yet that could be the other one; below one
// that does not open for another reason (no right to pass, a failing disk) nothing can be written
// either, since every tool pins its destination from the root before it writes and meets the same
// failure there. Such a road is therefore not refused for what cannot be compared: the text
// comparison alone answers for its unopened part, as it always did.
bool overlap_by_identity(const std::filesystem::path& source, const std::filesystem::path& destination) {
    const auto source_road = hold_road_to(source);
    const auto destination_road = hold_road_to(destination);
    return source_road && destination_road &&
           (lies_within(*destination_road, *source_road) || lies_within(*source_road, *destination_road));
}

}  // namespace

std::expected<void, std::string> refuse_dest_equals_source(const std::filesystem::path& source,
                                                           const std::filesystem::path& destination) {
    for (const auto* path : {&source, &destination}) {
        ZV_TRY(refuse_linked_path(*path));
    }
    const auto folded_source = folded_canonical_path(source);
    const auto folded_destination = folded_canonical_path(destination);
    if (path_starts_with(folded_destination, folded_source) || path_starts_with(folded_source, folded_destination) ||
        overlap_by_identity(source, destination)) {
        return std::unexpected(std::string("DEST_EQUALS_SOURCE"));
    }
    return {};
}

std::expected<void, std::string> refuse_paths_outside_root(const std::filesystem::path& root,
                                                           std::span<const std::filesystem::path> paths) {
    if (paths.empty()) {
        return {};
    }
    const auto canonical_root = canonicalize_lenient(root);
    for (const auto& path : paths) {
        const bool inside = refuse_linked_path(root).has_value() && refuse_linked_path(path).has_value() &&
                            path_starts_with(canonicalize_lenient(path), canonical_root);
        if (!inside) {
            return std::unexpected(std::string("PATH_OUTSIDE_SOURCE"));
        }
    }
    return {};
}

namespace {

// What the safe open requires of the file it opened: plain data, without extra data streams.
IoResult<void> require_plain_file(const Handle& file) {
    const auto attributes = ZV_TRY(platform::handle_attributes(file));
    if (!attributes.is_plain_file()) {
        return std::unexpected(platform::special_file_refused());
    }
    return platform::check_alternate_streams(file);
}

// The name rules of check_path_syntax for the one name of an entry inside an already checked folder.
IoResult<void> check_entry_name(std::string_view name) {
    if (name.empty() || name == "..") {
        return std::unexpected(invalid_input(std::string(kParentRefused)));
    }
    return check_name(std::string(name));
}

}  // namespace

IoResult<PinnedFile> open_regular_file(const std::filesystem::path& path, OpenMode mode) {
    auto parent = ZV_TRY(open_parent_of_entry(path));
    auto file = ZV_TRY(platform::open_at(parent.chain.folder(), parent.name, mode));
    ZV_TRY(require_plain_file(file));
    return PinnedFile(std::move(parent.chain), std::move(file), parent.absolute);
}

IoResult<Handle> open_regular_file_at(const Handle& folder, const std::filesystem::path& folder_path,
                                      std::string_view name) {
    ZV_TRY(check_entry_name(name));
    const auto entry = platform::read_entry_attributes(folder, name);
    if (entry && (entry->is_reparse_point() || entry->offline)) {
        // Worded by the walk from the root, as the safe open words it.
        ZV_TRY(refuse_linked_path(folder_path / name));
    }
    auto file = ZV_TRY(platform::open_at(folder, name, OpenMode::read_existing_file));
    ZV_TRY(require_plain_file(file));
    return file;
}

IoResult<Handle> open_regular_file_in(const DirectoryChain& folder, std::string_view name) {
    return open_regular_file_at(folder.folder(), folder.path(), name);
}

}  // namespace zv::core
