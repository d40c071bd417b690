#pragma once

// The verified copy: the source is read once, hashed as it is copied into a new temporary sibling of
// the target; the source is then shown unchanged (same size, time and identity, and hashed again
// when its time is too recent to prove anything), the copy is flushed, read back from the storage
// and compared, given the source's modification time, and published under its final name without
// replacing anything. The source is only ever read.

#include "core/checksum.hpp"
#include "core/path_guard.hpp"
#include "core/safe_write.hpp"
#include "platform/native_fs.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zv::core {

inline constexpr std::string_view kSourceChangedOrCopyCorrupt =
    "Source modifiée ou copie corrompue : original conservé";
inline constexpr std::string_view kPublishedCopyDiffers = "Copie publiée différente : source conservée";
inline constexpr std::string_view kSourceChangedSincePlan = "Source modifiée depuis la simulation";

struct VerifiedCopy {
    std::string checksum;  // of the content copied, 64 lower-case hexadecimal digits
    PinnedFile copy;       // the published copy, open for reading
    std::uint64_t bytes = 0;
};

// What the source must hash to, and the error text when it does not.
struct ExpectedChecksum {
    std::string_view checksum;
    std::string_view mismatch_message;
};

// Lets a test act at the two moments where a fault is looked for: after the source was read, and
// after the temporary copy was flushed, before it is read back.
struct CopyHooks {
    std::function<void()> after_source_read;
    std::function<void(const platform::Handle& temporary_copy)> before_copy_read_back;
};

// An open file, with the held folder it was opened through (a pinned chain's folder, or a walk's
// cursor's) and its name there. Whoever makes one keeps the folder and the file open for as long as
// it is used.
struct FileInFolder {
    const platform::Handle& file;
    const platform::Handle& folder;
    std::string_view name;
};

// Where one copy of a source goes: a folder that the caller holds pinned, and the new name there.
struct CopyTarget {
    const DirectoryChain& folder;
    std::string_view name;
};

// A copy written in full under a new temporary name of its target folder, with the source's
// modification time, but not yet flushed, read back or named. The caller keeps the target folder
// pinned until the copy is published or dropped; dropping it removes the temporary file.
struct PendingCopy {
    TempFile temp;
    const DirectoryChain* folder = nullptr;
    std::string name;
    Sha256Digest digest{};  // of the source as it was read: what the copy must read back as
    std::uint64_t bytes = 0;
};

// One reading of a source for several copies.
struct PendingCopies {
    // What the source read as, once it showed that nobody changed it while it was read; or why not.
    platform::IoResult<StreamedContent> source;
    std::vector<platform::IoResult<PendingCopy>> copies;  // one per target, in the targets' order
};

// Reads the source once from its first byte, hashing it and writing each block into a new
// temporary sibling in every target folder. A target whose temporary file cannot be made or
// written drops out alone; the others go on. When the source cannot be read, was changed while it
// was read, or (with an expected checksum) reads differently, every copy fails with that error.
// Every failed copy's temporary file is removed. With no target, the source is only hashed and
// checked.
PendingCopies write_pending_copies(const FileInFolder& source, std::span<const CopyTarget> targets,
                                   const std::optional<ExpectedChecksum>& expected = std::nullopt,
                                   const CopyHooks& hooks = {});

// Makes the copy's content durable and reads it back from the storage itself; a copy that reads
// differently from its source fails with "Source modifiée ou copie corrompue : original conservé".
// Safe to run on another thread than the one that wrote the copy.
platform::IoResult<void> confirm_pending_copy(PendingCopy& copy, const CopyHooks& hooks = {});

// Makes everything written on the copy's file system durable at once (syncfs): the content of every
// pending copy there, for the cost of one flush. Fails when the file system reports a write error
// met since the copy was opened.
platform::IoResult<void> flush_file_system_of(const PendingCopy& copy);

// For a copy whose content was made durable by flush_file_system_of since it was written: drops
// its cached pages and asks the storage for them again without waiting, so that the reading back of
// many copies overlaps.
void start_reading_back(const PendingCopy& copy) noexcept;

// The rest of confirm_pending_copy for a copy on which start_reading_back was called: its bytes,
// as the storage gives them back, must be those of its source.
platform::IoResult<void> finish_reading_back(const PendingCopy& copy);

// A verified copy whose new name is not yet durable: see copy_into_pinned_folder.
struct UnflushedCopy {
    std::string checksum;   // of the content copied, 64 lower-case hexadecimal digits
    platform::Handle copy;  // the published copy, opened again through its folder
    std::uint64_t bytes = 0;
};

// Gives a confirmed copy its name without replacing anything (a taken name fails with kind already
// exists and the temporary file is removed when the copy is dropped), then opens it again through
// its folder and requires the very file that was verified, without extra data streams. The folder
// is not flushed: see copy_into_pinned_folder.
platform::IoResult<UnflushedCopy> publish_pending_copy(PendingCopy& copy);

// Removes the temporary files that earlier runs left in a pinned folder when they were killed:
// only regular files named exactly as create_temp_sibling names them, that no live process holds
// (every writer holds its temporary file locked), through the folder's handle and never through a
// link. Whatever cannot be removed stays; nothing else is touched.
void remove_stale_temp_siblings(const DirectoryChain& folder) noexcept;

// The verified copy of copy_handle_verified between two folders that the caller holds pinned, with
// every one of its checks, except its last step: the target folder is not flushed. When it
// succeeds, the copy's content has been flushed and read back from the storage before the copy was
// given its name, but that name may not survive a crash until the caller flushes target_folder
// (platform::flush_handle). The caller must see that flush succeed before it reports the copy as
// made. A taken name fails with kind already exists; on any failure before the rename the
// temporary copy is removed.
platform::IoResult<UnflushedCopy> copy_into_pinned_folder(const FileInFolder& source,
                                                          const DirectoryChain& target_folder,
                                                          std::string_view target_name,
                                                          std::optional<ExpectedChecksum> expected = std::nullopt,
                                                          const CopyHooks& hooks = {});

// Copies an open source to a new file at the target, at or below the output root (its folder created
// when missing). A taken
// target name fails with kind already exists; on any failure up to the publication the temporary
// copy is removed. With an expected checksum, a source that reads differently is refused before
// anything is published.
platform::IoResult<VerifiedCopy> copy_handle_verified(PinnedFile& source, const OutputRoot& root,
                                                      const std::filesystem::path& target,
                                                      std::optional<ExpectedChecksum> expected = std::nullopt,
                                                      const CopyHooks& hooks = {});

platform::IoResult<VerifiedCopy> copy_file_verified(const std::filesystem::path& source, const OutputRoot& root,
                                                    const std::filesystem::path& target, const CopyHooks& hooks = {});

// A verified copy named for good: its content read back from the storage, its name flushed.
struct DurableCopy {
    std::string checksum;   // of the content copied, 64 lower-case hexadecimal digits
    platform::Handle copy;  // the published copy, opened again through its folder
};

// The verified copy of an open file into a folder that the caller holds pinned, under a new name
// that passes the path guard's name rules (a link at it is refused as the safe open refuses it, a
// taken name fails with kind already exists); the folder is flushed before it returns.
platform::IoResult<DurableCopy> copy_open_file_into_folder(const FileInFolder& source, const DirectoryChain& folder,
                                                           std::string_view name,
                                                           std::optional<ExpectedChecksum> expected = std::nullopt);

// copy_file_verified into a folder that the caller pinned once for many copies (an export): the
// copy is created, verified and published through the held folder, whose path is never walked again
// for a file, and the folder is flushed before it returns. The name passes the path guard's name
// rules and a link at it is refused as the safe open refuses it; a taken name fails with kind
// already exists. Gives the checksum of the content copied.
platform::IoResult<std::string> copy_file_into_folder(const std::filesystem::path& source, const DirectoryChain& folder,
                                                      std::string_view name);

// Copies a source that must still have the checksum it had when the copy was planned, else fails
// with "Source modifiée depuis la simulation".
platform::IoResult<VerifiedCopy> copy_file_if_unchanged(const std::filesystem::path& source, const OutputRoot& root,
                                                        const std::filesystem::path& target,
                                                        std::string_view expected_checksum);

}  // namespace zv::core
