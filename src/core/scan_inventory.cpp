#include "core/scan_inventory.hpp"

#include "core/checksum.hpp"
#include "core/media_kind.hpp"
#include "core/path_guard.hpp"
#include "platform/path_text.hpp"
#include "runtime/clock.hpp"
#include "runtime/timestamp.hpp"
#include "text/ascii.hpp"
#include "text/failure.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace zv::core {

namespace {

namespace fs = std::filesystem;

struct ScanStamp {
    std::uint64_t size = 0;
    platform::FileTime modified{};
};

std::expected<ScanStamp, std::string> scan_stamp_of(const platform::Handle& file) {
    const auto attributes = ZV_TRY(platform::handle_attributes(file));
    return ScanStamp{attributes.size, attributes.modified};
}

MediaFingerprint describe(const fs::path& path, const ScanStamp& stamp, const Sha256Digest& digest) {
    std::string extension = text::upper_ascii(file_extension(platform::path_bytes(path.filename())));
    const std::string_view kind = classify_media_extension(extension);
    return MediaFingerprint{.path = platform::display_path(path),
                            .file_name = platform::display_path(path.filename()),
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

namespace {

// Steps 2 to 6 of the fingerprint, on a file opened by the safe open; the caller closes it.
std::expected<MediaFingerprint, std::string> fingerprint_open_file(const platform::Handle& file, const fs::path& path,
                                                                   const ScanHooks& hooks) {
    const auto before = ZV_TRY(scan_stamp_of(file));
    const auto content = ZV_TRY(stream_file(file));
    if (hooks.after_content_read) {
        hooks.after_content_read(path);
    }
    const auto after = ZV_TRY(scan_stamp_of(file));
    if (content.bytes != before.size || after.size != before.size || after.modified != before.modified) {
        return std::unexpected(std::string(kSourceChangedDuringScan));
    }
    if (before.modified.time_since_epoch().count() < 0) {
        return std::unexpected(std::string(kTimeBeforeEpoch));
    }
    return describe(path, before, content.digest);
}

// A listed file fingerprinted through its held folder: the listing is sorted, so the files of one
// folder follow each other and each folder is entered once, instead of pinning every folder of the
// path again for each file.
std::expected<MediaFingerprint, std::string> fingerprint_listed_file(platform::IoResult<WalkedFiles>& walked,
                                                                     const fs::path& file, const ScanHooks& hooks) {
    if (!walked) {
        return text::fail(walked.error());
    }
    const auto opened = ZV_TRY(walked->open_file(file));
    return fingerprint_open_file(opened, file, hooks);
}

// Fingerprints the listed files in their order; the folders held for them are released before the
// second listing.
void fingerprint_listed_files(const fs::path& folder, const std::vector<fs::path>& files, const ScanHooks& hooks,
                              MediaInventory& inventory) {
    auto walked = WalkedFiles::open(folder);
    inventory.files.reserve(files.size());
    for (const fs::path& file : files) {
        auto fingerprint = fingerprint_listed_file(walked, file, hooks);
        if (fingerprint) {
            inventory.files.push_back(std::move(*fingerprint));
        } else {
            inventory.issues.push_back(
                issue(platform::display_path(file), kIssueFileUnreadable, std::move(fingerprint.error())));
        }
    }
}

}  // namespace

std::expected<MediaFingerprint, std::string> fingerprint_media_file(const fs::path& path, const ScanHooks& hooks) {
    // The pinned file and its folders are released on every way out.
    const auto opened = ZV_TRY(open_regular_file(path, platform::OpenMode::read_existing_file));
    return fingerprint_open_file(opened.file(), path, hooks);
}

MediaInventory scan_folder_inventory(const fs::path& folder, const ScanHooks& hooks) {
    MediaInventory inventory{.root = platform::display_path(canonicalize_lenient(folder)),
                             .start_time = runtime::format_utc_fixed(runtime::wall_now()),
                             .files = {},
                             .issues = {}};
    auto listing = inventory_folder(folder);
    if (!listing) {
        inventory.issues.push_back(issue(inventory.root, kIssueScanFailed, platform::error_text(listing.error())));
        return inventory;
    }
    inventory.issues = std::move(listing->issues);
    fingerprint_listed_files(folder, listing->files, hooks, inventory);
    if (hooks.before_second_listing) {
        hooks.before_second_listing();
    }
    if (auto closing = recheck(folder, inventory.root, listing->files)) {
        inventory.issues.push_back(std::move(*closing));
    }
    return inventory;
}

std::string catalogue_path_key(const fs::path& path, LetterCase letter_case) {
    std::string text = platform::display_path(canonicalize_lenient(path));
    if (letter_case == LetterCase::folded) {
        text = lower_case(text);
    }
    return platform::path_bytes(platform::path_of_bytes(text));
}

bool same_catalogue_path(const fs::path& a, const fs::path& b) {
    return catalogue_path_key(a) == catalogue_path_key(b);
}

std::string CataloguePathKeys::key_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return catalogue_path_key(platform::path_of_bytes(path), letter_case_);
    }
    const std::string_view name = std::string_view(path).substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        return catalogue_path_key(platform::path_of_bytes(path), letter_case_);
    }
    const std::string_view folder = std::string_view(path).substr(0, slash == 0 ? 1 : slash);
    if (folder != folder_ || folder_key_.empty()) {
        folder_ = folder;
        folder_key_ = catalogue_path_key(platform::path_of_bytes(folder_), letter_case_);
    }
    // A folder that resolved to nothing keeps the whole path's own fallback (so does every folder
    // of a Windows drive, whose keys do not begin with "/": the whole path's key, taken each time).
    if (!folder_key_.starts_with('/')) {
        return catalogue_path_key(platform::path_of_bytes(path), letter_case_);
    }
    std::string key = folder_key_;
    if (!key.ends_with('/')) {
        key += '/';
    }
    const std::string shown_name = text::lossy_utf8(name);
    key += letter_case_ == LetterCase::folded ? lower_case(shown_name) : shown_name;
    return key;
}

}  // namespace zv::core
