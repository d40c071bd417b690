/*
 * Runs the duplicate finder's long commands: scanning a folder, moving selected copies into
 * quarantine, and previewing or undoing a quarantine. Filesystem work runs in the blocking pool.
 * Afterwards the catalogue lock is taken only to record a module journal entry on the operation,
 * marked "done" or "partial". A restore looks first for the session's live journal, then searches
 * the archived journals listed in the catalogue and proves one by its recorded checksum. Each
 * public command runs inside without_exceptions, so a thrown std::exception becomes an error text.
 */
#include "commands/duplicates.hpp"

#include "commands/operations.hpp"
#include "core/duplicates.hpp"
#include "core/journal.hpp"
#include "core/quarantine.hpp"
#include "db/operations.hpp"
#include "db/studio_backup.hpp"
#include "json/record.hpp"
#include "platform/path_text.hpp"
#include "text/failure.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace zv::commands {

namespace {

namespace fs = std::filesystem;

// The entry's status comes from clean: "done" when clean, "partial" otherwise. The journal path,
// when given, is stored with it.
std::expected<void, std::string> record_on_operation(const LongCommandContext& context, std::string_view type,
                                                     bool clean, std::string summary_json,
                                                     std::optional<std::string> journal_path) {
    auto held = ZV_TRY(lock_catalogue(context.app.state));
    const db::ModuleJournal entry{
        context.operation_id,   context.project_id,         std::string(kDuplicatesModuleName),
        std::string(type),      clean ? "done" : "partial", std::move(summary_json),
        std::move(journal_path)};
    return db::record_module_journal(database(held), entry);
}

std::expected<void, std::string> check_quarantine_request(const fs::path& source, const std::vector<fs::path>& files,
                                                          const fs::path& quarantine_dir) {
    // An empty selection is refused first. Then every file must lie under source, and the
    // quarantine folder must differ from it.
    if (files.empty()) {
        return text::fail(kNothingSelected);
    }
    ZV_TRY(core::refuse_paths_outside_root(source, files));
    return core::refuse_dest_equals_source(source, quarantine_dir);
}

LongOutcome<core::QuarantineResult> quarantine_checked(LongCommandCall& call, const std::string& source_folder,
                                                       const std::vector<std::string>& files,
                                                       const std::string& quarantine_dir) {
    const fs::path source(source_folder);
    const std::vector<fs::path> selected(files.begin(), files.end());
    ZV_TRY(check_quarantine_request(source, selected, quarantine_dir));
    const auto& context = call.context();
    auto result = ZV_TRY(call.in_blocking_pool(
        [&, attach = journal_attachment_of(context)]() -> std::expected<core::QuarantineResult, std::string> {
            auto moved = core::quarantine_duplicate_copies(source, selected, quarantine_dir, attach);
            if (!moved) {
                return std::unexpected("Quarantaine impossible : " + moved.error());
            }
            return moved;
        }));
    // A run where some files failed, or where the journal had an error, is recorded as "partial",
    // yet the command still returns its result.
    const bool clean = result.failed == 0 && !result.journal_error;
    // The journal path is rebuilt from the quarantine folder that the result reports, under its
    // metadata folder, and stored as lossily converted UTF-8.
    const auto journal = fs::path(result.quarantine_dir) / core::kQuarantineMetadataFolder / core::kJournalFileName;
    ZV_TRY(record_on_operation(context, "quarantine", clean, json::write_record(result),
                               text::lossy_utf8(journal.native())));
    return result;
}

bool restore_is_clean(const core::RestoreReport& report) {
    // For example, one item restored now and one already restored earlier make the record "done".
    // Any other status makes it "partial".
    return std::ranges::all_of(report.items, [](const core::RestoreItem& item) {
        return item.status == core::kRestoreRestored || item.status == core::kRestoreAlreadyRestored;
    });
}

// Restores the files of the session as its journal (the live one, or an archived copy) records them.
std::expected<core::RestoreReport, std::string> restore_from_journal(const AppState& state,
                                                                     const std::string& session_dir,
                                                                     const std::string& source_folder,
                                                                     const core::JournalAttachment& attach) {
    auto journal = ZV_TRY(locate_quarantine_journal(state, session_dir));
    return core::restore_quarantined_files(session_dir, source_folder, journal.path, journal.expected_sha256, attach);
}

LongOutcome<core::RestoreReport> restore_checked(LongCommandCall& call, const std::string& session_dir,
                                                 const std::string& source_folder) {
    const auto& context = call.context();
    auto report = ZV_TRY(call.in_blocking_pool([&, attach = journal_attachment_of(context)] {
        return restore_from_journal(context.app.state, session_dir, source_folder, attach);
    }));
    ZV_TRY(record_on_operation(context, "restore", restore_is_clean(report), json::write_record(report),
                               report.journal_path));
    return report;
}

// The journals of every quarantine that the catalogue knows. The lock is released on return,
// before any of them is opened.
std::expected<std::vector<std::string>, std::string> quarantine_journal_paths(const AppState& state) {
    auto held = ZV_TRY(lock_catalogue(state));
    return ZV_TRY(db::list_quarantine_journal_paths(database(held)));
}

// The one archived copy among the candidates whose first line names the session, with the
// checksum its studio backup recorded. Files that are not journals of this session are passed
// over; a copy of this session that cannot be proved, or a second one, ends the search, since
// choosing between them would be a guess.
std::expected<SessionJournal, std::string> find_archived_journal(const std::string& session_id,
                                                                 const std::vector<std::string>& candidates) {
    std::optional<SessionJournal> found;
    for (const std::string& candidate : candidates) {
        // A read failure on any candidate ends the search, even when that file belongs to another
        // session.
        auto first = ZV_TRY(core::read_first_journal_event(candidate));
        if (!first || first->operation_id != session_id) {
            continue;
        }
        // The checksum is resolved before the duplicate test, so for a second matching copy a
        // failed proof is reported rather than the ambiguity.
        auto checksum = ZV_TRY(db::resolve_archived_journal(candidate));
        if (found) {
            return text::fail(kArchivedJournalsAmbiguous);
        }
        found = SessionJournal{candidate, std::move(checksum)};
    }
    if (!found) {
        return text::fail(kSessionJournalAbsent);
    }
    return std::move(*found);
}

// A body that throws would end its runner abnormally; an allocation failure is its only source.
template <class Body>
auto without_exceptions(Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

}  // namespace

std::expected<SessionJournal, std::string> locate_quarantine_journal(const AppState& state,
                                                                     const fs::path& session_dir) {
    // A live journal is preferred. It is returned without an expected checksum, and the catalogue
    // is never locked on this path.
    const auto live = core::live_quarantine_journal(session_dir);
    const auto live_entry = ZV_TRY(core::look_at_entry(live));
    if (live_entry) {
        return SessionJournal{live, std::nullopt};
    }
    const auto name = session_dir.filename().native();
    // The folder name is the session id. An empty name, as from a path ending in a separator, or a
    // name that is not valid UTF-8 is refused before the UUID test.
    if (name.empty() || !text::is_valid_utf8(name)) {
        return text::fail(core::kInvalidSession);
    }
    if (!core::reads_as_uuid(name)) {
        return std::unexpected("Identifiant de session invalide : " + name);
    }
    auto candidates = ZV_TRY(quarantine_journal_paths(state));
    return find_archived_journal(name, candidates);
}

LongOutcome<core::DuplicateReport> find_duplicates(LongCommandCall& call, const std::string& folder) {
    if (!platform::names_existing_folder(folder)) {
        return text::fail(kChosenFolderMissing);
    }
    // The outer layer turns anything thrown around the pool call into an error. The inner lambda
    // prefixes scan failures with "Analyse impossible : ".
    return without_exceptions([&]() -> std::expected<core::DuplicateReport, std::string> {
        return call.in_blocking_pool([&]() -> std::expected<core::DuplicateReport, std::string> {
            auto scanned = core::scan_duplicate_groups(folder);
            if (!scanned) {
                return std::unexpected("Analyse impossible : " + scanned.error());
            }
            return scanned;
        });
    });
}

LongOutcome<core::QuarantineResult> quarantine_duplicates(LongCommandCall& call, const std::string& source_folder,
                                                          const std::vector<std::string>& files,
                                                          const std::string& quarantine_dir) {
    // Validation, the move and the recording all run inside the guard, so an exception while
    // recording also becomes an error text.
    return without_exceptions([&] { return quarantine_checked(call, source_folder, files, quarantine_dir); });
}

LongOutcome<core::RestoreReport> preview_quarantine_restore(LongCommandCall& call, const std::string& session_dir,
                                                            const std::string& source_folder) {
    return without_exceptions([&]() -> std::expected<core::RestoreReport, std::string> {
        return call.in_blocking_pool([&]() -> std::expected<core::RestoreReport, std::string> {
            // The journal is located inside the pool, so when no live journal exists, the
            // catalogue lock is taken there. A preview records nothing on the operation.
            auto journal = ZV_TRY(locate_quarantine_journal(call.context().app.state, session_dir));
            return core::plan_quarantine_restore(session_dir, source_folder, journal.path, journal.expected_sha256);
        });
    });
}

LongOutcome<core::RestoreReport> restore_quarantine(LongCommandCall& call, const std::string& session_dir,
                                                    const std::string& source_folder) {
    // Unlike the preview, this path records a "restore" entry whose journal path is the one named
    // in the report.
    return without_exceptions([&] { return restore_checked(call, session_dir, source_folder); });
}

}  // namespace zv::commands
