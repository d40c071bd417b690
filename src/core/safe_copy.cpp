#include "core/safe_copy.hpp"

#include "core/checksum.hpp"
#include "core/safe_write.hpp"
#include "platform/path_text.hpp"
#include "text/failure.hpp"

#include <chrono>
#include <exception>
#include <utility>

namespace zv::core {

using platform::FileIdentity;
using platform::FileTime;
using platform::Handle;
using platform::IoError;
using platform::IoErrorKind;
using platform::IoResult;

namespace {

// File systems stamp modification times in steps as coarse as 2 s (FAT, the memory cards' file
// system). A change made while the source is copied is certain to move its stamp only when the
// stamp it had before lies further back than this; a more recent source is hashed a second time.
constexpr auto kTimestampBlur = std::chrono::seconds(3);

IoError source_changed_or_copy_corrupt() {
    return IoError::own(IoErrorKind::other, std::string(kSourceChangedOrCopyCorrupt));
}

// What shows that a file is still the one it was: its size, modification time and identity.
struct FileStamp {
    std::uint64_t size = 0;
    FileTime modified{};
    FileIdentity identity;
};

IoResult<FileStamp> stamp_of(const Handle& file) {
    const auto attributes = ZV_TRY(platform::handle_attributes(file));
    return FileStamp{attributes.size, attributes.modified, attributes.identity};
}

// Nobody can be kept from writing a file here, so the source must show that nobody did while it was
// read: the same size and modification time, its name still designating it, and, when its time is
// too recent to prove anything, the same content read a second time.
IoResult<void> require_source_unchanged(const FileInFolder& source, const FileStamp& before,
                                        const StreamedContent& streamed,
                                        std::chrono::system_clock::time_point copy_started) {
    const auto after = ZV_TRY(stamp_of(source.file));
    if (streamed.bytes != before.size || after.size != before.size || after.modified != before.modified) {
        return std::unexpected(source_changed_or_copy_corrupt());
    }
    const auto named = platform::read_entry_attributes(source.folder, source.name);
    if (!named || named->identity != before.identity) {
        return std::unexpected(source_changed_or_copy_corrupt());
    }
    if (before.modified + kTimestampBlur < copy_started) {
        return {};
    }
    const auto again = ZV_TRY(hash_handle(source.file));
    if (again != streamed.digest) {
        return std::unexpected(source_changed_or_copy_corrupt());
    }
    return {};
}

// Reads the flushed copy back from the storage rather than from memory.
IoResult<void> require_copy_reads_back(const Handle& copy, const Sha256Digest& digest, platform::CachedPages pages) {
    const auto read_back = ZV_TRY(hash_read_back(copy, pages));
    if (read_back != digest) {
        return std::unexpected(source_changed_or_copy_corrupt());
    }
    return {};
}

// The published name must lead to the very file that was verified, unchanged since.
IoResult<Handle> reopen_published(const DirectoryChain& folder, std::string_view name, const FileStamp& verified) {
    auto published = ZV_TRY(open_regular_file_in(folder, name));
    const auto now = ZV_TRY(stamp_of(published));
    if (now.identity != verified.identity || now.size != verified.size || now.modified != verified.modified) {
        return std::unexpected(IoError::own(IoErrorKind::other, std::string(kPublishedCopyDiffers)));
    }
    return published;
}

// The temporary copies of one reading, each dropped at its first failure.
class CopyFanOut {
public:
    explicit CopyFanOut(std::span<const CopyTarget> targets) {
        copies_.reserve(targets.size());
        for (const CopyTarget& target : targets) {
            auto temp = create_temp_sibling(target.folder);
            if (!temp) {
                copies_.emplace_back(std::unexpected(temp.error()));
                continue;
            }
            copies_.emplace_back(PendingCopy{std::move(*temp), &target.folder, std::string(target.name), {}, 0});
        }
    }

    // Writes the block into every copy still standing; the device starts writing it at once.
    void write(std::span<const std::byte> block, std::uint64_t offset) {
        for (auto& copy : copies_) {
            if (!copy) {
                continue;
            }
            if (auto written = write_all(copy->temp.handle(), block); !written) {
                copy = std::unexpected(written.error());
                continue;
            }
            platform::start_writeback(copy->temp.handle(), offset, block.size());
        }
    }

    // Every copy still standing gets the source's time and what the source read as.
    void complete(const StreamedContent& streamed, FileTime modified) {
        for (auto& copy : copies_) {
            if (!copy) {
                continue;
            }
            if (auto timed = platform::set_modification_time(copy->temp.handle(), modified); !timed) {
                copy = std::unexpected(timed.error());
                continue;
            }
            copy->digest = streamed.digest;
            copy->bytes = streamed.bytes;
        }
    }

    std::vector<IoResult<PendingCopy>> fail_all(const IoError& error) {
        for (auto& copy : copies_) {
            copy = std::unexpected(error);
        }
        return std::move(copies_);
    }

    std::vector<IoResult<PendingCopy>> take() { return std::move(copies_); }

private:
    std::vector<IoResult<PendingCopy>> copies_;
};

// Reads the source once, writing every block into the copies, then requires the source unchanged.
IoResult<StreamedContent> read_source_into(const FileInFolder& source, const FileStamp& before, CopyFanOut& fan_out,
                                           const std::optional<ExpectedChecksum>& expected, const CopyHooks& hooks) {
    const auto copy_started = std::chrono::system_clock::now();
    std::uint64_t offset = 0;
    const auto write_block = [&](std::span<const std::byte> block) -> IoResult<void> {
        fan_out.write(block, offset);
        offset += block.size();
        return {};
    };
    auto streamed = ZV_TRY(stream_file(source.file, write_block));
    if (hooks.after_source_read) {
        hooks.after_source_read();
    }
    ZV_TRY(require_source_unchanged(source, before, streamed, copy_started));
    ZV_TRY(platform::check_alternate_streams(source.file));
    if (expected && to_hex(streamed.digest) != expected->checksum) {
        return std::unexpected(IoError::own(IoErrorKind::other, std::string(expected->mismatch_message)));
    }
    return streamed;
}

// A new name in a held folder for a copy: the path guard's name rules, and no link at it.
IoResult<void> check_target_name(const DirectoryChain& folder, std::string_view name) {
    if (name.empty()) {
        return std::unexpected(IoError::own(IoErrorKind::other, "Nom cible absent"));
    }
    ZV_TRY(check_name(std::string(name)));
    if (const auto standing = platform::read_entry_attributes(folder.folder(), name);
        standing && (standing->is_reparse_point() || standing->offline)) {
        // Worded by the walk from the root, as the safe open words it.
        ZV_TRY(refuse_linked_path(folder.path() / name));
    }
    return {};
}

IoResult<DurableCopy> copy_durably(const FileInFolder& source, const DirectoryChain& folder, std::string_view name,
                                   std::optional<ExpectedChecksum> expected = std::nullopt) {
    auto copied = ZV_TRY(copy_into_pinned_folder(source, folder, name, expected));
    // The new name survives a crash once its folder is flushed.
    ZV_TRY(platform::flush_handle(folder.folder()));
    return DurableCopy{std::move(copied.checksum), std::move(copied.copy)};
}

}  // namespace

PendingCopies write_pending_copies(const FileInFolder& source, std::span<const CopyTarget> targets,
                                   const std::optional<ExpectedChecksum>& expected, const CopyHooks& hooks) {
    const auto before = stamp_of(source.file);
    if (!before) {
        std::vector<IoResult<PendingCopy>> failed;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            failed.emplace_back(std::unexpected(before.error()));
        }
        return {std::unexpected(before.error()), std::move(failed)};
    }
    CopyFanOut fan_out(targets);
    auto streamed = read_source_into(source, *before, fan_out, expected, hooks);
    if (!streamed) {
        return {std::unexpected(streamed.error()), fan_out.fail_all(streamed.error())};
    }
    fan_out.complete(*streamed, before->modified);
    return {std::move(streamed), fan_out.take()};
}

IoResult<void> confirm_pending_copy(PendingCopy& copy, const CopyHooks& hooks) {
    ZV_TRY(platform::flush_handle(copy.temp.handle()));
    if (hooks.before_copy_read_back) {
        hooks.before_copy_read_back(copy.temp.handle());
    }
    ZV_TRY(require_copy_reads_back(copy.temp.handle(), copy.digest, platform::CachedPages::drop));
    return platform::check_alternate_streams(copy.temp.handle());
}

IoResult<void> flush_file_system_of(const PendingCopy& copy) {
    return platform::flush_file_system_of(copy.temp.handle());
}

void start_reading_back(const PendingCopy& copy) noexcept { platform::prepare_read_back(copy.temp.handle()); }

IoResult<void> finish_reading_back(const PendingCopy& copy) {
    ZV_TRY(require_copy_reads_back(copy.temp.handle(), copy.digest, platform::CachedPages::dropped_already));
    return platform::check_alternate_streams(copy.temp.handle());
}

IoResult<UnflushedCopy> publish_pending_copy(PendingCopy& copy) {
    const auto copy_stamp = ZV_TRY(stamp_of(copy.temp.handle()));
    ZV_TRY(publish_temp_file_unflushed(copy.temp, *copy.folder, copy.name));
    close_temp_file(copy.temp);
    // The safe open of the reopening checks the published file's extra data streams.
    auto reopened = ZV_TRY(reopen_published(*copy.folder, copy.name, copy_stamp));
    return UnflushedCopy{to_hex(copy.digest), std::move(reopened), copy.bytes};
}

void remove_stale_temp_siblings(const DirectoryChain& folder) noexcept {
    try {
        const auto entries = platform::list_directory_entries(folder.folder());
        if (!entries) {
            return;
        }
        for (const auto& entry : *entries) {
            const bool ours = is_temp_sibling_name(entry.name) && entry.kind == platform::FileKind::regular &&
                              !entry.reparse_point && !entry.offline;
            if (!ours) {
                continue;
            }
            // Opened without following a link; a file that a live writer holds is left alone.
            auto stale = platform::open_at(folder.folder(), entry.name, platform::OpenMode::read_movable_file);
            if (!stale) {
                continue;
            }
            if (const auto locked = try_lock_exclusively(*stale); locked && *locked) {
                (void)platform::delete_handle(*stale);
            }
        }
    } catch (const std::exception&) {
        // Out of memory while listing: the leftovers stay for a later run.
    }
}

IoResult<UnflushedCopy> copy_into_pinned_folder(const FileInFolder& source, const DirectoryChain& target_folder,
                                                std::string_view target_name, std::optional<ExpectedChecksum> expected,
                                                const CopyHooks& hooks) {
    const CopyTarget target{target_folder, target_name};
    auto written = write_pending_copies(source, std::span(&target, 1), expected, hooks);
    auto& copy = written.copies.front();
    if (!copy) {
        return std::unexpected(copy.error());
    }
    ZV_TRY(confirm_pending_copy(*copy, hooks));
    return publish_pending_copy(*copy);
}

IoResult<VerifiedCopy> copy_handle_verified(PinnedFile& source, const OutputRoot& root,
                                            const std::filesystem::path& target,
                                            std::optional<ExpectedChecksum> expected, const CopyHooks& hooks) {
    auto place = ZV_TRY(place_of_target(root, target));
    const std::string source_name = platform::path_bytes(source.path().filename());
    auto copied = ZV_TRY(copy_into_pinned_folder(FileInFolder{source.file(), source.chain().folder(), source_name},
                                                 place.folder, place.name, expected, hooks));
    // The new name survives a crash once its folder is flushed.
    ZV_TRY(platform::flush_handle(place.folder.folder()));
    auto path = place.folder.path() / place.name;
    return VerifiedCopy{std::move(copied.checksum),
                        PinnedFile(std::move(place.folder), std::move(copied.copy), std::move(path)), copied.bytes};
}

IoResult<VerifiedCopy> copy_file_verified(const std::filesystem::path& source, const OutputRoot& root,
                                          const std::filesystem::path& target, const CopyHooks& hooks) {
    auto pinned = ZV_TRY(open_regular_file(source, platform::OpenMode::read_existing_file));
    return copy_handle_verified(pinned, root, target, std::nullopt, hooks);
}

IoResult<DurableCopy> copy_open_file_into_folder(const FileInFolder& source, const DirectoryChain& folder,
                                                 std::string_view name, std::optional<ExpectedChecksum> expected) {
    ZV_TRY(check_target_name(folder, name));
    return copy_durably(source, folder, name, expected);
}

IoResult<std::string> copy_file_into_folder(const std::filesystem::path& source, const DirectoryChain& folder,
                                            std::string_view name) {
    ZV_TRY(check_target_name(folder, name));
    auto pinned = ZV_TRY(open_regular_file(source, platform::OpenMode::read_existing_file));
    const std::string source_name = platform::path_bytes(pinned.path().filename());
    auto copied = ZV_TRY(copy_durably(FileInFolder{pinned.file(), pinned.chain().folder(), source_name}, folder, name));
    return std::move(copied.checksum);
}

IoResult<VerifiedCopy> copy_file_if_unchanged(const std::filesystem::path& source, const OutputRoot& root,
                                              const std::filesystem::path& target, std::string_view expected_checksum) {
    auto pinned = ZV_TRY(open_regular_file(source, platform::OpenMode::read_existing_file));
    // A source refused for having changed leaves nothing behind, not even the folder its copy would
    // have created: where that folder cannot be opened yet, the source is checked before it is made.
    if (!root.open_folder(target.parent_path(), false)) {
        const auto checksum = ZV_TRY(sha256_handle(pinned.file()));
        if (checksum != expected_checksum) {
            return std::unexpected(IoError::own(IoErrorKind::other, std::string(kSourceChangedSincePlan)));
        }
    }
    return copy_handle_verified(pinned, root, target, ExpectedChecksum{expected_checksum, kSourceChangedSincePlan});
}

}  // namespace zv::core
