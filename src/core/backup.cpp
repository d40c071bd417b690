#include "core/backup.hpp"

#include "core/checksum.hpp"
#include "core/path_guard.hpp"
#include "core/safe_copy.hpp"
#include "platform/native_fs.hpp"
#include "platform/path_text.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <limits>
#include <mutex>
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
        if (auto overlap = refuse_overlap_with_earlier(destinations, i); !overlap) {
            return overlap;
        }
        if (auto accepted = check_backup_destination(source, destinations[i]); !accepted) {
            return accepted;
        }
    }
    return {};
}

// Once the missing folders exist, the paths resolve through real folders: every rule is checked
// again on what now stands on the disk.
Refusal check_destinations_after_creation(const std::filesystem::path& source,
                                          std::span<const std::filesystem::path> destinations) {
    for (std::size_t i = 0; i < destinations.size(); ++i) {
        if (auto accepted = check_backup_destination(source, destinations[i]); !accepted) {
            return accepted;
        }
        if (auto overlap = refuse_overlap_with_earlier(destinations, i); !overlap) {
            return overlap;
        }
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

// Size of a file, links followed; 0 when it cannot be read.
std::uint64_t current_size(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

// ---- storage checks ---------------------------------------------------------------------------

// Whether something stands at the target, looked at without following a link. A missing folder on
// the way counts as missing, as a missing path does on Windows.
IoResult<bool> target_exists(const std::filesystem::path& target) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0) {
        return true;
    }
    const IoError error = IoError::last_os();
    if (error.kind() == IoErrorKind::NotFound || error.kind() == IoErrorKind::NotADirectory) {
        return false;
    }
    return std::unexpected(error);
}

struct BytesToCopy {
    std::uint64_t total = 0;
    std::uint64_t largest = 0;
};

// The bytes that a destination will receive: the files not yet there whose size is known. The
// error is the reason the destination cannot be measured.
std::expected<BytesToCopy, std::string> count_bytes_to_copy(const std::filesystem::path& destination,
                                                            std::span<const std::filesystem::path> relative,
                                                            std::span<const PrecheckEntry> precheck) {
    BytesToCopy bytes;
    for (std::size_t i = 0; i < relative.size(); ++i) {
        const auto target = destination / relative[i];
        if (auto unlinked = refuse_linked_path(target); !unlinked) {
            return std::unexpected(text_of(unlinked.error()));
        }
        const auto exists = target_exists(target);
        if (!exists) {
            return std::unexpected(text_of(exists.error()));
        }
        if (*exists || !precheck[i]) {
            continue;
        }
        if (*precheck[i] > std::numeric_limits<std::uint64_t>::max() - bytes.total) {
            return std::unexpected(std::string(kTotalTooLarge));
        }
        bytes.total += *precheck[i];
        bytes.largest = std::max(bytes.largest, *precheck[i]);
    }
    return bytes;
}

StorageCheck check_one_destination(const std::filesystem::path& destination, const IoResult<DirectoryChain>& pinned,
                                   std::span<const std::filesystem::path> relative,
                                   std::span<const PrecheckEntry> precheck) {
    if (!pinned) {
        return blocked_storage_check(destination, std::string(kPrecheckImpossible) + text_of(pinned.error()));
    }
    const auto bytes = count_bytes_to_copy(destination, relative, precheck);
    if (!bytes) {
        return blocked_storage_check(destination, std::string(kPrecheckImpossible) + bytes.error());
    }
    const auto facts = read_destination_volume(destination);
    if (!facts) {
        return blocked_storage_check(destination, std::string(kStorageUnavailable) + facts.error());
    }
    return check_destination_storage(destination, *facts, bytes->total, bytes->largest);
}

// ---- folders held while copying ---------------------------------------------------------------

// Files come folder by folder in the inventory's order, though the files of a folder may be split by
// those of its sub-folders: a few recently used folders are kept pinned, so that each folder's path
// is walked and checked once for all its files instead of once per file. Few, because a pinned
// folder holds two descriptors for each folder of its path.
constexpr std::size_t kHeldFolders = 4;

// The copies published in one folder before its entries are flushed.
constexpr std::size_t kMaxUnflushedCopies = 64;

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

// Pins a folder as open_directory_chain does when it creates the missing folders, and adds to
// `created_in` each folder in which it created one: until those are flushed, a crash may take the
// new folders away, with the files in them.
IoResult<DirectoryChain> pin_creating(const std::filesystem::path& folder,
                                      std::vector<std::filesystem::path>& created_in) {
    auto found = open_directory_chain(folder, false);
    if (found || found.error().kind() != IoErrorKind::NotFound) {
        return found;
    }
    const auto absolute = check_path_syntax(folder);
    if (!absolute) {
        return std::unexpected(absolute.error());
    }
    // The deepest folder that exists: every folder below it on the path is about to be created.
    std::filesystem::path existing = absolute->parent_path();
    while (existing.has_relative_path()) {
        const auto probe = open_directory_chain(existing, false);
        if (probe || probe.error().kind() != IoErrorKind::NotFound) {
            break;
        }
        existing = existing.parent_path();
    }
    auto created = open_directory_chain(*absolute, true);
    if (!created) {
        return created;
    }
    std::filesystem::path parent = existing;
    for (const auto& name : absolute->lexically_relative(existing)) {
        if (std::ranges::find(created_in, parent) == created_in.end()) {
            created_in.push_back(parent);
        }
        parent /= name;
    }
    return created;
}

// The card's folders, each pinned once for its files.
class SourceFolders {
public:
    explicit SourceFolders(const std::filesystem::path& root) : root_(root) {}

    // The pinned folder of a file, by the file's path below the root. The reference stays valid
    // until the next call.
    const IoResult<DirectoryChain>& folder_of(const std::filesystem::path& relative_file) {
        const auto relative = relative_file.parent_path();
        const auto found = std::ranges::find(held_, relative, &Held::relative);
        if (found != held_.end()) {
            std::rotate(held_.begin(), found, found + 1);
            return held_.front().chain;
        }
        if (held_.size() == kHeldFolders) {
            held_.pop_back();
        }
        held_.insert(held_.begin(), Held{relative, open_directory_chain(folder_below(root_, relative), false)});
        return held_.front().chain;
    }

    // A file of the card, opened through its pinned folder by the safe open.
    IoResult<Handle> open(const std::filesystem::path& relative_file) {
        const auto& folder = folder_of(relative_file);
        if (!folder) {
            return std::unexpected(pin_refusal(root_ / relative_file, folder.error()));
        }
        return open_regular_file_in(*folder, relative_file.filename().native());
    }

private:
    struct Held {
        std::filesystem::path relative;
        IoResult<DirectoryChain> chain;
    };

    const std::filesystem::path& root_;
    std::vector<Held> held_;  // the most recently used first
};

// ---- copying ----------------------------------------------------------------------------------

PairOutcome failure(std::string text) { return {kBackupCopyFailed, std::move(text)}; }

// A verified outcome taken back because the flush that was to make it durable failed.
struct Withdrawn {
    std::size_t file_index = 0;
    PairOutcome outcome;
};

// Copies files into one destination through folders pinned once for their files.
//
// What "verified" guarantees, and when. Each copy's content is flushed to the device (fsync) and
// read back from the device, not from memory, before the copy gets its final name by a rename
// that replaces nothing; so a name that survives a crash always holds the whole verified content.
// The rename itself becomes durable only when its folder is flushed. That flush is shared by the
// copies published in the folder since its previous flush, and is made when the folder leaves the
// held folders, when kMaxUnflushedCopies copies wait for it, and in finish(); the folders in which
// folders were created on the way (the destination's own parent included) are flushed with it.
// The verified outcome that back_up gives is therefore provisional: finish() makes every flush
// still owed and gives back, as copy failures, the outcomes whose flush failed. A run reports
// nothing before that: a file is never reported verified before both its content and its entry
// are durable. A crash before finish() can lose only names published since their folder's last
// flush, never content under a surviving name, and the next run copies those files again.
class DestinationCopier {
public:
    DestinationCopier(std::filesystem::path root, std::vector<std::filesystem::path> created_in)
        : root_(std::move(root)), created_in_(std::move(created_in)), flush_(current_folder_flush()) {}
    DestinationCopier(DestinationCopier&&) noexcept = default;
    DestinationCopier& operator=(DestinationCopier&&) = delete;
    DestinationCopier(const DestinationCopier&) = delete;
    DestinationCopier& operator=(const DestinationCopier&) = delete;
    ~DestinationCopier() = default;

    // One file: compared when its target exists (the target is never written), otherwise copied.
    PairOutcome back_up(const FileInFolder& source, const std::string& source_checksum,
                        const std::filesystem::path& relative, std::size_t file_index) {
        const auto target = root_ / relative;
        if (auto named = check_path_syntax(target); !named) {
            return failure(text_of(named.error()));
        }
        Held& held = held_folder(relative.parent_path());
        if (!held.chain) {
            return failure(text_of(pin_refusal(target, held.chain.error())));
        }
        const DirectoryChain& folder = *held.chain;
        const std::string name = relative.filename().native();
        const auto existing = platform::read_entry_attributes(folder.folder(), name);
        if (existing) {
            return compare_existing(source, folder, name);
        }
        if (existing.error().kind() != IoErrorKind::NotFound) {
            return failure(text_of(existing.error()));
        }
        const auto copy = copy_into_pinned_folder(source, folder, name);
        if (!copy) {
            return failure(text_of(copy.error()));
        }
        if (copy->checksum != source_checksum) {
            return {kBackupChecksumMismatch, std::string(kSourceChangedDuringBackup)};
        }
        held.unflushed.push_back(file_index);
        return {kBackupVerified, std::nullopt};
    }

    // Makes every flush still owed; gives the verified outcomes that did not become durable.
    std::vector<Withdrawn> finish() {
        for (Held& held : held_) {
            make_durable(held);
        }
        return std::move(withdrawn_);
    }

private:
    struct Held {
        std::filesystem::path relative;
        IoResult<DirectoryChain> chain;
        std::vector<std::size_t> unflushed;  // files published here since the last flush
    };

    // Something is there already: it is only read, never replaced.
    static PairOutcome compare_existing(const FileInFolder& source, const DirectoryChain& folder,
                                        const std::string& name) {
        const auto target = open_regular_file_in(folder, name);
        if (!target) {
            return failure(text_of(target.error()));
        }
        const auto source_digest = hash_handle(source.file);
        if (!source_digest) {
            return failure(text_of(source_digest.error()));
        }
        const auto target_digest = hash_handle(*target);
        if (!target_digest) {
            return failure(text_of(target_digest.error()));
        }
        for (const Handle* file : {&source.file, &*target}) {
            if (auto streams = platform::check_alternate_streams(*file); !streams) {
                return failure(text_of(streams.error()));
            }
        }
        return {*source_digest == *target_digest ? kBackupAlreadyPresent : kBackupExistsDiffers, std::nullopt};
    }

    Held& held_folder(const std::filesystem::path& relative) {
        const auto found = std::ranges::find(held_, relative, &Held::relative);
        if (found != held_.end()) {
            std::rotate(held_.begin(), found, found + 1);
            if (held_.front().unflushed.size() >= kMaxUnflushedCopies) {
                make_durable(held_.front());
            }
            return held_.front();
        }
        if (held_.size() == kHeldFolders) {
            make_durable(held_.back());
            held_.pop_back();
        }
        held_.insert(held_.begin(), Held{relative, pin_creating(folder_below(root_, relative), created_in_), {}});
        return held_.front();
    }

    IoResult<void> flush_created_in() {
        while (!created_in_.empty()) {
            const auto pinned = open_directory_chain(created_in_.back(), false);
            if (!pinned) {
                return std::unexpected(pinned.error());
            }
            if (auto flushed = flush_(pinned->folder(), created_in_.back()); !flushed) {
                return flushed;
            }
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
    std::vector<std::filesystem::path> created_in_;  // folders whose new entries are not flushed yet
    FolderFlush flush_;
    std::vector<Held> held_;  // the most recently used first
    std::vector<Withdrawn> withdrawn_;
};

struct BackupPlan {
    std::filesystem::path source;
    std::span<const std::filesystem::path> destinations;
    std::vector<std::filesystem::path> relative;
    std::vector<PrecheckEntry> precheck;
    std::vector<StorageCheck> checks;
};

void report_progress(const BackupProgress& progress, std::uint64_t done, std::uint64_t total,
                     std::string current_name) noexcept {
    if (!progress) {
        return;
    }
    try {
        progress(records::ProgressPayload{done, total, std::move(current_name)});
    } catch (...) {
        // A progress report that fails changes nothing in the backup itself.
    }
}

// The first rule that refuses the pair before anything is opened at the destination.
std::optional<PairOutcome> refusal_before_copy(const PrecheckEntry& precheck, std::uint64_t size_now,
                                               const StorageCheck& check) {
    if (!precheck) {
        return failure("Source illisible au précontrôle : " + precheck.error());
    }
    if (size_now != *precheck) {
        return failure(std::string(kSourceSizeChanged));
    }
    if (check.status == kStorageBlocked) {
        return failure(check.message);
    }
    return std::nullopt;
}

// The card's file is opened once, through its pinned folder, for its checksum and for every copy.
BackupFile back_up_file(const BackupPlan& plan, std::size_t index, SourceFolders& sources,
                        std::vector<DestinationCopier>& copiers) {
    const auto& relative = plan.relative[index];
    BackupFile file;
    file.rel_path = platform::display_path(relative);
    file.size_bytes = current_size(plan.source / relative);
    auto source = sources.open(relative);
    if (source) {
        auto checksum = sha256_handle(*source);
        if (checksum && platform::check_alternate_streams(*source)) {
            file.source_checksum = std::move(*checksum);
        }
    }
    const std::string name = relative.filename().native();
    for (std::size_t d = 0; d < plan.destinations.size(); ++d) {
        auto outcome = refusal_before_copy(plan.precheck[index], file.size_bytes, plan.checks[d]);
        if (!outcome && !file.source_checksum) {
            outcome = failure(std::string(kSourceUnreadable));
        }
        if (!outcome) {
            // A checksum was taken, so the file and its folder are open.
            const FileInFolder from{*source, *sources.folder_of(relative), name};
            outcome = copiers[d].back_up(from, *file.source_checksum, relative, index);
        }
        file.dests.push_back(BackupFileDest{d, std::string(outcome->status), std::move(outcome->error)});
    }
    return file;
}

bool is_safe(std::string_view status) { return status == kBackupVerified || status == kBackupAlreadyPresent; }

BackupSummary copy_every_file(const BackupPlan& plan, std::vector<std::vector<std::filesystem::path>> created_in,
                              const BackupProgress& progress) {
    BackupSummary summary;
    const std::uint64_t total = plan.relative.size();
    summary.files.reserve(plan.relative.size());
    SourceFolders sources(plan.source);
    std::vector<DestinationCopier> copiers;
    for (std::size_t d = 0; d < plan.destinations.size(); ++d) {
        copiers.emplace_back(plan.destinations[d], std::move(created_in[d]));
    }
    for (std::size_t i = 0; i < plan.relative.size(); ++i) {
        report_progress(progress, i, total, platform::display_path(plan.relative[i]));
        summary.files.push_back(back_up_file(plan, i, sources, copiers));
    }
    // The outcomes become final here, once every flush they wait for is made.
    for (std::size_t d = 0; d < copiers.size(); ++d) {
        for (auto& withdrawn : copiers[d].finish()) {
            BackupFileDest& dest = summary.files[withdrawn.file_index].dests[d];
            dest.status = std::string(withdrawn.outcome.status);
            dest.error = std::move(withdrawn.outcome.error);
        }
    }
    for (const auto& file : summary.files) {
        for (const auto& dest : file.dests) {
            ++(is_safe(dest.status) ? summary.safe : summary.failed);
        }
    }
    report_progress(progress, total, total, "");
    return summary;
}

// ---- the run ----------------------------------------------------------------------------------

// The folders held for the whole run. A destination that could not be opened is remembered with
// its error; it receives a blocked storage check instead of ending the run.
struct PinnedFolders {
    DirectoryChain source;
    std::vector<IoResult<DirectoryChain>> destinations;
    // For each destination, the folders in which its missing folders were created.
    std::vector<std::vector<std::filesystem::path>> created_in;
};

std::expected<PinnedFolders, std::string> pin_folders(const std::filesystem::path& source,
                                                      std::span<const std::filesystem::path> destinations) {
    auto pinned_source = open_directory_chain(source, false);
    if (!pinned_source) {
        return std::unexpected(text_of(pinned_source.error()));
    }
    PinnedFolders pinned{std::move(*pinned_source), {}, {}};
    for (const auto& destination : destinations) {
        pinned.destinations.push_back(pin_creating(destination, pinned.created_in.emplace_back()));
    }
    return pinned;
}

// Every storage check is made before the first copy, from the sizes of the pre-check.
std::vector<StorageCheck> check_storage(const BackupPlan& plan, const PinnedFolders& pinned) {
    std::vector<StorageCheck> checks;
    for (std::size_t d = 0; d < plan.destinations.size(); ++d) {
        checks.push_back(check_one_destination(plan.destinations[d], pinned.destinations[d], plan.relative,
                                               plan.precheck));
    }
    mark_shared_destinations(checks);
    return checks;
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
    if (auto accepted = check_destination_list(destinations); !accepted) {
        return std::unexpected(accepted.error());
    }
    if (auto accepted = check_destinations_before_creation(source, destinations); !accepted) {
        return std::unexpected(accepted.error());
    }
    auto inventory = inventory_folder(source);
    if (!inventory) {
        return std::unexpected("Lecture de la source : " + text_of(inventory.error()));
    }
    auto relative = relative_paths_of(source, inventory->files);
    if (!relative) {
        return std::unexpected(relative.error());
    }
    // Held until the summary is made: no folder of the run can be swapped for a link meanwhile.
    auto pinned = pin_folders(source, destinations);
    if (!pinned) {
        return std::unexpected(pinned.error());
    }
    if (auto accepted = check_destinations_after_creation(source, destinations); !accepted) {
        return std::unexpected(accepted.error());
    }
    BackupPlan plan{source, destinations, std::move(*relative), {}, {}};
    plan.precheck = precheck_source_files(source, plan.relative);
    plan.checks = check_storage(plan, *pinned);
    BackupSummary summary = copy_every_file(plan, std::move(pinned->created_in), progress);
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
    const auto source = open_regular_file(source_file, platform::OpenMode::ReadExistingFile);
    if (!source) {
        return failure(text_of(source.error()));
    }
    const std::string name = source->path().filename().native();
    DestinationCopier copier(destination_root, {});
    auto outcome = copier.back_up(FileInFolder{source->file(), source->chain(), name}, *source_checksum,
                                  relative_path, 0);
    for (auto& withdrawn : copier.finish()) {
        outcome = std::move(withdrawn.outcome);
    }
    return outcome;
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
