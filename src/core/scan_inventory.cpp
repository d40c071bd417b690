#include "core/scan_inventory.hpp"

#include "core/checksum.hpp"
#include "core/media_kind.hpp"
#include "core/path_guard.hpp"
#include "runtime/clock.hpp"
#include "runtime/timestamp.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace zv::core {

namespace {

namespace fs = std::filesystem;

std::string path_text(const fs::path& path) { return text::lossy_utf8(path.native()); }

std::string upper_ascii(std::string text) {
    std::ranges::transform(text, text.begin(),
                           [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return text;
}

struct Stamp {
    std::uint64_t size = 0;
    platform::FileTime modified{};
};

std::expected<Stamp, std::string> stamp_of(const platform::Handle& file) {
    const auto attributes = platform::handle_attributes(file);
    if (!attributes) {
        return std::unexpected(platform::error_text(attributes.error()));
    }
    return Stamp{attributes->size, attributes->modified};
}

MediaFingerprint describe(const fs::path& path, const Stamp& stamp, const Sha256Digest& digest) {
    std::string extension = upper_ascii(file_extension(path.filename().native()));
    const std::string_view kind = classify_media_extension(extension);
    return MediaFingerprint{.path = path_text(path),
                            .file_name = path_text(path.filename()),
                            .extension = std::move(extension),
                            .media_kind = std::string(kind),
                            .size = stamp.size,
                            .checksum = to_hex(digest),
                            .modified_ns = std::to_string(stamp.modified.time_since_epoch().count())};
}

IssueRecord issue(std::string path, std::string_view code, std::string message) {
    return IssueRecord{std::move(path), std::string(code), std::move(message)};
}

// The closing issue of the second listing, if any: the folder changed while it was read when the
// second listing meets any issue at all or lists other paths.
std::optional<IssueRecord> recheck(const fs::path& folder, const std::string& root,
                                   const std::vector<fs::path>& first_listing) {
    const auto second = inventory_folder(folder);
    if (!second) {
        return issue(root, kIssueRecheckFailed, platform::error_text(second.error()));
    }
    const bool same = second->issues.empty() &&
                      std::ranges::equal(second->files, first_listing,
                                         [](const fs::path& a, const fs::path& b) { return paths_equal(a, b); });
    if (same) {
        return std::nullopt;
    }
    return issue(root, kIssueInventoryChanged, std::string(kInventoryChangedMessage));
}

}  // namespace

std::expected<MediaFingerprint, std::string> fingerprint_media_file(const fs::path& path, const ScanHooks& hooks) {
    // The pinned file and its folders are released on every way out.
    const auto opened = open_regular_file(path, platform::OpenMode::read_existing_file);
    if (!opened) {
        return std::unexpected(platform::error_text(opened.error()));
    }
    const auto before = stamp_of(opened->file());
    if (!before) {
        return std::unexpected(before.error());
    }
    const auto content = stream_file(opened->file());
    if (!content) {
        return std::unexpected(platform::error_text(content.error()));
    }
    if (hooks.after_content_read) {
        hooks.after_content_read(path);
    }
    const auto after = stamp_of(opened->file());
    if (!after) {
        return std::unexpected(after.error());
    }
    if (content->bytes != before->size || after->size != before->size || after->modified != before->modified) {
        return std::unexpected(std::string(kSourceChangedDuringScan));
    }
    if (before->modified.time_since_epoch().count() < 0) {
        return std::unexpected(std::string(kTimeBeforeEpoch));
    }
    return describe(path, *before, content->digest);
}

MediaInventory scan_folder_inventory(const fs::path& folder, const ScanHooks& hooks) {
    MediaInventory inventory{.root = path_text(canonicalize_lenient(folder)),
                             .start_time = runtime::format_utc_fixed(runtime::wall_now()),
                             .files = {},
                             .issues = {}};
    auto listing = inventory_folder(folder);
    if (!listing) {
        inventory.issues.push_back(issue(inventory.root, kIssueScanFailed, platform::error_text(listing.error())));
        return inventory;
    }
    inventory.issues = std::move(listing->issues);
    inventory.files.reserve(listing->files.size());
    for (const fs::path& file : listing->files) {
        auto fingerprint = fingerprint_media_file(file, hooks);
        if (fingerprint) {
            inventory.files.push_back(std::move(*fingerprint));
        } else {
            inventory.issues.push_back(issue(path_text(file), kIssueFileUnreadable, std::move(fingerprint.error())));
        }
    }
    if (hooks.before_second_listing) {
        hooks.before_second_listing();
    }
    if (auto closing = recheck(folder, inventory.root, listing->files)) {
        inventory.issues.push_back(std::move(*closing));
    }
    return inventory;
}

std::string catalogue_path_key(const fs::path& path) { return folded_canonical_path(path).native(); }

bool same_catalogue_path(const fs::path& a, const fs::path& b) {
    return catalogue_path_key(a) == catalogue_path_key(b);
}

}  // namespace zv::core
