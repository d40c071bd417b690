#pragma once

// The verified write: a new file is never written under its final name. It is written as a new
// temporary sibling, flushed, read back from the storage and compared by SHA-256, and only then
// given its final name by a rename that refuses to replace anything. Whatever fails, the temporary
// file disappears; an existing file is never touched.

#include "core/checksum.hpp"
#include "core/path_guard.hpp"
#include "platform/native_fs.hpp"

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::core {

// The length of the names that create_temp_sibling makes: ".zvkd-", a UUID and ".tmp".
inline constexpr std::size_t kTempSiblingNameBytes = 46;

// A new temporary file ".zvkd-{uuid}.tmp" inside a pinned folder. Unless it was published (kept),
// closing it removes its entry, so that no failure leaves it behind.
class TempFile {
public:
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&&) = delete;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    platform::Handle& handle() noexcept { return handle_; }
    const platform::Handle& handle() const noexcept { return handle_; }
    bool kept() const noexcept { return kept_; }
    // Its name in its folder: the one it was made under, or the one it was published under.
    const std::string& name() const noexcept { return name_; }
    // Removes the file unless it was kept, and closes it. Later calls do nothing.
    void close() noexcept;

private:
    friend platform::IoResult<TempFile> create_temp_sibling(const DirectoryChain& folder);
    friend platform::IoResult<void> publish_temp_file_unflushed(TempFile& temp, const DirectoryChain& folder,
                                                                std::string_view name);
    TempFile(platform::Handle handle, std::string name) noexcept : handle_(std::move(handle)), name_(std::move(name)) {}

    platform::Handle handle_;
    std::string name_;
    bool kept_ = false;
};

// Makes ".zvkd-{uuid}.tmp" in the folder and holds it locked (flock) as long as it is open, so that
// a later run can tell a temporary file left by a killed process from one being written.
platform::IoResult<TempFile> create_temp_sibling(const DirectoryChain& folder);

// Whether a name is exactly one that create_temp_sibling makes.
bool is_temp_sibling_name(std::string_view name) noexcept;

// Takes the exclusive advisory lock of an open file without waiting: true once taken, false when
// a live process holds it, an error when the file system cannot lock.
platform::IoResult<bool> try_lock_exclusively(const platform::Handle& file) noexcept;

// Gives the temporary file the target's file name inside the pinned folder without replacing an
// existing entry (a taken name fails with kind already exists), then flushes the folder so that
// the new name survives a crash. On success the file is kept.
platform::IoResult<void> publish_temp_file(TempFile& temp, const DirectoryChain& folder,
                                           const std::filesystem::path& target);

// The rename of publish_temp_file alone, without the flush of the folder: the file's content is as
// durable as the caller made it, but its new name may not survive a crash until the caller flushes
// the folder (platform::flush_handle(folder.folder())). Whoever publishes this way must make that
// flush, and see it succeed, before telling anyone that the file is there. On success the file is
// kept.
platform::IoResult<void> publish_temp_file_unflushed(TempFile& temp, const DirectoryChain& folder,
                                                     std::string_view name);

void close_temp_file(TempFile& temp) noexcept;

// The pinned folder of a file about to be written, and the file's name in it.
struct TargetPlace {
    DirectoryChain folder;
    std::string name;
};

// Pins the target's folder at or below the output root, creating the missing folders, and refuses a
// link on the target's path. A target without a parent fails with "Parent absent".
platform::IoResult<TargetPlace> place_of_target(const OutputRoot& root, const std::filesystem::path& target);

// Writes every byte at the file position; a write that writes nothing fails with kind write zero.
platform::IoResult<void> write_all(const platform::Handle& file, std::span<const std::byte> bytes);

// The target's pinned folder and name, with the bytes already written and verified in a temporary
// file of that folder: what every way of publishing a new file starts from.
struct VerifiedFile {
    TargetPlace place;
    TempFile temp;
};

// The first half of write_file_verified, its costly one (write, flush, read back): a caller that
// names its files under a lock stages them before taking it, then publishes under it
// (publish_temp_file with the place's folder and the target).
platform::IoResult<VerifiedFile> stage_verified_file(const OutputRoot& root, const std::filesystem::path& target,
                                                     std::string_view bytes);

// Writes a new file at or below the output root whose content is checked on the storage before it
// gets its name. Missing folders of the target are created; a taken target name fails with kind
// already exists.
platform::IoResult<void> write_file_verified(const OutputRoot& root, const std::filesystem::path& target,
                                             std::string_view bytes);

// write_file_verified into a folder that the caller holds pinned, whose path is not walked again;
// gives the identity of the file it made. A taken name fails with kind already exists.
platform::IoResult<platform::FileIdentity> write_file_verified_in(const DirectoryChain& folder, std::string_view name,
                                                                  std::string_view bytes);

// As write_file_verified, under the first free name among the target and its numbered variants
// "stem_1.ext" ... "stem_9999.ext"; gives the path written.
platform::IoResult<std::filesystem::path> write_unique_file(const OutputRoot& root, const std::filesystem::path& target,
                                                            std::string_view bytes);

// A file of write_unique_files: its bytes written into a temporary file of the folder, not yet
// named, and not yet flushed nor read back unless verified.
struct StagedWrite {
    TempFile temp;
    Sha256Digest digest{};  // of the bytes in memory, which the storage must give back
    std::string name;       // the name wanted; a taken one gets the next numbered variant
    bool verified = false;  // flushed and read back from the storage already (verify_staged_write)
};

// The first step of write_unique_files, one file at a time, so that the caller need not hold every
// file's bytes until the group is written.
platform::IoResult<StagedWrite> stage_unique_write(const DirectoryChain& folder, std::string name,
                                                   std::string_view bytes);

// The half of the verified write that needs no name, for one staged file: its content flushed,
// its cached pages dropped and its bytes read back from the storage and compared. Threads that
// stage files each verify their own at once, so that write_unique_files is left with naming them.
// On failure the file stays unverified; closing it removes it.
platform::IoResult<void> verify_staged_write(StagedWrite& file);

// The rest of write_unique_file for files staged in one pinned folder, at the cost of one flush of
// the file system for all their contents and one flush of the folder for all their names, their
// reading back asked of the storage at once: the way to write many small files. Gives, in order,
// the name each file got, or why it has none: a file is told written only once its bytes were read
// back from the storage and its name was flushed. A name whose flush failed stays in the folder but
// is told failed. Files verified already (verify_staged_write) are only named. The staged files
// are consumed.
std::vector<platform::IoResult<std::string>> write_unique_files(const DirectoryChain& folder,
                                                                std::vector<StagedWrite>& staged);

// The n-th candidate name of write_unique_file (0 gives the name itself).
std::string numbered_file_name(std::string_view file_name, unsigned n);

}  // namespace zv::core
