#include "core/safe_copy.hpp"

#include "core/checksum.hpp"
#include "core/safe_write.hpp"

#include <chrono>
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
    return IoError::own(IoErrorKind::Other, std::string(kSourceChangedOrCopyCorrupt));
}

// What shows that a file is still the one it was: its size, modification time and identity.
struct FileStamp {
    std::uint64_t size = 0;
    FileTime modified{};
    FileIdentity identity;
};

IoResult<FileStamp> stamp_of(const Handle& file) {
    const auto attributes = platform::handle_attributes(file);
    if (!attributes) {
        return std::unexpected(attributes.error());
    }
    return FileStamp{attributes->size, attributes->modified, attributes->identity};
}

// Reads the source once from its first byte; each block is hashed and written to the copy, whose
// device starts writing it at once.
IoResult<StreamedContent> stream_into(const Handle& source, const Handle& copy) {
    std::uint64_t written = 0;
    return stream_file(source, [&](std::span<const std::byte> block) -> IoResult<void> {
        if (auto all = write_all(copy, block); !all) {
            return all;
        }
        start_writeback(copy, written, block.size());
        written += block.size();
        return {};
    });
}

// Nobody can be kept from writing a file here, so the source must show that nobody did while it was
// read: the same size and modification time, its name still designating it, and, when its time is
// too recent to prove anything, the same content read a second time.
IoResult<void> require_source_unchanged(const FileInFolder& source, const FileStamp& before,
                                        const StreamedContent& streamed,
                                        std::chrono::system_clock::time_point copy_started) {
    const auto after = stamp_of(source.file);
    if (!after) {
        return std::unexpected(after.error());
    }
    if (streamed.bytes != before.size || after->size != before.size || after->modified != before.modified) {
        return std::unexpected(source_changed_or_copy_corrupt());
    }
    const auto named = platform::read_entry_attributes(source.folder.folder(), source.name);
    if (!named || named->identity != before.identity) {
        return std::unexpected(source_changed_or_copy_corrupt());
    }
    if (before.modified + kTimestampBlur < copy_started) {
        return {};
    }
    const auto again = hash_handle(source.file);
    if (!again) {
        return std::unexpected(again.error());
    }
    if (*again != streamed.digest) {
        return std::unexpected(source_changed_or_copy_corrupt());
    }
    return {};
}

// Reads the flushed copy back from the storage itself rather than from memory.
IoResult<void> require_copy_reads_back(const Handle& copy, const Sha256Digest& digest) {
    evict_cached_pages(copy);
    const auto read_back = hash_handle(copy);
    if (!read_back) {
        return std::unexpected(read_back.error());
    }
    if (*read_back != digest) {
        return std::unexpected(source_changed_or_copy_corrupt());
    }
    return {};
}

IoResult<void> require_no_extra_streams(const Handle& first, const Handle& second) {
    if (auto streams = platform::check_alternate_streams(first); !streams) {
        return streams;
    }
    return platform::check_alternate_streams(second);
}

// The published name must lead to the very file that was verified, unchanged since.
IoResult<Handle> reopen_published(const DirectoryChain& folder, std::string_view name, const FileStamp& verified) {
    auto published = open_regular_file_in(folder, name);
    if (!published) {
        return published;
    }
    const auto now = stamp_of(*published);
    if (!now) {
        return std::unexpected(now.error());
    }
    if (now->identity != verified.identity || now->size != verified.size || now->modified != verified.modified) {
        return std::unexpected(IoError::own(IoErrorKind::Other, std::string(kPublishedCopyDiffers)));
    }
    return published;
}

// Writes the verified temporary copy, up to (not including) its publication.
IoResult<StreamedContent> write_verified_copy(const FileInFolder& source, const FileStamp& before,
                                              const TempFile& temp,
                                              const std::optional<ExpectedChecksum>& expected,
                                              const CopyHooks& hooks) {
    const auto copy_started = std::chrono::system_clock::now();
    const auto streamed = stream_into(source.file, temp.handle());
    if (!streamed) {
        return streamed;
    }
    if (hooks.after_source_read) {
        hooks.after_source_read();
    }
    if (auto unchanged = require_source_unchanged(source, before, *streamed, copy_started); !unchanged) {
        return std::unexpected(unchanged.error());
    }
    if (expected && to_hex(streamed->digest) != expected->checksum) {
        return std::unexpected(IoError::own(IoErrorKind::Other, std::string(expected->mismatch_message)));
    }
    if (auto timed = platform::set_modification_time(temp.handle(), before.modified); !timed) {
        return std::unexpected(timed.error());
    }
    if (auto flushed = platform::flush_handle(temp.handle()); !flushed) {
        return std::unexpected(flushed.error());
    }
    if (hooks.before_copy_read_back) {
        hooks.before_copy_read_back(temp.handle());
    }
    if (auto read_back = require_copy_reads_back(temp.handle(), streamed->digest); !read_back) {
        return std::unexpected(read_back.error());
    }
    if (auto streams = require_no_extra_streams(source.file, temp.handle()); !streams) {
        return std::unexpected(streams.error());
    }
    return streamed;
}

}  // namespace

IoResult<Handle> open_regular_file_in(const DirectoryChain& folder, std::string_view name) {
    const auto path = folder.path() / name;
    if (auto named = check_path_syntax(path); !named) {
        return std::unexpected(named.error());
    }
    const auto entry = platform::read_entry_attributes(folder.folder(), name);
    if (entry && (entry->is_reparse_point() || entry->offline)) {
        // The path guard words the refusal, as it does for the safe open.
        if (auto unlinked = refuse_linked_path(path); !unlinked) {
            return std::unexpected(unlinked.error());
        }
    }
    auto file = platform::open_at(folder.folder(), name, platform::OpenMode::ReadExistingFile);
    if (!file) {
        return file;
    }
    const auto attributes = platform::handle_attributes(*file);
    if (!attributes) {
        return std::unexpected(attributes.error());
    }
    if (!attributes->is_plain_file()) {
        return std::unexpected(IoError::own(IoErrorKind::PermissionDenied, "Fichier spécial ou lien refusé"));
    }
    if (auto streams = platform::check_alternate_streams(*file); !streams) {
        return std::unexpected(streams.error());
    }
    return file;
}

IoResult<UnflushedCopy> copy_into_pinned_folder(const FileInFolder& source, const DirectoryChain& target_folder,
                                                std::string_view target_name, std::optional<ExpectedChecksum> expected,
                                                const CopyHooks& hooks) {
    const auto before = stamp_of(source.file);
    if (!before) {
        return std::unexpected(before.error());
    }
    auto temp = create_temp_sibling(target_folder);
    if (!temp) {
        return std::unexpected(temp.error());
    }
    const auto streamed = write_verified_copy(source, *before, *temp, expected, hooks);
    if (!streamed) {
        return std::unexpected(streamed.error());
    }
    const auto copy_stamp = stamp_of(temp->handle());
    if (!copy_stamp) {
        return std::unexpected(copy_stamp.error());
    }
    if (auto published = publish_temp_file_unflushed(*temp, target_folder, target_name); !published) {
        return std::unexpected(published.error());
    }
    close_temp_file(*temp);
    auto copy = reopen_published(target_folder, target_name, *copy_stamp);
    if (!copy) {
        return std::unexpected(copy.error());
    }
    if (auto streams = require_no_extra_streams(source.file, *copy); !streams) {
        return std::unexpected(streams.error());
    }
    return UnflushedCopy{to_hex(streamed->digest), std::move(*copy), streamed->bytes};
}

IoResult<VerifiedCopy> copy_handle_verified(PinnedFile& source, const std::filesystem::path& target,
                                            std::optional<ExpectedChecksum> expected, const CopyHooks& hooks) {
    auto place = place_of_target(target);
    if (!place) {
        return std::unexpected(place.error());
    }
    const std::string source_name = source.path().filename().native();
    auto copied = copy_into_pinned_folder(FileInFolder{source.file(), source.chain(), source_name}, place->folder,
                                          place->name, expected, hooks);
    if (!copied) {
        return std::unexpected(copied.error());
    }
    // The new name survives a crash once its folder is flushed.
    if (auto flushed = platform::flush_handle(place->folder.folder()); !flushed) {
        return std::unexpected(flushed.error());
    }
    auto path = place->folder.path() / place->name;
    return VerifiedCopy{std::move(copied->checksum), PinnedFile(std::move(place->folder), std::move(copied->copy), std::move(path)),
                        copied->bytes};
}

IoResult<VerifiedCopy> copy_file_verified(const std::filesystem::path& source,
                                          const std::filesystem::path& target, const CopyHooks& hooks) {
    auto pinned = open_regular_file(source, platform::OpenMode::ReadExistingFile);
    if (!pinned) {
        return std::unexpected(pinned.error());
    }
    return copy_handle_verified(*pinned, target, std::nullopt, hooks);
}

IoResult<VerifiedCopy> copy_file_if_unchanged(const std::filesystem::path& source,
                                              const std::filesystem::path& target,
                                              std::string_view expected_checksum) {
    auto pinned = open_regular_file(source, platform::OpenMode::ReadExistingFile);
    if (!pinned) {
        return std::unexpected(pinned.error());
    }
    return copy_handle_verified(*pinned, target, ExpectedChecksum{expected_checksum, kSourceChangedSincePlan});
}

}  // namespace zv::core
