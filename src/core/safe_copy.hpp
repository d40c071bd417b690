#pragma once

// The verified copy: the source is read once, hashed as it is copied into a new temporary sibling of
// the target; the source is then shown unchanged (same size, time and identity, and hashed again
// when its time is too recent to prove anything), the copy is flushed, read back from the storage
// and compared, given the source's modification time, and published under its final name without
// replacing anything. The source is only ever read.

#include "core/path_guard.hpp"
#include "platform/native_fs.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

// An open file, with the pinned folder it was opened through and its name there. Whoever makes
// one keeps the folder and the file open for as long as it is used.
struct FileInFolder {
    const platform::Handle& file;
    const DirectoryChain& folder;
    std::string_view name;
};

// The safe open of an existing file inside a folder that is already pinned, so that the folder's
// path is not walked again: the same name rules and the same refusals as open_regular_file (a link
// or an offline file at the name, a special file, extra data streams), with the same messages.
platform::IoResult<platform::Handle> open_regular_file_in(const DirectoryChain& folder, std::string_view name);

// A verified copy whose new name is not yet durable: see copy_into_pinned_folder.
struct UnflushedCopy {
    std::string checksum;   // of the content copied, 64 lower-case hexadecimal digits
    platform::Handle copy;  // the published copy, opened again through its folder
    std::uint64_t bytes = 0;
};

// The verified copy of copy_handle_verified between two folders that the caller holds pinned, with
// every one of its checks, except its last step: the target folder is not flushed. When it
// succeeds, the copy's content has been flushed and read back from the storage before the copy was
// given its name, but that name may not survive a crash until the caller flushes target_folder
// (platform::flush_handle). The caller must see that flush succeed before it reports the copy as
// made. A taken name fails with kind already exists; on any failure before the rename the
// temporary copy is removed.
platform::IoResult<UnflushedCopy> copy_into_pinned_folder(const FileInFolder& source, const DirectoryChain& target_folder,
                                                          std::string_view target_name,
                                                          std::optional<ExpectedChecksum> expected = std::nullopt,
                                                          const CopyHooks& hooks = {});

// Copies an open source to a new file at the target (its folder created when missing). A taken
// target name fails with kind already exists; on any failure up to the publication the temporary
// copy is removed. With an expected checksum, a source that reads differently is refused before
// anything is published.
platform::IoResult<VerifiedCopy> copy_handle_verified(PinnedFile& source, const std::filesystem::path& target,
                                                      std::optional<ExpectedChecksum> expected = std::nullopt,
                                                      const CopyHooks& hooks = {});

platform::IoResult<VerifiedCopy> copy_file_verified(const std::filesystem::path& source,
                                                    const std::filesystem::path& target,
                                                    const CopyHooks& hooks = {});

// Copies a source that must still have the checksum it had when the copy was planned, else fails
// with "Source modifiée depuis la simulation".
platform::IoResult<VerifiedCopy> copy_file_if_unchanged(const std::filesystem::path& source,
                                                        const std::filesystem::path& target,
                                                        std::string_view expected_checksum);

}  // namespace zv::core
