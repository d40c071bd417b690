#include "core/backup.hpp"

#include "core/checksum.hpp"
#include "core/folder_walk.hpp"
#include "core/path_guard.hpp"
#include "core/safe_copy.hpp"
#include "platform/native_fs.hpp"
#include "platform/path_text.hpp"
#include "runtime/at_once.hpp"
#include "text/failure.hpp"

#include <algorithm>
#include <exception>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace zv::core {

using platform::Handle;
using platform::IoError;
using platform::IoErrorKind;
using platform::IoResult;

namespace {

using Refusal = std::expected<void, std::string>;

constexpr std::string_view kPrecheckImpossible = "Précontrôle impossible : ";
constexpr std::string_view kStorageUnavailable = "Stockage indisponible : ";
constexpr std::string_view kTotalTooLarge = "Volume total trop important";

std::string text_of(const IoError& error) { return platform::error_text(error); }

std::unexpected<std::string> refused(std::string_view text) { return std::unexpected(std::string(text)); }

// ---- argument checks ------------------------------------------------------------------------

Refusal check_destination_list(std::span<const std::filesystem::path> destinations) {
    const bool usable = (destinations.size() == 1 || destinations.size() == 2) &&
                        std::ranges::none_of(destinations, [](const auto& path) { return path.empty(); });
    if (!usable) {
        return refused(kBackupDestinationCount);
    }
    return {};
}

// Two destinations that overlap would copy the card into itself at one of them; one that the path
// guard refuses cannot be shown not to overlap, so it is refused the same way.
Refusal refuse_overlap_with_earlier(std::span<const std::filesystem::path> destinations, std::size_t index) {
    for (std::size_t earlier = 0; earlier < index; ++earlier) {
        if (!refuse_dest_equals_source(destinations[earlier], destinations[index])) {
            return refused(kBackupDestinationsOverlap);
        }
    }
    return {};
}

Refusal check_destinations_before_creation(const std::filesystem::path& source,
                                           std::span<const std::filesystem::path> destinations) {
    for (std::size_t i = 0; i < destinations.size(); ++i) {
        ZV_TRY(refuse_overlap_with_earlier(destinations, i));
        ZV_TRY(check_backup_destination(source, destinations[i]));
    }
    return {};
}

// Once the missing folders exist, the paths resolve through real folders: every rule is checked
// again on what now stands on the disk.
Refusal check_destinations_after_creation(const std::filesystem::path& source,
                                          std::span<const std::filesystem::path> destinations) {
    for (std::size_t i = 0; i < destinations.size(); ++i) {
        ZV_TRY(check_backup_destination(source, destinations[i]));
        ZV_TRY(refuse_overlap_with_earlier(destinations, i));
    }
    return {};
}

// ---- the source -------------------------------------------------------------------------------

// The file's path below the root; the inventory forms every file from the root as given.
std::optional<std::filesystem::path> relative_to(const std::filesystem::path& root, const std::filesystem::path& file) {
    auto part = file.begin();
    for (const auto& root_part : root) {
        if (root_part.empty()) {
            continue;  // a trailing separator
        }
        if (part == file.end() || *part != root_part) {
            return std::nullopt;
        }
        ++part;
    }
    std::filesystem::path relative;
    for (; part != file.end(); ++part) {
        relative /= *part;
    }
    if (relative.empty()) {
        return std::nullopt;
    }
    return relative;
}

std::expected<std::vector<std::filesystem::path>, std::string> relative_paths_of(
    const std::filesystem::path& source, const std::vector<std::filesystem::path>& files) {
    std::vector<std::filesystem::path> relative;
    relative.reserve(files.size());
    for (const auto& file : files) {
        auto below = relative_to(source, file);
        if (!below) {
            return std::unexpected("Fichier hors de la source : " + platform::display_path(file));
        }
        relative.push_back(std::move(*below));
    }
    return relative;
}

// ---- folders held while working ---------------------------------------------------------------

// Files come folder by folder in the inventory's order, though the files of a folder may be split by
// those of its sub-folders: a few recently used folders are kept pinned, so that each folder's path
// is walked and checked once for all its files instead of once per file. Few, because a pinned
// folder holds two descriptors for each folder of its path.
constexpr std::size_t kHeldFolders = 4;

std::filesystem::path folder_below(const std::filesystem::path& root, const std::filesystem::path& relative_folder) {
    return relative_folder.empty() ? root : root / relative_folder;
}

// A folder that cannot be pinned is refused in the words of the path guard's link check when that
// check refuses the path too, as the safe open does.
IoError pin_refusal(const std::filesystem::path& path, const IoError& pin_error) {
    if (auto unlinked = refuse_linked_path(path); !unlinked) {
        return unlinked.error();
    }
    return pin_error;
}

std::mutex& folder_flush_mutex() {
    static std::mutex mutex;
    return mutex;
}

FolderFlush& folder_flush_slot() {
    static FolderFlush flush;  // empty: the native flush
    return flush;
}

FolderFlush current_folder_flush() {
    const std::lock_guard lock(folder_flush_mutex());
    if (folder_flush_slot()) {
        return folder_flush_slot();
    }
    return [](const Handle& folder, const std::filesystem::path&) { return platform::flush_handle(folder); };
}

// The path of the folder at `level` of a chain (0 is the root), cut from the chain's own path.
std::filesystem::path chain_level_path(const DirectoryChain& chain, std::size_t level) {
    std::filesystem::path leading = chain.path().root_path();
    std::size_t found = 0;
    for (const auto& name : chain.path().relative_path()) {
        if (found == level) {
            return leading;
        }
        leading /= name;
        ++found;
    }
    return chain.path();
}

// Adds to `created_in` each folder of a chain in which a folder was created (the created ones given
// by their levels): until those are flushed, a crash may take the new folders away, with the files
// in them.
void note_created_in(const DirectoryChain& pinned, std::span<const std::size_t> created_levels,
                     std::vector<std::filesystem::path>& created_in) {
    for (const std::size_t level : created_levels) {
        auto parent = chain_level_path(pinned, level - 1);
        const bool known = std::ranges::any_of(created_in, [&](const std::filesystem::path& known_folder) {
            return known_folder.native() == parent.native();
        });
        if (!known) {
            created_in.push_back(std::move(parent));
        }
    }
}

// Pins a destination, creating its missing folders in one pass from the root, each noted in
// `created_in`.
IoResult<OutputRoot> pin_destination(const std::filesystem::path& destination,
                                     std::vector<std::filesystem::path>& created_in) {
    std::vector<std::size_t> created_levels;
    auto pinned = ZV_TRY(OutputRoot::pin_creating(destination, created_levels));
    note_created_in(pinned.chain(), created_levels, created_in);
    return pinned;
}

// Pins a folder of a destination in the same way. Below the destination's own folder every folder
// must lie on its mount: one bound or mounted inside the destination may lead back onto the card,
// which is only ever read.
IoResult<DirectoryChain> pin_creating(const IoResult<OutputRoot>& destination, const std::filesystem::path& folder,
                                      std::vector<std::filesystem::path>& created_in) {
    if (!destination) {
        return std::unexpected(destination.error());
    }
    std::vector<std::size_t> created_levels;
    auto pinned = ZV_TRY(destination->open_folder_creating(folder, created_levels));
    note_created_in(pinned, created_levels, created_in);
    return pinned;
}

// The handle of a chain's folder or of one of the folders above it, found without opening anything;
// nothing for a folder off the chain's path.
const Handle* held_on_chain(const DirectoryChain& chain, const std::filesystem::path& folder) {
    // Compared in the system's own spelling, where a folder path may mix both separators.
    constexpr char separator = platform::native_separator();
    const std::string held = platform::path_bytes(std::filesystem::path(chain.path()).make_preferred());
    const std::string wanted = platform::path_bytes(std::filesystem::path(folder).make_preferred());
    const std::string root = platform::path_bytes(std::filesystem::path(folder.root_path()).make_preferred());
    if (wanted == root) {
        return &chain.handles().front();
    }
    const bool on_path = held.starts_with(wanted) && (held.size() == wanted.size() || held[wanted.size()] == separator);
    if (!on_path) {
        return nullptr;
    }
    const auto level = static_cast<std::size_t>(std::ranges::count(wanted.substr(root.size()), separator)) + 1;
    return level < chain.size() ? &chain.handles()[level] : nullptr;
}

// The card's folders, reached by the walk's cursor: files come in the inventory's order, so the
// cursor moves from each file's folder to the next one's through the folders they share, each
// folder opened through its parent, and a deep card costs as many opens as it has folders.
class SourceFolders {
public:
    explicit SourceFolders(const std::filesystem::path& root) : root_(root), cursor_(FolderCursor::open(root)) {}

    // The held folder of a file, by the file's path below the root: the cursor is moved there, and
    // the folder stays held until another folder is asked for.
    IoResult<const Handle*> folder_of(const std::filesystem::path& relative_file) {
        if (!cursor_) {
            return std::unexpected(cursor_.error());
        }
        ZV_TRY(cursor_->move_to(relative_file.parent_path()));
        return &cursor_->folder();
    }

    // A file of the card, opened through its held folder by the safe open.
    IoResult<Handle> open(const std::filesystem::path& relative_file) {
        const auto folder = folder_of(relative_file);
        if (!folder) {
            return std::unexpected(pin_refusal(root_ / relative_file, folder.error()));
        }
        return open_regular_file_at(**folder, cursor_->path(), platform::path_bytes(relative_file.filename()));
    }

    // The size of a file of the card read through its held folder, a link at its name followed, so
    // that a file the safe open refuses is measured at any depth; 0 when it cannot be read.
    std::uint64_t size_or_zero(const std::filesystem::path& relative_file) {
        const auto folder = folder_of(relative_file);
        return folder ? entry_size_or_zero(**folder, platform::path_bytes(relative_file.filename())) : 0;
    }

private:
    const std::filesystem::path& root_;
    IoResult<FolderCursor> cursor_;
};

// ---- storage checks ---------------------------------------------------------------------------

// What stands at one file's target in a destination, before anything is copied.
struct TargetLook {
    bool present = false;                // something already stands there: it will be compared
    std::optional<std::string> refusal;  // a link on the way or at the name: that file is refused
};

// Looks at the targets of one destination folder by folder: each folder is pinned and listed once
// for all its files, instead of walking every file's path from the root.
class TargetSurvey {
public:
    explicit TargetSurvey(std::filesystem::path root) : root_(std::move(root)) {}

    // An error is a reason for which the destination cannot be measured at all.
    std::expected<TargetLook, std::string> look(const std::filesystem::path& relative) {
        const auto folder = ZV_TRY(folder_look(relative.parent_path()));
        if (folder->refusal) {
            return TargetLook{false, folder->refusal};
        }
        const auto entry = folder->entries.find(platform::path_bytes(relative.filename()));
        if (entry == folder->entries.end()) {
            return TargetLook{};
        }
        if (entry->second) {
            if (auto unlinked = refuse_linked_path(root_ / relative); !unlinked) {
                return TargetLook{false, text_of(unlinked.error())};
            }
        }
        return TargetLook{true, std::nullopt};
    }

private:
    struct FolderLook {
        std::optional<std::string> refusal;             // for every file below it
        std::unordered_map<std::string, bool> entries;  // name → a link or a placeholder
    };

    std::expected<const FolderLook*, std::string> folder_look(const std::filesystem::path& relative) {
        if (const auto found = folders_.find(relative); found != folders_.end()) {
            return &found->second;
        }
        auto look = ZV_TRY(survey_folder(folder_below(root_, relative)));
        return &folders_.emplace(relative, std::move(look)).first->second;
    }

    // A folder that is missing (or a file in its place) holds nothing yet: its files are counted and
    // meet the problem when they are copied.
    static std::expected<FolderLook, std::string> survey_folder(const std::filesystem::path& path) {
        FolderLook look;
        const auto pinned = open_directory_chain(path);
        if (!pinned) {
            const IoErrorKind kind = pinned.error().kind();
            if (kind == IoErrorKind::not_found || kind == IoErrorKind::not_a_directory) {
                return look;
            }
            if (auto unlinked = refuse_linked_path(path); !unlinked) {
                look.refusal = text_of(unlinked.error());
                return look;
            }
            return std::unexpected(text_of(pinned.error()));
        }
        const auto entries = ZV_TRY(platform::list_directory_entries(pinned->folder()));
        for (const auto& entry : entries) {
            look.entries.emplace(entry.name, entry.reparse_point || entry.offline);
        }
        return look;
    }

    std::filesystem::path root_;
    std::map<std::filesystem::path, FolderLook> folders_;
};

struct BackupPlan {
    std::filesystem::path source;
    std::span<const std::filesystem::path> destinations;
    std::vector<std::filesystem::path> relative;
    std::vector<PrecheckEntry> precheck;
    std::vector<StorageCheck> checks;
    std::vector<std::vector<std::optional<std::string>>> refused_targets;  // per destination, per file
};

// The verdict on one destination, and the files whose target there is refused.
struct DestinationVerdict {
    StorageCheck check;
    std::vector<std::optional<std::string>> refused_targets;
};

// The bytes that a destination will receive: the files not yet there whose size is known. The
// error is the reason the destination cannot be measured.
std::expected<DestinationVerdict, std::string> survey_destination(const std::filesystem::path& destination,
                                                                  const BackupPlan& plan, std::uint64_t& total,
                                                                  std::uint64_t& largest) {
    DestinationVerdict verdict{{}, std::vector<std::optional<std::string>>(plan.relative.size())};
    TargetSurvey survey(destination);
    for (std::size_t i = 0; i < plan.relative.size(); ++i) {
        if (!plan.precheck[i]) {
            continue;  // never copied: nothing to measure
        }
        auto look = ZV_TRY(survey.look(plan.relative[i]));
        if (look.refusal) {
            verdict.refused_targets[i] = std::move(look.refusal);
            continue;
        }
        if (look.present) {
            continue;
        }
        if (*plan.precheck[i] > std::numeric_limits<std::uint64_t>::max() - total) {
            return std::unexpected(std::string(kTotalTooLarge));
        }
        total += *plan.precheck[i];
        largest = std::max(largest, *plan.precheck[i]);
    }
    return verdict;
}

DestinationVerdict check_one_destination(const std::filesystem::path& destination, const IoResult<OutputRoot>& pinned,
                                         const BackupPlan& plan) {
    const auto blocked = [&](std::string message) {
        return DestinationVerdict{blocked_storage_check(destination, std::move(message)),
                                  std::vector<std::optional<std::string>>(plan.relative.size())};
    };
    if (!pinned) {
        return blocked(std::string(kPrecheckImpossible) + text_of(pinned.error()));
    }
    std::uint64_t total = 0;
    std::uint64_t largest = 0;
    auto verdict = survey_destination(destination, plan, total, largest);
    if (!verdict) {
        return blocked(std::string(kPrecheckImpossible) + verdict.error());
    }
    // Measured through the destination's own held folder: its path may be longer than the system
    // resolves as one text.
    const auto facts = read_destination_volume(pinned->chain());
    if (!facts) {
        return blocked(std::string(kStorageUnavailable) + facts.error());
    }
    verdict->check = check_destination_storage(destination, *facts, total, largest);
    return std::move(*verdict);
}

// ---- copying ----------------------------------------------------------------------------------

PairOutcome failure(std::string text) { return {kBackupCopyFailed, std::move(text)}; }

// A verified outcome taken back because the flush that was to make it durable failed.
struct Withdrawn {
    std::size_t file_index = 0;
    PairOutcome outcome;
};

// Where one file goes in one destination: its folder, pinned, and whether its name is taken.
struct PlaceInDestination {
    const DirectoryChain& folder;
    std::string name;
    bool occupied = false;
};

// Something is there already: it is only read, never replaced. The card's own file, reached there
// by a second name (a hard link, or a road onto the card that the folders' checks missed), is no
// copy: it would be counted safe while the card holds the only one.
PairOutcome compare_existing(const Handle& source, const Sha256Digest& source_digest, const PlaceInDestination& place) {
    const auto target = open_regular_file_in(place.folder, place.name);
    if (!target) {
        return failure(text_of(target.error()));
    }
    const auto itself = same_object(source, *target);
    if (!itself) {
        return failure(text_of(itself.error()));
    }
    // Files whose identity is unknown are taken for distinct ones.
    if (itself->value_or(false)) {
        return failure(std::string(kTargetIsSource) +
                       platform::display_path(place.folder.path() / platform::path_of_bytes(place.name)));
    }
    const auto target_digest = hash_handle(*target);
    if (!target_digest) {
        return failure(text_of(target_digest.error()));
    }
    if (auto streams = platform::check_alternate_streams(*target); !streams) {
        return failure(text_of(streams.error()));
    }
    return {source_digest == *target_digest ? kBackupAlreadyPresent : kBackupExistsDiffers, std::nullopt};
}

// The folders of one destination, pinned once for their files, and the flushes owed to them.
//
// What "verified" guarantees, and when. Each copy's content is flushed to the device (syncfs or
// fsync) and read back from the device, not from memory, before the copy gets its final name by a
// rename that replaces nothing; so a name that survives a crash always holds the whole verified
// content. The rename itself becomes durable only when its folder is flushed. That flush is shared
// by the copies published in the folder since its previous flush, and is made when the folder
// leaves the held folders, and for the folders still held by make_durable() at the end of the run;
// the folders in which folders were created on the way (the destination's own parent included)
// are flushed with it. A verified outcome is therefore provisional until then: the outcomes whose
// flush failed come back as copy failures (take_withdrawn(), make_durable()), and the run reports
// nothing before. A file is never reported verified before both its content and its entry are
// durable. A crash can lose only names published since their folder's
// last flush, never content under a surviving name, and the next run copies those files again.
class DestinationCopier {
public:
    // The destination stays pinned by its holder for as long as the copier lives.
    DestinationCopier(std::filesystem::path root, const IoResult<OutputRoot>& destination,
                      std::vector<std::filesystem::path> created_in)
        : root_(std::move(root)),
          destination_(&destination),
          created_in_(std::move(created_in)),
          flush_(current_folder_flush()) {}
    DestinationCopier(DestinationCopier&&) noexcept = default;
    DestinationCopier& operator=(DestinationCopier&&) = delete;
    DestinationCopier(const DestinationCopier&) = delete;
    DestinationCopier& operator=(const DestinationCopier&) = delete;
    ~DestinationCopier() = default;

    // The file's folder, pinned once for all its files (and rid of the temporary files that a
    // killed run left there), and whether its name is taken. The folder stays held, at the same
    // address, until kHeldFolders other folders were asked for.
    std::expected<PlaceInDestination, PairOutcome> place_of(const std::filesystem::path& relative) {
        const auto target = root_ / relative;
        if (auto named = check_path_syntax(target); !named) {
            return std::unexpected(failure(text_of(named.error())));
        }
        Held& held = held_folder(relative.parent_path());
        if (!held.chain) {
            return std::unexpected(failure(text_of(pin_refusal(target, held.chain.error()))));
        }
        std::string name = platform::path_bytes(relative.filename());
        const auto existing = platform::read_entry_attributes(held.chain->folder(), name);
        if (!existing && existing.error().kind() != IoErrorKind::not_found) {
            return std::unexpected(failure(text_of(existing.error())));
        }
        return PlaceInDestination{*held.chain, std::move(name), existing.has_value()};
    }

    // A copy was given its name in the file's folder; its outcome waits for the folder's flush.
    void published(const std::filesystem::path& relative, std::size_t file_index) {
        held_folder(relative.parent_path()).unflushed.push_back(file_index);
    }

    // Makes every flush still owed; gives the verified outcomes that did not become durable.
    std::vector<Withdrawn> make_durable() {
        for (Held& held : held_) {
            make_durable(held);
        }
        return take_withdrawn();
    }

    // The verified outcomes withdrawn so far, by the flushes made when folders left the held ones.
    std::vector<Withdrawn> take_withdrawn() { return std::exchange(withdrawn_, {}); }

private:
    struct Held {
        std::filesystem::path relative;
        IoResult<DirectoryChain> chain;
        std::vector<std::size_t> unflushed;  // files published here since the last flush
    };

    Held& held_folder(const std::filesystem::path& relative) {
        const auto found = std::ranges::find(held_, relative, &Held::relative);
        if (found != held_.end()) {
            held_.splice(held_.begin(), held_, found);
            return held_.front();
        }
        if (held_.size() == kHeldFolders) {
            make_durable(held_.back());
            held_.pop_back();
        }
        held_.push_front(Held{relative, pin_creating(*destination_, folder_below(root_, relative), created_in_), {}});
        if (held_.front().chain) {
            remove_stale_temp_siblings(*held_.front().chain);
        }
        return held_.front();
    }

    // A folder on the path of one of the held folders, found through its chain without opening it.
    const Handle* held_handle_of(const std::filesystem::path& folder) const {
        for (const Held& held : held_) {
            if (const Handle* handle = held.chain ? held_on_chain(*held.chain, folder) : nullptr) {
                return handle;
            }
        }
        return nullptr;
    }

    // The folders in which folders were created are flushed through the held folders' chains when
    // they lie on their paths, as they do unless the branch was left since: a deep tree is not
    // walked again from the root for each of them.
    IoResult<void> flush_created_in() {
        while (!created_in_.empty()) {
            const std::filesystem::path& folder = created_in_.back();
            if (const Handle* on_chain = held_handle_of(folder)) {
                ZV_TRY(flush_(*on_chain, folder));
                created_in_.pop_back();
                continue;
            }
            const auto pinned = ZV_TRY(open_directory_chain(folder));
            ZV_TRY(flush_(pinned.folder(), folder));
            created_in_.pop_back();
        }
        return {};
    }

    void make_durable(Held& held) {
        if (held.unflushed.empty()) {
            return;
        }
        auto durable = flush_created_in();
        if (durable) {
            durable = flush_(held.chain->folder(), folder_below(root_, held.relative));
        }
        if (!durable) {
            for (const std::size_t file_index : held.unflushed) {
                withdrawn_.push_back({file_index, failure(text_of(durable.error()))});
            }
        }
        held.unflushed.clear();
    }

    std::filesystem::path root_;
    const IoResult<OutputRoot>* destination_;
    std::vector<std::filesystem::path> created_in_;  // folders whose new entries are not flushed yet
    FolderFlush flush_;
    std::list<Held> held_;  // the most recently used first
    std::vector<Withdrawn> withdrawn_;
};

// The first rule that refuses the pair before anything is written at the destination.
std::optional<PairOutcome> refusal_before_copy(const BackupPlan& plan, std::size_t index, std::size_t destination,
                                               std::uint64_t size_now) {
    const PrecheckEntry& precheck = plan.precheck[index];
    if (!precheck) {
        return failure("Source illisible au précontrôle : " + precheck.error());
    }
    if (size_now != *precheck) {
        return failure(std::string(kSourceSizeChanged));
    }
    if (const StorageCheck& check = plan.checks[destination]; check.status == kStorageBlocked) {
        return failure(check.message);
    }
    if (const auto& refused = plan.refused_targets[destination][index]) {
        return failure(*refused);
    }
    return std::nullopt;
}

// Files are handled in groups that share the costly steps: every copy of a group is written, then
// all of them are flushed at once, then read back and published (each destination on its own
// thread). A group holds files of one folder only, so that the folders it uses
// stay pinned until it ends; a file too large to share anything makes a group of its own.
constexpr std::size_t kGroupFiles = 128;
constexpr std::uint64_t kGroupBytes = 16ULL << 20;

// One file of a group, from its reading to its outcomes at every destination.
struct FileInFlight {
    std::size_t index = 0;
    std::vector<std::optional<PairOutcome>> outcomes;  // per destination, once known
    std::vector<std::optional<PendingCopy>> pending;   // per destination, a copy not yet named
};

class BackupRun {
public:
    BackupRun(const BackupPlan& plan, std::span<const IoResult<OutputRoot>> destinations,
              std::vector<std::vector<std::filesystem::path>> created_in, const BackupProgress& progress)
        : plan_(plan), progress_(progress), sources_(plan.source) {
        copiers_.reserve(plan.destinations.size());
        for (std::size_t d = 0; d < plan.destinations.size(); ++d) {
            copiers_.emplace_back(plan.destinations[d], destinations[d], std::move(created_in[d]));
        }
        files_.resize(plan.relative.size());
    }

    std::vector<BackupFile> run() {
        const std::size_t total = plan_.relative.size();
        for (std::size_t first = 0; first < total;) {
            const std::size_t end = group_end(first);
            run_group(first, end);
            first = end;
        }
        // The outcomes become final here, once every flush they wait for is made.
        for (std::size_t d = 0; d < copiers_.size(); ++d) {
            withdraw(d, copiers_[d].make_durable());
        }
        records::report_progress(progress_, total, total, "");
        return std::move(files_);
    }

private:
    std::size_t group_end(std::size_t first) const {
        const auto folder = plan_.relative[first].parent_path();
        std::uint64_t bytes = plan_.precheck[first].value_or(0);
        std::size_t end = first + 1;
        for (; end < plan_.relative.size() && end - first < kGroupFiles; ++end) {
            bytes += std::min(plan_.precheck[end].value_or(0), kGroupBytes + 1);
            if (bytes > kGroupBytes || plan_.relative[end].parent_path() != folder) {
                break;
            }
        }
        return end;
    }

    void run_group(std::size_t first, std::size_t end) {
        std::vector<FileInFlight> group;
        group.reserve(end - first);
        auto sources = open_sources(first, end);
        for (std::size_t index = first; index < end; ++index) {
            records::report_progress(progress_, index, plan_.relative.size(),
                                     platform::display_path(plan_.relative[index]));
            group.push_back(read_file(index, std::move(sources[index - first])));
        }
        flush_copies(group);
        std::vector<std::size_t> confirming;
        for (std::size_t d = 0; d < copiers_.size(); ++d) {
            if (std::ranges::any_of(group, [d](const FileInFlight& flight) { return flight.pending[d].has_value(); })) {
                confirming.push_back(d);
            }
        }
        runtime::for_each_at_once(confirming.size(), [&](std::size_t k) {
            confirm_copies(group, confirming[k]);
            publish_copies(group, confirming[k]);
        });
        settle(group);
    }

    // The card's files of a group, opened before the first is read; the storage is asked for all
    // of them at once, so that a card of small files is not read one wait at a time.
    std::vector<IoResult<Handle>> open_sources(std::size_t first, std::size_t end) {
        std::vector<IoResult<Handle>> sources;
        sources.reserve(end - first);
        for (std::size_t index = first; index < end; ++index) {
            sources.push_back(sources_.open(plan_.relative[index]));
            if (sources.back() && end - first > 1) {
                platform::request_pages(*sources.back());
            }
        }
        return sources;
    }

    // Reads the card's file once for every destination that needs it: into a new copy where its
    // target is free, for the comparison where something stands there already. The card's file is
    // closed once read, so that a group holds no more descriptors than its copies need.
    FileInFlight read_file(std::size_t index, IoResult<Handle> source) {
        const std::size_t count = plan_.destinations.size();
        FileInFlight flight{index, std::vector<std::optional<PairOutcome>>(count),
                            std::vector<std::optional<PendingCopy>>(count)};
        const auto& relative = plan_.relative[index];
        const std::string name = platform::path_bytes(relative.filename());
        BackupFile& file = files_[index];
        file.rel_path = platform::display_path(relative);
        file.size_bytes = size_of(source, relative);

        std::vector<CopyTarget> targets;
        std::vector<std::size_t> copied_to;
        std::vector<std::pair<std::size_t, PlaceInDestination>> compared_at;
        for (std::size_t d = 0; d < count; ++d) {
            if (auto refused = refusal_before_copy(plan_, index, d, file.size_bytes)) {
                flight.outcomes[d] = std::move(refused);
            } else if (!source) {
                flight.outcomes[d] = failure(std::string(kSourceUnreadable));
            } else if (auto place = copiers_[d].place_of(relative); !place) {
                flight.outcomes[d] = std::move(place.error());
            } else if (place->occupied) {
                compared_at.emplace_back(d, std::move(*place));
            } else {
                targets.push_back(CopyTarget{place->folder, name});
                copied_to.push_back(d);
            }
        }
        if (!source) {
            return flight;
        }
        const auto folder = sources_.folder_of(relative);
        if (!folder) {
            // Not met in practice: the file was opened through this very folder, where the cursor stays.
            for (auto& outcome : flight.outcomes) {
                if (!outcome) {
                    outcome = failure(text_of(folder.error()));
                }
            }
            return flight;
        }
        const FileInFolder from{*source, **folder, name};
        auto written = write_pending_copies(from, targets);
        if (!written.source) {
            const std::string reason = text_of(written.source.error());
            for (const std::size_t d : copied_to) {
                flight.outcomes[d] = failure(reason);
            }
            for (const auto& compared : compared_at) {
                flight.outcomes[compared.first] = failure(reason);
            }
            return flight;
        }
        file.source_checksum = to_hex(written.source->digest);
        for (std::size_t k = 0; k < copied_to.size(); ++k) {
            auto& copy = written.copies[k];
            if (copy) {
                flight.pending[copied_to[k]].emplace(std::move(*copy));
            } else {
                flight.outcomes[copied_to[k]] = failure(text_of(copy.error()));
            }
        }
        for (const auto& [d, place] : compared_at) {
            flight.outcomes[d] = compare_existing(*source, written.source->digest, place);
        }
        return flight;
    }

    // Size of the card's file just before it is copied, read from the open file; 0 when unknown.
    std::uint64_t size_of(const IoResult<Handle>& source, const std::filesystem::path& relative) {
        if (source) {
            const auto attributes = platform::handle_attributes(*source);
            return attributes ? attributes->size : 0;
        }
        return sources_.size_or_zero(relative);
    }

    // The content of every copy of the group made durable by one flush per file system, instead of
    // one per copy: every copy was written before the first flush.
    static void flush_copies(std::vector<FileInFlight>& group) {
        FileSystemFlushes flushes;
        for (FileInFlight& flight : group) {
            for (std::size_t d = 0; d < flight.pending.size(); ++d) {
                auto& pending = flight.pending[d];
                if (!pending) {
                    continue;
                }
                if (auto flushed = flush_once_per_file_system(*pending, flushes); !flushed) {
                    flight.outcomes[d] = failure(text_of(flushed.error()));
                    pending.reset();
                }
            }
        }
    }

    // Each file system met (by device) and the outcome of its flush.
    using FileSystemFlushes = std::vector<std::pair<std::uint64_t, IoResult<void>>>;

    static IoResult<void> flush_once_per_file_system(const PendingCopy& copy, FileSystemFlushes& flushes) {
        const auto attributes = ZV_TRY(platform::handle_attributes(copy.temp.handle()));
        const std::uint64_t device = attributes.identity.device;
        const auto found = std::ranges::find(flushes, device, &FileSystemFlushes::value_type::first);
        if (found != flushes.end()) {
            return found->second;
        }
        return flushes.emplace_back(device, flush_file_system_of(copy)).second;
    }

    // Reads back every copy of the group at one destination; the storage is asked for all of them at
    // once, so that their reads overlap.
    static void confirm_copies(std::vector<FileInFlight>& group, std::size_t d) {
        for (FileInFlight& flight : group) {
            if (flight.pending[d]) {
                start_reading_back(*flight.pending[d]);
            }
        }
        for (FileInFlight& flight : group) {
            auto& pending = flight.pending[d];
            if (!pending) {
                continue;
            }
            if (auto confirmed = finish_reading_back(*pending); !confirmed) {
                flight.outcomes[d] = failure(text_of(confirmed.error()));
                pending.reset();
            }
        }
    }

    // Names the confirmed copies of the group at one destination. It touches only that
    // destination's copier and slots, so that each destination is served on its own thread.
    void publish_copies(std::vector<FileInFlight>& group, std::size_t d) {
        for (FileInFlight& flight : group) {
            auto& pending = flight.pending[d];
            if (!pending) {
                continue;
            }
            const auto published = publish_pending_copy(*pending);
            pending.reset();
            if (!published) {
                flight.outcomes[d] = failure(text_of(published.error()));
                continue;
            }
            flight.outcomes[d] = PairOutcome{kBackupVerified, std::nullopt};
            copiers_[d].published(plan_.relative[flight.index], flight.index);
        }
    }

    // The outcomes of the group, as far as they are known: a verified one still waits for the flush
    // of its folder.
    void settle(std::vector<FileInFlight>& group) {
        for (FileInFlight& flight : group) {
            for (std::size_t d = 0; d < flight.outcomes.size(); ++d) {
                PairOutcome& outcome = flight.outcomes[d].value();
                files_[flight.index].dests.push_back(
                    BackupFileDest{d, std::string(outcome.status), std::move(outcome.error)});
            }
        }
        for (std::size_t d = 0; d < copiers_.size(); ++d) {
            withdraw(d, copiers_[d].take_withdrawn());
        }
    }

    void withdraw(std::size_t d, std::vector<Withdrawn> withdrawn) {
        for (auto& taken_back : withdrawn) {
            BackupFileDest& dest = files_[taken_back.file_index].dests[d];
            dest.status = std::string(taken_back.outcome.status);
            dest.error = std::move(taken_back.outcome.error);
        }
    }

    const BackupPlan& plan_;
    const BackupProgress& progress_;
    SourceFolders sources_;
    std::vector<DestinationCopier> copiers_;
    std::vector<BackupFile> files_;
};

bool is_safe(std::string_view status) { return status == kBackupVerified || status == kBackupAlreadyPresent; }

BackupSummary copy_every_file(const BackupPlan& plan, std::span<const IoResult<OutputRoot>> destinations,
                              std::vector<std::vector<std::filesystem::path>> created_in,
                              const BackupProgress& progress) {
    BackupSummary summary;
    summary.files = BackupRun(plan, destinations, std::move(created_in), progress).run();
    for (const auto& file : summary.files) {
        for (const auto& dest : file.dests) {
            ++(is_safe(dest.status) ? summary.safe : summary.failed);
        }
    }
    return summary;
}

// ---- the run ----------------------------------------------------------------------------------

// The folders held for the whole run. A destination that could not be opened is remembered with
// its error; it receives a blocked storage check instead of ending the run.
struct PinnedFolders {
    DirectoryChain source;
    std::vector<IoResult<OutputRoot>> destinations;
    // For each destination, the folders in which its missing folders were created.
    std::vector<std::vector<std::filesystem::path>> created_in;
};

std::expected<PinnedFolders, std::string> pin_folders(const std::filesystem::path& source,
                                                      std::span<const std::filesystem::path> destinations) {
    auto pinned_source = ZV_TRY(open_directory_chain(source));
    PinnedFolders pinned{std::move(pinned_source), {}, {}};
    for (const auto& destination : destinations) {
        pinned.destinations.push_back(pin_destination(destination, pinned.created_in.emplace_back()));
    }
    return pinned;
}

// Every storage check is made before the first copy, from the sizes of the pre-check.
void check_storage(BackupPlan& plan, const PinnedFolders& pinned) {
    for (std::size_t d = 0; d < plan.destinations.size(); ++d) {
        auto verdict = check_one_destination(plan.destinations[d], pinned.destinations[d], plan);
        plan.checks.push_back(std::move(verdict.check));
        plan.refused_targets.push_back(std::move(verdict.refused_targets));
    }
    mark_shared_destinations(plan.checks);
}

void describe_run(BackupSummary& summary, BackupPlan& plan, FolderInventory& inventory) {
    summary.source = platform::display_path(plan.source);
    for (const auto& destination : plan.destinations) {
        summary.destinations.push_back(platform::display_path(destination));
    }
    summary.total_files = plan.relative.size();
    summary.inventory_complete = inventory.issues.empty();
    summary.issues = std::move(inventory.issues);
    summary.storage_checks = std::move(plan.checks);
}

std::expected<BackupSummary, std::string> run_checked_backup(const std::filesystem::path& source,
                                                             std::span<const std::filesystem::path> destinations,
                                                             const BackupProgress& progress) {
    ZV_TRY(check_destination_list(destinations));
    ZV_TRY(check_destinations_before_creation(source, destinations));
    auto inventory = inventory_folder(source);
    if (!inventory) {
        return std::unexpected("Lecture de la source : " + text_of(inventory.error()));
    }
    auto relative = ZV_TRY(relative_paths_of(source, inventory->files));
    // Held until the summary is made: no folder of the run can be swapped for a link meanwhile.
    auto pinned = ZV_TRY(pin_folders(source, destinations));
    ZV_TRY(check_destinations_after_creation(source, destinations));
    BackupPlan plan{source, destinations, std::move(relative), {}, {}, {}};
    plan.precheck = precheck_source_files(source, plan.relative);
    check_storage(plan, pinned);
    BackupSummary summary = copy_every_file(plan, pinned.destinations, std::move(pinned.created_in), progress);
    describe_run(summary, plan, *inventory);
    return summary;
}

}  // namespace

std::expected<void, std::string> check_backup_destination(const std::filesystem::path& source,
                                                          const std::filesystem::path& destination) {
    auto accepted = refuse_dest_equals_source(source, destination);
    if (!accepted && accepted.error() == "DEST_EQUALS_SOURCE") {
        return refused(kBackupDestEqualsSource);
    }
    return accepted;
}

// A card may hold names that Linux accepts and Windows would read otherwise ("CON.jpg", "12:30", a
// trailing dot, bytes that are not UTF-8): the safe open refuses such a name by the path guard's
// rules before anything is opened, so the file fails its pre-check alone and never keeps the rest
// of the card from being protected.
std::vector<PrecheckEntry> precheck_source_files(const std::filesystem::path& source,
                                                 std::span<const std::filesystem::path> relative_paths) {
    std::vector<PrecheckEntry> entries;
    entries.reserve(relative_paths.size());
    SourceFolders folders(source);
    for (const auto& relative : relative_paths) {
        const auto opened = folders.open(relative);
        if (!opened) {
            entries.emplace_back(std::unexpected(text_of(opened.error())));
            continue;
        }
        const auto attributes = platform::handle_attributes(*opened);
        if (!attributes) {
            entries.emplace_back(std::unexpected(text_of(attributes.error())));
            continue;
        }
        entries.emplace_back(attributes->size);
    }
    return entries;
}

PairOutcome copy_to_destination(const std::filesystem::path& source_file,
                                const std::optional<std::string>& source_checksum,
                                const std::filesystem::path& destination_root,
                                const std::filesystem::path& relative_path) {
    if (!source_checksum) {
        return failure(std::string(kSourceUnreadable));
    }
    const auto source = open_regular_file(source_file, platform::OpenMode::read_existing_file);
    if (!source) {
        return failure(text_of(source.error()));
    }
    const std::string name = platform::path_bytes(source->path().filename());
    const FileInFolder from{source->file(), source->chain().folder(), name};
    std::vector<std::filesystem::path> created_in;
    const auto destination = pin_destination(destination_root, created_in);
    DestinationCopier copier(destination_root, destination, std::move(created_in));
    auto place = copier.place_of(relative_path);
    if (!place) {
        return std::move(place.error());
    }
    if (place->occupied) {
        const auto digest = hash_handle(source->file());
        return digest ? compare_existing(source->file(), *digest, *place) : failure(text_of(digest.error()));
    }
    const CopyTarget target{place->folder, place->name};
    auto written = write_pending_copies(from, std::span(&target, 1));
    auto& copy = written.copies.front();
    if (!copy) {
        return failure(text_of(copy.error()));
    }
    if (auto confirmed = confirm_pending_copy(*copy); !confirmed) {
        return failure(text_of(confirmed.error()));
    }
    if (auto published = publish_pending_copy(*copy); !published) {
        return failure(text_of(published.error()));
    }
    copier.published(relative_path, 0);
    if (auto withdrawn = copier.make_durable(); !withdrawn.empty()) {
        return std::move(withdrawn.front().outcome);
    }
    if (to_hex(copy->digest) != *source_checksum) {
        return {kBackupChecksumMismatch, std::string(kSourceChangedDuringBackup)};
    }
    return {kBackupVerified, std::nullopt};
}

ScopedFolderFlush::ScopedFolderFlush(FolderFlush flush) {
    const std::lock_guard lock(folder_flush_mutex());
    previous_ = std::exchange(folder_flush_slot(), std::move(flush));
}

ScopedFolderFlush::~ScopedFolderFlush() {
    const std::lock_guard lock(folder_flush_mutex());
    folder_flush_slot() = std::move(previous_);
}

std::expected<BackupSummary, std::string> run_backup_copy(const std::filesystem::path& source,
                                                          std::span<const std::filesystem::path> destinations,
                                                          const BackupProgress& progress) {
    try {
        return run_checked_backup(source, destinations, progress);
    } catch (const std::exception& error) {
        // Only a failed allocation can get here; the copies already published stay valid.
        return std::unexpected(std::string(error.what()));
    }
}

}  // namespace zv::core
