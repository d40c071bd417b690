/*
 * Sets chosen duplicate files aside into a quarantine session and plans or performs their return
 * from that session's journal. Quarantining resolves the chosen paths and rescans the source. It
 * then confirms that each chosen file still sits in a duplicate group next to an unchosen copy.
 * Only then does it move the files one by one under a fresh session folder, journalling each move.
 * Restoring pins the source and session folders and reads the journal strictly line by line. It
 * classifies each recorded file by what now stands at both ends, and moves back only those found
 * ready.
 */
#include "core/quarantine.hpp"

#include "core/checksum.hpp"
#include "core/duplicates.hpp"
#include "core/file_ops.hpp"
#include "core/journal.hpp"
#include "core/path_guard.hpp"
#include "platform/path_text.hpp"
#include "records/journal_event.hpp"
#include "runtime/uuid.hpp"
#include "text/failure.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <unordered_set>
#include <utility>

namespace zv::core {

namespace {

// Whether nothing stands at the path, links not followed: only a look that finds nothing there
// says so, any other failure counts as taken. Looked at through pinned folders, at any depth.
bool nothing_stands_at(const std::filesystem::path& path) {
    const auto look = look_at_entry(path);
    return look && !look->has_value();
}

// Hands the journal's path to the caller's attachment before any move is made; an empty attachment
// fails with kJournalNotAttached, and a failure it returns is passed on unchanged.
std::expected<void, std::string> attach_journal(const JournalAttachment& attach, const MoveJournal& journal) {
    if (!attach) {
        return text::fail(kJournalNotAttached);
    }
    ZV_TRY(attach(journal.path()));
    return {};
}

// ---- the quarantine ---------------------------------------------------------------------------

// A path's names joined by single separators, behind the root when it has one: the paths that
// paths_equal holds equal, and only they, give the same key.
std::string selection_key(const std::filesystem::path& path) {
    // A root name without a root directory, as in a drive-relative path, adds nothing here, so
    // such a path keys like a relative one.
    std::string key = path.has_root_directory() ? platform::path_bytes(path.root_path()) : "";
    for (const auto& element : path.relative_path()) {
        // Empty elements come from trailing or doubled separators, so "a//b/./c/" and "a/b/c" both
        // give the key "a/b/c"; ".." is kept as a name.
        if (element.empty() || element == ".") {
            continue;
        }
        // No separator is added directly after a root that already ends in one: root "/" then "a"
        // gives "/a", not "//a".
        if (!key.empty() && key.back() != '/' && key.back() != platform::native_separator()) {
            key += '/';
        }
        key += platform::path_bytes(element);
    }
    return key;
}

// An unchosen copy that the analysis confirmed, as it was then: what shows that it is still the same
// file with the same content when a copy of its group is about to leave. Recording it instead of
// holding it open keeps the descriptors of a quarantine independent of the number of groups.
struct KeptCopy {
    std::filesystem::path path;
    std::uint64_t size = 0;
    platform::FileTime modified{};
    platform::FileIdentity identity;
};

// The selection resolved, each path once; the recorded checksum of each once it is confirmed, and
// the kept copy of its group.
struct Selection {
    std::vector<std::filesystem::path> resolved;
    std::unordered_set<std::string> resolved_keys;  // selection_key of each resolved path
    // Keyed by the resolved path of each chosen file that a group confirmed;
    // quarantine_duplicate_copies compares its size with resolved to find chosen files that are no
    // longer duplicates.
    std::map<std::filesystem::path, std::string> checksums;
    std::map<std::filesystem::path, std::size_t> keepers;  // index into the kept copies
    std::vector<KeptCopy> kept;

    // As paths_equal against every resolved path, in constant time: thousands of groups are
    // checked against thousands of chosen files.
    bool contains(const std::filesystem::path& path) const { return resolved_keys.contains(selection_key(path)); }
};

// Each selected path is resolved leniently; an empty selection and a repeated path both fail with
// kEmptyOrRepeatedSelection, before any file is opened.
std::expected<Selection, std::string> resolve_selection(std::span<const std::filesystem::path> selected) {
    Selection selection;
    for (const auto& path : selected) {
        auto resolved = canonicalize_lenient(path);
        // Checked before the key is inserted, so the second of two paths that resolve alike, such
        // as "d/a" and "d/./a", is the one refused.
        if (selection.contains(resolved)) {
            return text::fail(kEmptyOrRepeatedSelection);
        }
        selection.resolved_keys.insert(selection_key(resolved));
        selection.resolved.push_back(std::move(resolved));
    }
    if (selection.resolved.empty()) {
        return text::fail(kEmptyOrRepeatedSelection);
    }
    return selection;
}

// Confirms one group of the fresh analysis: its first unchosen copy still has the group's content
// and is recorded as it is now; the chosen files get the group's checksum and that kept copy.
std::expected<void, std::string> confirm_group(const DuplicateGroup& group, Selection& selection) {
    // The group's paths are resolved the same way as the selection, so that contains compares like
    // with like.
    std::vector<std::filesystem::path> files;
    files.reserve(group.files.size());
    for (const auto& file : group.files) {
        files.push_back(canonicalize_lenient(file));
    }
    const auto chosen = [&](const std::filesystem::path& file) { return selection.contains(file); };
    // A group holding no chosen file is skipped without opening anything.
    if (std::ranges::none_of(files, chosen)) {
        return {};
    }
    // The keeper is the first unchosen copy in the group's order; a group whose copies are all
    // chosen fails the whole quarantine with kKeepOneCopy.
    const auto keeper = std::ranges::find_if_not(files, chosen);
    if (keeper == files.end()) {
        return text::fail(kKeepOneCopy);
    }
    const auto pinned = ZV_TRY(open_regular_file(*keeper, platform::OpenMode::read_existing_file));
    const auto before = ZV_TRY(platform::handle_attributes(pinned.file()));
    auto checksum = ZV_TRY(sha256_handle(pinned.file()));
    // The keeper's content must still match the checksum the scan gave the group; otherwise
    // nothing is moved.
    if (checksum != group.checksum) {
        return text::fail(kKeptCopyChanged);
    }
    // Stamped before it was read: a change made while it was hashed shows at the later check.
    selection.kept.push_back(KeptCopy{*keeper, before.size, before.modified, before.identity});
    // A chosen file gets the group's checksum and the index of the record just pushed, which is
    // kept.size() - 1. If a file shows up in more than one group, the last group wins.
    for (const auto& file : files) {
        if (chosen(file)) {
            selection.checksums.insert_or_assign(file, group.checksum);
            selection.keepers.insert_or_assign(file, selection.kept.size() - 1);
        }
    }
    return {};
}

// The kept copy of a group must still be the very file the analysis read, unchanged since (same
// identity, size and modification time), when a copy of its group is about to be set aside.
std::expected<void, std::string> require_kept_copy_unchanged(const KeptCopy& kept) {
    // A failure to open the file or to read its attributes counts as a change, the same as a
    // differing identity, size or modification time.
    const auto pinned = open_regular_file(kept.path, platform::OpenMode::read_existing_file);
    if (!pinned) {
        return text::fail(kKeptCopyChanged);
    }
    const auto now = platform::handle_attributes(pinned->file());
    if (!now || now->identity != kept.identity || now->size != kept.size || now->modified != kept.modified) {
        return text::fail(kKeptCopyChanged);
    }
    return {};
}

QuarantineItem move_one_into_session(const std::filesystem::path& original, const OutputRoot& quarantine,
                                     const std::filesystem::path& session, const Selection& selection,
                                     MoveJournal& journal) {
    // When the group's kept copy has changed, this file is left in place and reported as failed,
    // with no quarantined path.
    if (const auto keeper = selection.keepers.find(original); keeper != selection.keepers.end()) {
        if (auto kept = require_kept_copy_unchanged(selection.kept[keeper->second]); !kept) {
            return QuarantineItem{platform::display_path(original), std::nullopt, false, std::move(kept.error())};
        }
    }
    // The folder named by a fresh UUID for each file lets two files with the same name from
    // different folders sit side by side in one session.
    const auto target = session / kQuarantineFilesFolder / runtime::new_uuid() / original.filename();
    const auto recorded = selection.checksums.find(original);
    std::optional<std::string_view> checksum;
    if (recorded != selection.checksums.end()) {
        checksum = recorded->second;
    }
    // The recorded checksum, when present, goes to move_file_verified, which receives the journal
    // together with both ends of the move.
    auto moved = move_file_verified(original, quarantine, target, journal, checksum);
    QuarantineItem item{platform::display_path(original), std::nullopt, moved.has_value(), std::nullopt};
    // The quarantined path is reported whenever something stands at the target, failed move or
    // not, so that a partial copy can still be found.
    if (!nothing_stands_at(target)) {
        item.quarantined = platform::display_path(target);
    }
    if (!moved) {
        item.error = platform::error_text(moved.error());
    }
    return item;
}

std::expected<QuarantineResult, std::string> move_into_quarantine_session(const Selection& selection,
                                                                          const std::filesystem::path& quarantine_dir,
                                                                          const JournalAttachment& attach,
                                                                          const QuarantineHooks& hooks) {
    // The session folder is named by a new UUID, which session_id_of later requires when a restore
    // reads the session.
    const std::string session_id = runtime::new_uuid();
    const auto session = quarantine_dir / session_id;
    const auto quarantine = ZV_TRY(OutputRoot::pin(quarantine_dir, true));
    // pinned_session is kept open until the function returns, for the whole run of moves.
    const auto pinned_session = ZV_TRY(quarantine.open_folder(session, true));
    auto journal = ZV_TRY(open_move_journal(quarantine, session / kQuarantineMetadataFolder, session_id));
    // The journal is attached before the first move; a failure here returns an error and leaves
    // every file where it was.
    ZV_TRY(attach_journal(attach, journal));
    QuarantineResult result{.quarantine_dir = platform::display_path(session), .journal_error = {}, .results = {}};
    for (std::size_t i = 0; i < selection.resolved.size(); ++i) {
        const auto& original = selection.resolved[i];
        // A path with no file name stops the run with an error. Files already moved stay in the
        // session, and no finished line is written.
        if (original.filename().empty()) {
            return text::fail(kSourceNameMissing);
        }
        // The hook gets the index into selection.resolved of the file about to move.
        if (hooks.before_move) {
            hooks.before_move(i);
        }
        auto item = move_one_into_session(original, quarantine, session, selection, journal);
        (item.ok ? result.moved : result.failed) += 1;
        result.results.push_back(std::move(item));
    }
    // A failure to append the finished line does not undo any move. It is reported as
    // journal_error and counted as one extra failure, so failed can exceed the number of files.
    if (auto closed = append_journal_event(journal, kJournalFinished, quarantine_dir, session, std::nullopt); !closed) {
        result.journal_error = platform::error_text(closed.error());
        result.failed += 1;
    }
    return result;
}

// ---- reading a session's journal --------------------------------------------------------------

// The journal's bytes, bounded, with the SHA-256 of what was read.
std::expected<std::pair<std::string, std::string>, std::string> read_journal_bytes(
    const std::filesystem::path& journal) {
    auto pinned = ZV_TRY(open_regular_file(journal, platform::OpenMode::read_existing_file));
    const auto attributes = ZV_TRY(platform::handle_attributes(pinned.file()));
    // The size is checked once before reading and again in keep_block, so a file that grows while
    // it is read still cannot pass kMaxJournalBytes.
    if (attributes.size > kMaxJournalBytes) {
        return text::fail(kJournalTooLarge);
    }
    std::string bytes;
    const auto keep_block = [&](std::span<const std::byte> block) -> platform::IoResult<void> {
        if (bytes.size() + block.size() > kMaxJournalBytes) {
            return std::unexpected(platform::IoError::own(platform::IoErrorKind::other, std::string(kJournalTooLarge)));
        }
        bytes.append(reinterpret_cast<const char*>(block.data()), block.size());
        return {};
    };
    const auto content = ZV_TRY(stream_file(pinned.file(), keep_block));
    // The digest comes from stream_file over the same blocks that were kept, so it covers exactly
    // the returned bytes.
    return std::pair{std::move(bytes), to_hex(content.digest)};
}

// The bytes up to and including the first line feed, read in small blocks so that a file without
// one costs at most its first MiB.
platform::IoResult<std::string> read_first_line(const platform::Handle& file) {
    std::array<std::byte, 8192> block{};
    std::string line;
    while (line.size() < kFirstJournalLineMaxBytes) {
        // The last read is shortened so the line never passes the cap: with the cap 100 bytes
        // away, 100 bytes are asked for, not 8192.
        const std::size_t wanted = std::min(block.size(), kFirstJournalLineMaxBytes - line.size());
        auto count = ZV_TRY(platform::read_handle(file, std::span(block).first(wanted)));
        // End of file ends the line; the result then has no line feed, as it also lacks one when
        // the cap is reached.
        if (count == 0) {
            break;
        }
        const std::string_view read(reinterpret_cast<const char*>(block.data()), count);
        const std::size_t feed = read.find('\n');
        if (feed != std::string_view::npos) {
            line.append(read.substr(0, feed + 1));
            break;
        }
        line.append(read);
    }
    return line;
}

// A SHA-256 digest is 32 bytes, hence exactly 64 hexadecimal digits; either letter case is
// accepted.
bool is_hex_checksum(std::string_view checksum) {
    return checksum.size() == 64 && std::ranges::all_of(checksum, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// The quarantined path must be "files/{uuid}/{the original's own name}" inside the session.
bool has_session_form(const records::JournalEvent& line, const std::filesystem::path& session) {
    // Both sides are resolved leniently before taking the relative path. A target outside the
    // session begins with "..", so it never gives the required three parts.
    const auto relative =
        canonicalize_lenient(platform::path_of_bytes(line.target)).lexically_relative(canonicalize_lenient(session));
    // For example, session "/q/S" with target "/q/S/files/<uuid>/a.txt" and source "/src/d/a.txt"
    // gives the parts files, <uuid> and a.txt, which passes.
    const std::vector<std::filesystem::path> parts(relative.begin(), relative.end());
    return parts.size() == 3 && parts[0] == kQuarantineFilesFolder && reads_as_uuid(platform::path_bytes(parts[1])) &&
           parts[2] == platform::path_of_bytes(line.source).filename();
}

// Checks one line of a quarantine journal; a "finished" line gives no entry.
std::expected<std::optional<RestoreEntry>, std::string> read_restore_line(std::string_view text, std::uint64_t number,
                                                                          const std::string& session_id,
                                                                          const std::filesystem::path& session,
                                                                          const std::filesystem::path& source) {
    auto line = ZV_TRY(records::read_journal_event(text));
    // Every line must carry version 1 and the session's own id. Its sequence must equal its
    // position among the non-empty lines, counted from 1, so a dropped, repeated or reordered line
    // is refused.
    if (line.version != 1 || line.operation_id != session_id || line.sequence != number) {
        return text::fail(kJournalInconsistent);
    }
    if (line.state == kJournalFinished) {
        return std::nullopt;
    }
    if (line.state != kJournalIntent && line.state != kJournalMoved && line.state != kJournalCopiedSourceRetained) {
        return text::fail(kJournalUnknownState);
    }
    const std::array sources{platform::path_of_bytes(line.source)};
    const std::array targets{platform::path_of_bytes(line.target)};
    // The original must lie inside the source root and the quarantined copy inside the session,
    // before its exact form is checked.
    if (!refuse_paths_outside_root(source, sources) || !refuse_paths_outside_root(session, targets)) {
        return text::fail("PATH_OUTSIDE_SOURCE");
    }
    if (!has_session_form(line, session)) {
        return text::fail(kRecoveryPathNotOfSession);
    }
    // Every accepted entry carries a well-formed checksum, which classify_one and the restore's
    // move_file_verified later compare against.
    if (!line.checksum) {
        return text::fail(kChecksumMissing);
    }
    if (!is_hex_checksum(*line.checksum)) {
        return text::fail(kChecksumInvalid);
    }
    return RestoreEntry{std::move(line.source), std::move(line.target), std::move(*line.checksum)};
}

struct JournalEntries {
    // A map ordered by these bytes gives plans in the same order whatever order the journal lines
    // came in.
    std::map<std::string, RestoreEntry> by_target;  // byte order of the quarantined path
    // True when the journal does not end in a line feed; the torn last line is then left unread
    // rather than failing the plan.
    bool incomplete = false;
};

std::expected<JournalEntries, std::string> read_restore_entries(const std::string& bytes, const std::string& session_id,
                                                                const std::filesystem::path& session,
                                                                const std::filesystem::path& source) {
    JournalEntries entries;
    entries.incomplete = bytes.empty() || bytes.back() != '\n';
    // Without any line feed, rfind gives npos, and npos + 1 wraps to 0, so no line is read at all.
    const std::string_view whole_lines = std::string_view(bytes).substr(0, bytes.rfind('\n') + 1);
    std::uint64_t number = 0;
    std::size_t start = 0;
    while (start < whole_lines.size()) {
        const std::size_t end = whole_lines.find('\n', start);
        const std::string_view text = whole_lines.substr(start, end - start);
        start = end + 1;
        // Blank lines are skipped without taking a sequence number.
        if (text.empty()) {
            continue;
        }
        auto entry = ZV_TRY(read_restore_line(text, ++number, session_id, session, source));
        if (!entry) {
            continue;
        }
        // The same quarantined path appears on several lines of one move. They must agree on the
        // original and the checksum, and the later line replaces the earlier one.
        const auto known = entries.by_target.find(entry->quarantined);
        if (known != entries.by_target.end() &&
            (known->second.original != entry->original || known->second.checksum != entry->checksum)) {
            return text::fail(kContradictoryOrigin);
        }
        std::string key = entry->quarantined;
        entries.by_target.insert_or_assign(std::move(key), std::move(*entry));
    }
    // A journal whose only whole line is the finished one, or that has no whole line at all,
    // leaves nothing to restore and fails with kNoDurableIntent.
    if (entries.by_target.empty()) {
        return text::fail(kNoDurableIntent);
    }
    return entries;
}

// The source and the session, pinned for as long as the plan or the restore runs.
struct PinnedRestoreFolders {
    OutputRoot source;   // where the files go back to
    OutputRoot session;  // where the restore's journal goes
};

std::expected<PinnedRestoreFolders, std::string> pin_restore_folders(const std::filesystem::path& session,
                                                                     const std::filesystem::path& source) {
    // The flag given here is false, where move_into_quarantine_session pins the quarantine folder
    // with true.
    auto pinned_source = ZV_TRY(OutputRoot::pin(source, false));
    auto pinned_session = ZV_TRY(OutputRoot::pin(session, false));
    return PinnedRestoreFolders{std::move(pinned_source), std::move(pinned_session)};
}

std::expected<std::string, std::string> session_id_of(const std::filesystem::path& session) {
    const auto name = session.filename();
    const std::string bytes = platform::path_bytes(name);
    // A name that is empty or not valid UTF-8 is invalid, while a readable name that is not a UUID
    // is reported apart as kOldQuarantine.
    if (name.empty() || !text::is_valid_utf8(bytes)) {
        return text::fail(kInvalidSession);
    }
    if (!reads_as_uuid(bytes)) {
        return text::fail(kOldQuarantine);
    }
    return bytes;
}

std::expected<RestoreReport, std::string> plan_in_pinned_folders(const std::filesystem::path& session,
                                                                 const std::filesystem::path& source,
                                                                 const std::filesystem::path& journal,
                                                                 const std::optional<std::string>& expected_sha256) {
    auto session_id = ZV_TRY(session_id_of(session));
    auto bytes = ZV_TRY(read_journal_bytes(journal));
    // When the caller expects a digest, it must equal the hex digest of the bytes actually read,
    // compared as exact strings, before any line is looked at.
    if (expected_sha256 && bytes.second != *expected_sha256) {
        return text::fail(kArchivedJournalChecksum);
    }
    auto entries = ZV_TRY(read_restore_entries(bytes.first, session_id, session, source));
    std::vector<RestoreEntry> ordered;
    for (auto& [target, entry] : entries.by_target) {
        ordered.push_back(std::move(entry));
    }
    // The plan starts with nothing restored and no restore journal; restore_quarantined_files
    // fills both in.
    return RestoreReport{classify_restore_items(ordered), 0, entries.incomplete, std::nullopt};
}

RestoreItem classify_one(const RestoreEntry& entry) {
    // The status starts as a conflict; only the branches below change it.
    RestoreItem item{entry.original, entry.quarantined, entry.checksum, std::string(kRestoreConflict), std::nullopt};
    const auto original = platform::path_of_bytes(entry.original);
    const auto quarantined = platform::path_of_bytes(entry.quarantined);
    // When the original path is free, the item is ready only if the quarantined file still hashes
    // to the recorded checksum; a read failure or a mismatch makes it unverified, with the reason
    // kept.
    if (nothing_stands_at(original)) {
        auto checksum = sha256_regular_file(quarantined);
        if (!checksum) {
            item.status = kRestoreUnverified;
            item.error = platform::error_text(checksum.error());
        } else if (*checksum != entry.checksum) {
            item.status = kRestoreUnverified;
            item.error = std::string(kQuarantinedChecksumDiffers);
        } else {
            item.status = kRestoreReady;
        }
        return item;
    }
    // When the quarantined file is gone and the original hashes to the recorded checksum, the file
    // has already gone back.
    if (nothing_stands_at(quarantined)) {
        auto checksum = sha256_regular_file(original);
        if (checksum && *checksum == entry.checksum) {
            item.status = kRestoreAlreadyRestored;
            return item;
        }
    }
    // Every other case is a conflict, for example both paths taken, or the quarantined copy gone
    // with different content at the original.
    item.error = std::string(kOriginalPathTaken);
    return item;
}

}  // namespace

std::expected<std::optional<records::JournalEvent>, std::string> read_first_journal_event(
    const std::filesystem::path& journal) {
    // A journal that cannot be opened, or whose first line does not parse, gives no event rather
    // than an error; only a read failure is an error.
    auto pinned = open_regular_file(journal, platform::OpenMode::read_existing_file);
    if (!pinned) {
        return std::nullopt;
    }
    auto line = ZV_TRY(read_first_line(pinned->file()));
    auto event = records::read_journal_event(line);
    if (!event) {
        return std::nullopt;
    }
    return std::move(*event);
}

bool reads_as_uuid(std::string_view text) {
    // The 8-4-4-4-12 layout: hyphens at offsets 8, 13, 18 and 23 and hex digits of either case
    // elsewhere, with no check of version or variant bits.
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (hyphen_place ? c != '-' : !hex) {
            return false;
        }
    }
    return true;
}

std::expected<QuarantineResult, std::string> quarantine_duplicate_copies(
    const std::filesystem::path& source, std::span<const std::filesystem::path> selected,
    const std::filesystem::path& quarantine_dir, const JournalAttachment& attach, const QuarantineHooks& hooks) {
    // The paths and the destination are checked before anything is resolved or scanned.
    ZV_TRY(refuse_paths_outside_root(source, selected));
    ZV_TRY(refuse_dest_equals_source(source, quarantine_dir));
    auto selection = ZV_TRY(resolve_selection(selected));
    // A fresh scan, so only what is duplicate now is confirmed, whatever the caller saw before.
    auto analysis = ZV_TRY(scan_duplicate_groups(source));
    // Any group that fails stops the quarantine before a single file is moved.
    for (const auto& group : analysis.groups) {
        ZV_TRY(confirm_group(group, selection));
    }
    // Every chosen file must have been confirmed by some group; a chosen file that no longer has a
    // duplicate stops the whole quarantine.
    if (selection.checksums.size() != selection.resolved.size()) {
        return text::fail(kNoLongerDuplicate);
    }
    return move_into_quarantine_session(selection, quarantine_dir, attach, hooks);
}

// One item per entry, in the entries' order.
std::vector<RestoreItem> classify_restore_items(std::span<const RestoreEntry> entries) {
    std::vector<RestoreItem> items;
    items.reserve(entries.size());
    for (const auto& entry : entries) {
        items.push_back(classify_one(entry));
    }
    return items;
}

// The path of the journal inside a session's metadata folder.
std::filesystem::path live_quarantine_journal(const std::filesystem::path& session_dir) {
    return session_dir / kQuarantineMetadataFolder / kJournalFileName;
}

std::expected<RestoreReport, std::string> plan_quarantine_restore(const std::filesystem::path& session_dir,
                                                                  const std::filesystem::path& source,
                                                                  const std::filesystem::path& journal,
                                                                  const std::optional<std::string>& expected_sha256) {
    // Refused when the source and the session folder are the same, before either is pinned.
    ZV_TRY(refuse_dest_equals_source(source, session_dir));
    // pinned only holds both folders for as long as the plan is read.
    const auto pinned = ZV_TRY(pin_restore_folders(session_dir, source));
    return plan_in_pinned_folders(session_dir, source, journal, expected_sha256);
}

std::expected<RestoreReport, std::string> restore_quarantined_files(const std::filesystem::path& session_dir,
                                                                    const std::filesystem::path& source,
                                                                    const std::filesystem::path& journal,
                                                                    const std::optional<std::string>& expected_sha256,
                                                                    const JournalAttachment& attach) {
    // The folders stay pinned from planning through the last move back, so neither folder can be
    // swapped out between the plan and the moves.
    const auto pinned = ZV_TRY(pin_restore_folders(session_dir, source));
    auto report = ZV_TRY(plan_quarantine_restore(session_dir, source, journal, expected_sha256));
    // With nothing ready, the plan is returned as it is and no restore journal is created.
    if (std::ranges::none_of(report.items, [](const RestoreItem& item) { return item.status == kRestoreReady; })) {
        return report;
    }
    const std::string restore_id = runtime::new_uuid();
    // Each restore gets its own journal, named by a new UUID, in the session's metadata restores
    // folder, so several attempts on one session do not share a journal.
    auto restore_journal = ZV_TRY(open_move_journal(
        pinned.session, session_dir / kQuarantineMetadataFolder / kQuarantineRestoresFolder / restore_id, restore_id));
    ZV_TRY(attach_journal(attach, restore_journal));
    report.journal_path = platform::display_path(restore_journal.path());
    for (auto& item : report.items) {
        if (item.status != kRestoreReady) {
            continue;
        }
        // Only ready items are moved, each back to its original inside the pinned source and
        // checked against its recorded checksum. A failure marks that item as an error and the
        // loop goes on with the rest.
        auto moved = move_file_verified(item.quarantined, pinned.source, item.original, restore_journal, item.checksum);
        if (moved) {
            item.status = kRestoreRestored;
            report.restored += 1;
        } else {
            item.status = kRestoreError;
            item.error = platform::error_text(moved.error());
        }
    }
    return report;
}

}  // namespace zv::core
