#include "core/safe_write.hpp"

#include "core/checksum.hpp"
#include "platform/path_text.hpp"
#include "runtime/uuid.hpp"
#include "text/failure.hpp"

#include <algorithm>
#include <utility>

namespace zv::core {

using platform::Handle;
using platform::IoError;
using platform::IoErrorKind;
using platform::IoResult;

namespace {

constexpr unsigned kMaxNumberedVariant = 9999;
constexpr std::string_view kTempPrefix = ".zvkd-";
constexpr std::string_view kTempSuffix = ".tmp";
static_assert(kTempSiblingNameBytes == kTempPrefix.size() + 36 + kTempSuffix.size());

// The bytes of a text, as the file functions take them.
std::span<const std::byte> bytes_of(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

// "xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx" in lower-case hexadecimal, as runtime::new_uuid writes it.
bool is_version4_uuid(std::string_view text) noexcept {
    constexpr std::string_view uuid_shape = "........-....-4...-....-............";
    if (text.size() != uuid_shape.size() || std::string_view("89ab").find(text[19]) == std::string_view::npos) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (uuid_shape[i] == '.' ? !hex : c != uuid_shape[i]) {
            return false;
        }
    }
    return true;
}

// The storage must give a flushed file's bytes back as they were in memory: they are read back from
// the storage rather than from memory.
IoResult<void> require_reads_back(const TempFile& temp, const Sha256Digest& digest, platform::CachedPages pages) {
    const auto written = ZV_TRY(hash_read_back(temp.handle(), pages));
    if (written != digest) {
        return std::unexpected(IoError::own(IoErrorKind::other, "Vérification de l'export échouée"));
    }
    return {};
}

// A file of a group is checked on the storage by its own reading back, made already, or by the
// group's flush of the file system and its reading back now.
IoResult<void> require_verified_in_group(const StagedWrite& file, const IoResult<void>& group_flushed) {
    if (file.verified) {
        return {};
    }
    if (!group_flushed) {
        return group_flushed;
    }
    return require_reads_back(file.temp, file.digest, platform::CachedPages::dropped_already);
}

// Writes the bytes into a new temporary file of the folder, flushes it, and reads it back from the
// storage to compare it with the bytes in memory. The file is removed unless the caller keeps it.
IoResult<TempFile> write_verified_temp(const DirectoryChain& folder, std::string_view bytes) {
    auto staged = ZV_TRY(stage_unique_write(folder, std::string(), bytes));
    ZV_TRY(verify_staged_write(staged));
    return std::move(staged.temp);
}

// Gives the temporary file the first free name among the name and its numbered variants, without
// flushing the folder: the rename alone decides atomically whether a name is free.
IoResult<std::string> publish_under_free_name(TempFile& temp, const DirectoryChain& folder, std::string_view name) {
    for (unsigned n = 0; n <= kMaxNumberedVariant; ++n) {
        std::string candidate = numbered_file_name(name, n);
        auto published = publish_temp_file_unflushed(temp, folder, candidate);
        if (published) {
            return candidate;
        }
        if (temp.kept() || published.error().kind() != IoErrorKind::already_exists) {
            return std::unexpected(published.error());
        }
    }
    return std::unexpected(IoError::own(IoErrorKind::already_exists, "Trop de collisions de noms"));
}

}  // namespace

// ---- temporary files --------------------------------------------------------------------------

TempFile::TempFile(TempFile&& other) noexcept
    : handle_(std::move(other.handle_)), name_(std::move(other.name_)), kept_(std::exchange(other.kept_, true)) {}

TempFile::~TempFile() { close(); }

void TempFile::close() noexcept {
    if (!handle_.is_open()) {
        return;
    }
    if (!kept_) {
        // The removal checks that the name still designates this very file; should it fail, the
        // only thing left behind is a hidden temporary file of ours, never a user's file.
        (void)platform::delete_handle(handle_);
    }
    handle_.close();
}

IoResult<TempFile> create_temp_sibling(const DirectoryChain& folder) {
    const std::string name = std::string(kTempPrefix) + runtime::new_uuid() + std::string(kTempSuffix);
    auto handle = ZV_TRY(platform::open_at(folder.folder(), name, platform::OpenMode::create_private_file));
    TempFile temp(std::move(handle), name);
    // Where the file system cannot lock, the file goes unlocked: no sweep can lock it either, so
    // none removes it.
    if (auto locked = platform::lock_without_waiting(temp.handle());
        !locked && platform::is_sharing_violation(locked.error())) {
        // Only a sweep of stale temporary files can hold a file this new: it is dropped.
        return std::unexpected(std::move(locked.error()));
    }
    return temp;
}

bool is_temp_sibling_name(std::string_view name) noexcept {
    if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) {
        return false;
    }
    const std::string_view uuid =
        name.substr(kTempPrefix.size(), name.size() - kTempPrefix.size() - kTempSuffix.size());
    return is_version4_uuid(uuid);
}

IoResult<bool> try_lock_exclusively(const Handle& file) noexcept {
    auto locked = platform::lock_without_waiting(file);
    if (locked) {
        return true;
    }
    if (platform::is_sharing_violation(locked.error())) {
        return false;
    }
    return std::unexpected(std::move(locked.error()));
}

IoResult<void> publish_temp_file_unflushed(TempFile& temp, const DirectoryChain& folder, std::string_view name) {
    if (name.empty()) {
        return std::unexpected(IoError::own(IoErrorKind::other, "Nom cible absent"));
    }
    ZV_TRY(platform::rename_handle_no_replace(temp.handle_, folder.folder(), name));
    temp.name_ = name;
    temp.kept_ = true;
    return {};
}

IoResult<void> publish_temp_file(TempFile& temp, const DirectoryChain& folder, const std::filesystem::path& target) {
    ZV_TRY(publish_temp_file_unflushed(temp, folder, platform::path_bytes(target.filename())));
    return platform::flush_handle(folder.folder());
}

void close_temp_file(TempFile& temp) noexcept { temp.close(); }

// ---- writing ----------------------------------------------------------------------------------

IoResult<void> write_all(const Handle& file, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const auto written = ZV_TRY(platform::write_handle(file, bytes));
        if (written == 0) {
            return std::unexpected(IoError::own(IoErrorKind::write_zero, "failed to write whole buffer"));
        }
        bytes = bytes.subspan(written);
    }
    return {};
}

IoResult<TargetPlace> place_of_target(const OutputRoot& root, const std::filesystem::path& target) {
    const auto absolute = ZV_TRY(platform::make_absolute(target));
    if (absolute.relative_path().empty()) {
        return std::unexpected(IoError::own(IoErrorKind::other, "Parent absent"));
    }
    auto folder = ZV_TRY(root.open_folder(absolute.parent_path(), true));
    ZV_TRY(refuse_linked_path(target));
    return TargetPlace{std::move(folder), platform::path_bytes(absolute.filename())};
}

IoResult<VerifiedFile> stage_verified_file(const OutputRoot& root, const std::filesystem::path& target,
                                           std::string_view bytes) {
    auto place = ZV_TRY(place_of_target(root, target));
    auto temp = ZV_TRY(write_verified_temp(place.folder, bytes));
    return VerifiedFile{std::move(place), std::move(temp)};
}

IoResult<void> write_file_verified(const OutputRoot& root, const std::filesystem::path& target,
                                   std::string_view bytes) {
    auto staged = ZV_TRY(stage_verified_file(root, target, bytes));
    return publish_temp_file(staged.temp, staged.place.folder, target);
}

IoResult<platform::FileIdentity> write_file_verified_in(const DirectoryChain& folder, std::string_view name,
                                                        std::string_view bytes) {
    auto temp = ZV_TRY(write_verified_temp(folder, bytes));
    // A rename keeps the file's identity: read now, it is the published file's.
    const auto attributes = ZV_TRY(platform::handle_attributes(temp.handle()));
    ZV_TRY(publish_temp_file_unflushed(temp, folder, name));
    ZV_TRY(platform::flush_handle(folder.folder()));
    return attributes.identity;
}

std::string numbered_file_name(std::string_view file_name, unsigned n) {
    if (n == 0) {
        return std::string(file_name);
    }
    const auto dot = file_name.rfind('.');
    const bool has_extension = dot != std::string_view::npos && dot != 0;
    const std::string_view stem = has_extension ? file_name.substr(0, dot) : file_name;
    std::string name = std::string(stem) + "_" + std::to_string(n);
    if (has_extension) {
        name += file_name.substr(dot);
    }
    return name;
}

IoResult<std::filesystem::path> write_unique_file(const OutputRoot& root, const std::filesystem::path& target,
                                                  std::string_view bytes) {
    // The content is written and verified once; each candidate name is then tried by the rename.
    auto staged = ZV_TRY(stage_verified_file(root, target, bytes));
    const auto name = ZV_TRY(publish_under_free_name(staged.temp, staged.place.folder, staged.place.name));
    ZV_TRY(platform::flush_handle(staged.place.folder.folder()));
    return target.parent_path() / name;
}

IoResult<StagedWrite> stage_unique_write(const DirectoryChain& folder, std::string name, std::string_view bytes) {
    auto temp = ZV_TRY(create_temp_sibling(folder));
    ZV_TRY(write_all(temp.handle(), bytes_of(bytes)));
    return StagedWrite{std::move(temp), sha256_bytes(bytes), std::move(name)};
}

IoResult<void> verify_staged_write(StagedWrite& file) {
    ZV_TRY(platform::flush_handle(file.temp.handle()));
    ZV_TRY(require_reads_back(file.temp, file.digest, platform::CachedPages::drop));
    file.verified = true;
    return {};
}

std::vector<IoResult<std::string>> write_unique_files(const DirectoryChain& folder, std::vector<StagedWrite>& staged) {
    std::vector<IoResult<std::string>> outcomes;
    outcomes.reserve(staged.size());
    // One flush of the file system makes every file not yet verified durable at once.
    const auto unverified = std::ranges::find(staged, false, &StagedWrite::verified);
    const auto flushed =
        unverified == staged.end() ? IoResult<void>{} : platform::flush_file_system_of(unverified->temp.handle());
    // Their pages are dropped and asked again before the first is read, so that the reads of the
    // storage overlap.
    for (StagedWrite& file : staged) {
        if (!file.verified) {
            platform::prepare_read_back(file.temp.handle());
        }
    }
    for (StagedWrite& file : staged) {
        if (auto checked = require_verified_in_group(file, flushed); !checked) {
            outcomes.emplace_back(std::unexpected(checked.error()));
        } else {
            outcomes.push_back(publish_under_free_name(file.temp, folder, file.name));
        }
        close_temp_file(file.temp);
    }
    staged.clear();
    const bool published = std::ranges::any_of(outcomes, [](const auto& outcome) { return outcome.has_value(); });
    if (!published) {
        return outcomes;
    }
    if (auto names_flushed = platform::flush_handle(folder.folder()); !names_flushed) {
        for (auto& outcome : outcomes) {
            if (outcome) {
                outcome = std::unexpected(names_flushed.error());
            }
        }
    }
    return outcomes;
}

}  // namespace zv::core
