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
