#pragma once

// The first half of a media scan: the folder listed by the one folder walk, every file read once and
// fingerprinted (SHA-256, size, modification time, media kind), then the folder listed again. A
// difference between the two listings means the folder changed while it was read: the inventory
// then says so, so that no file is wrongly recorded as gone. Nothing here touches the catalogue, and
// nothing fails: every problem becomes an issue, and an inventory without issue is complete.

#include "core/folder_walk.hpp"
#include "platform/path_text.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::core {

inline constexpr std::string_view kIssueScanFailed = "SCAN_FAILED";
inline constexpr std::string_view kIssueFileUnreadable = "FILE_UNREADABLE";
inline constexpr std::string_view kIssueRecheckFailed = "RECHECK_FAILED";
inline constexpr std::string_view kIssueInventoryChanged = "INVENTORY_CHANGED";
inline constexpr std::string_view kInventoryChangedMessage =
    "Le dossier a changé pendant le scan ; disparitions non appliquées";
inline constexpr std::string_view kSourceChangedDuringScan = "Source modifiée pendant le relevé : relancez le scan";
inline constexpr std::string_view kTimeBeforeEpoch = "second time provided was later than self";

// One file as it was read.
struct MediaFingerprint {
    std::string path;         // as listed, bad sequences as U+FFFD
    std::string file_name;    // the last component, empty when there is none
    std::string extension;    // upper-case ASCII letters, no dot; empty when none
    std::string media_kind;   // classify_media_extension of the extension
    std::uint64_t size = 0;   // read before the content
    std::string checksum;     // SHA-256, 64 lower-case hexadecimal digits
    std::string modified_ns;  // nanoseconds since the Unix epoch, decimal, a multiple of 100

    friend bool operator==(const MediaFingerprint&, const MediaFingerprint&) = default;
};

struct MediaInventory {
    std::string root;                     // the canonical folder, bad sequences as U+FFFD
    std::string start_time;               // UTC, nine digits of fraction, "Z": sorts in time order as text
    std::vector<MediaFingerprint> files;  // in the order of the first listing
    // The first listing's own issues, then one FILE_UNREADABLE per file in file order, then at most
    // one closing issue of the second listing; SCAN_FAILED alone when the first listing failed.
    std::vector<IssueRecord> issues;
};

// Lets a test act while the folder is read: after the content of a file was read (before its size
// and time are read again), and between the fingerprints and the second listing.
struct ScanHooks {
    std::function<void(const std::filesystem::path& file)> after_content_read;
    std::function<void()> before_second_listing;
};

// Reads one file through the safe open: size and time, the whole content hashed in 1 MiB blocks,
// size and time again. Fails with the open's or the read's text, with kSourceChangedDuringScan when
// the file changed while it was read, or with kTimeBeforeEpoch for a time before 1970.
std::expected<MediaFingerprint, std::string> fingerprint_media_file(const std::filesystem::path& path,
                                                                    const ScanHooks& hooks = {});

MediaInventory scan_folder_inventory(const std::filesystem::path& folder, const ScanHooks& hooks = {});

// How a catalogue path key treats letter case. Folding is right only where the system itself takes
// "Rushes" and "rushes" for one folder: elsewhere they are two folders, and one key for both would
// give the rows of one to the files of the other.
enum class LetterCase {
    kept,    // two spellings are two files
    folded,  // every spelling of a name is one file
};

// The rule of the system the program runs on.
constexpr LetterCase system_letter_case() noexcept {
    return platform::names_compare_without_case() ? LetterCase::folded : LetterCase::kept;
}

// The key under which the catalogue knows a path: its lenient canonical form as text, with the full
// Unicode lower-case mapping where letter case is folded, so that another written form of the same
// file finds the same row. Resolves the path on disk; never fails.
std::string catalogue_path_key(const std::filesystem::path& path, LetterCase letter_case = system_letter_case());
bool same_catalogue_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The catalogue path keys of many files, each folder resolved once: a file's key is its folder's key
// joined with its name (lower-cased where case is folded), which is catalogue_path_key of the file
// whenever the file itself is no link. Files of one folder that follow each other (an inventory is
// sorted) cost no file-system call. The file's own name is never resolved, so a file swapped for a
// link after it was read keeps the key of the file that was read. Paths whose last component is no
// plain name get catalogue_path_key.
class CataloguePathKeys {
public:
    explicit CataloguePathKeys(LetterCase letter_case = system_letter_case()) : letter_case_(letter_case) {}

    std::string key_of(const std::string& path);

private:
    LetterCase letter_case_;
    std::string folder_;      // the text of the last folder resolved
    std::string folder_key_;  // and its key
};

}  // namespace zv::core
