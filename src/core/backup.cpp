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
#include <utility>

namespace zv::core {

using platform::IoError;
using platform::IoErrorKind;
using platform::IoResult;

namespace {

using Refusal = std::expected<void, std::string>;

constexpr std::string_view kPrecheckImpossible = "Précontrôle impossible : ";
constexpr std::string_view kStorageUnavailable = "Stockage indisponible : ";
constexpr std::string_view kTotalTooLarge = "Volume total trop important";

std::string text_of(const IoError& error) { return platform::io_error_message(error); }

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

// ---- copying ----------------------------------------------------------------------------------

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

PairOutcome failure(std::string text) { return {kBackupCopyFailed, std::move(text)}; }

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

BackupFile back_up_file(const BackupPlan& plan, std::size_t index) {
    const auto& relative = plan.relative[index];
    const auto source_file = plan.source / relative;
    BackupFile file;
    file.rel_path = platform::display_path(relative);
    file.size_bytes = current_size(source_file);
    if (auto checksum = sha256_regular_file(source_file)) {
        file.source_checksum = std::move(*checksum);
    }
    for (std::size_t d = 0; d < plan.destinations.size(); ++d) {
        auto outcome = refusal_before_copy(plan.precheck[index], file.size_bytes, plan.checks[d]);
        if (!outcome) {
            outcome = copy_to_destination(source_file, file.source_checksum, plan.destinations[d], relative);
        }
        file.dests.push_back(BackupFileDest{d, std::string(outcome->status), std::move(outcome->error)});
    }
    return file;
}

bool is_safe(std::string_view status) { return status == kBackupVerified || status == kBackupAlreadyPresent; }

BackupSummary copy_every_file(const BackupPlan& plan, const BackupProgress& progress) {
    BackupSummary summary;
    const std::uint64_t total = plan.relative.size();
    summary.files.reserve(plan.relative.size());
    for (std::size_t i = 0; i < plan.relative.size(); ++i) {
        report_progress(progress, i, total, platform::display_path(plan.relative[i]));
        summary.files.push_back(back_up_file(plan, i));
        for (const auto& dest : summary.files.back().dests) {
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
};

std::expected<PinnedFolders, std::string> pin_folders(const std::filesystem::path& source,
                                                      std::span<const std::filesystem::path> destinations) {
    auto pinned_source = open_directory_chain(source, false);
    if (!pinned_source) {
        return std::unexpected(text_of(pinned_source.error()));
    }
    PinnedFolders pinned{std::move(*pinned_source), {}};
    for (const auto& destination : destinations) {
        pinned.destinations.push_back(open_directory_chain(destination, true));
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
    const auto pinned = pin_folders(source, destinations);
    if (!pinned) {
        return std::unexpected(pinned.error());
    }
    if (auto accepted = check_destinations_after_creation(source, destinations); !accepted) {
        return std::unexpected(accepted.error());
    }
    BackupPlan plan{source, destinations, std::move(*relative), {}, {}};
    plan.precheck = precheck_source_files(source, plan.relative);
    plan.checks = check_storage(plan, *pinned);
    BackupSummary summary = copy_every_file(plan, progress);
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
    for (const auto& relative : relative_paths) {
        const auto opened = open_regular_file(source / relative, platform::OpenMode::ReadExistingFile);
        if (!opened) {
            entries.emplace_back(std::unexpected(text_of(opened.error())));
            continue;
        }
        const auto attributes = platform::handle_attributes(opened->file());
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
    const auto target = destination_root / relative_path;
    if (auto unlinked = refuse_linked_path(target); !unlinked) {
        return failure(text_of(unlinked.error()));
    }
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        // Something is there already: it is only read, never replaced.
        const auto same = compare_file_contents(source_file, target);
        if (!same) {
            return failure(text_of(same.error()));
        }
        return {*same ? kBackupAlreadyPresent : kBackupExistsDiffers, std::nullopt};
    }
    const auto copy = copy_file_verified(source_file, target);
    if (!copy) {
        return failure(text_of(copy.error()));
    }
    if (copy->checksum != *source_checksum) {
        return {kBackupChecksumMismatch, std::string(kSourceChangedDuringBackup)};
    }
    return {kBackupVerified, std::nullopt};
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
