#include "commands/duplicates.hpp"

#include "commands/operations.hpp"
#include "core/duplicates.hpp"
#include "core/journal.hpp"
#include "core/quarantine.hpp"
#include "json/record.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

namespace zv::commands {

namespace {

namespace fs = std::filesystem;

std::unexpected<std::string> failure(std::string_view text) { return std::unexpected(std::string(text)); }

// A link to a folder counts as a folder here: the worker's own pinning refuses links later.
bool names_existing_folder(const std::string& folder) {
    std::error_code error;
    return !folder.empty() && fs::is_directory(folder, error);
}

core::JournalAttachment attachment_to(const LongCommandContext& context) {
    return [&state = context.app.state, id = context.operation_id](const fs::path& journal) {
        return attach_operation_journal(state, id, journal);
    };
}

std::expected<void, std::string> record_on_operation(const LongCommandContext& context, std::string_view type,
                                                     bool clean, std::string summary_json,
                                                     std::optional<std::string> journal_path) {
    auto held = lock_catalogue(context.app.state);
    if (!held) {
        return std::unexpected(std::move(held.error()));
    }
    const db::ModuleJournal entry{
        context.operation_id,   context.project_id,         std::string(kDuplicatesModuleName),
        std::string(type),      clean ? "done" : "partial", std::move(summary_json),
        std::move(journal_path)};
    return db::record_module_journal(database(*held), entry);
}

std::expected<void, std::string> check_quarantine_request(const fs::path& source, const std::vector<fs::path>& files,
                                                          const fs::path& quarantine_dir) {
    if (files.empty()) {
        return failure(kNothingSelected);
    }
    if (auto inside = core::refuse_paths_outside_root(source, files); !inside) {
        return inside;
    }
    return core::refuse_dest_equals_source(source, quarantine_dir);
}

db::OperationOutcome quarantine_checked(LongCommandCall& call, const std::string& source_folder,
                                        const std::vector<std::string>& files, const std::string& quarantine_dir) {
    const fs::path source(source_folder);
    const std::vector<fs::path> selected(files.begin(), files.end());
    if (auto accepted = check_quarantine_request(source, selected, quarantine_dir); !accepted) {
        return std::unexpected(std::move(accepted.error()));
    }
    const auto& context = call.context();
    auto result = call.in_blocking_pool(
        [&, attach = attachment_to(context)]() -> std::expected<core::QuarantineResult, std::string> {
            auto moved = core::quarantine_duplicate_copies(source, selected, quarantine_dir, attach);
            if (!moved) {
                return std::unexpected("Quarantaine impossible : " + moved.error());
            }
            return moved;
        });
    if (!result) {
        return std::unexpected(std::move(result.error()));
    }
    const bool clean = result->failed == 0 && !result->journal_error;
    const auto journal = fs::path(result->quarantine_dir) / core::kQuarantineMetadataFolder / core::kJournalFileName;
    if (auto recorded = record_on_operation(context, "quarantine", clean, json::write_record(*result),
                                            text::lossy_utf8(journal.native()));
        !recorded) {
        return std::unexpected(std::move(recorded.error()));
    }
    return json::to_value(*result);
}

bool restore_is_clean(const core::RestoreReport& report) {
    return std::ranges::all_of(report.items, [](const core::RestoreItem& item) {
        return item.status == core::kRestoreRestored || item.status == core::kRestoreAlreadyRestored;
    });
}

db::OperationOutcome restore_checked(LongCommandCall& call, const std::string& session_dir,
                                     const std::string& source_folder) {
    const auto& context = call.context();
    auto report = call.in_blocking_pool(
        [&, attach = attachment_to(context)]() -> std::expected<core::RestoreReport, std::string> {
            auto journal = locate_quarantine_journal(context.app.state, session_dir);
            if (!journal) {
                return std::unexpected(std::move(journal.error()));
            }
            return core::restore_quarantined_files(session_dir, source_folder, journal->path, journal->expected_sha256,
                                                   attach);
        });
    if (!report) {
        return std::unexpected(std::move(report.error()));
    }
    if (auto recorded = record_on_operation(context, "restore", restore_is_clean(*report), json::write_record(*report),
                                            report->journal_path);
        !recorded) {
        return std::unexpected(std::move(recorded.error()));
    }
    return json::to_value(*report);
}

// A body that throws would end its runner abnormally; an allocation failure is its only source.
template <class Body>
db::OperationOutcome without_exceptions(Body&& body) {
    try {
        return body();
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

}  // namespace

std::expected<SessionJournal, std::string> locate_quarantine_journal(const AppState& /*state*/,
                                                                     const fs::path& session_dir) {
    const auto live = core::live_quarantine_journal(session_dir);
    std::error_code error;
    const bool exists = fs::exists(live, error);
    if (error) {
        return std::unexpected(error.message());
    }
    if (exists) {
        return SessionJournal{live, std::nullopt};
    }
    const auto name = session_dir.filename().native();
    if (name.empty() || !text::is_valid_utf8(name)) {
        return failure(core::kInvalidSession);
    }
    if (!core::reads_as_uuid(name)) {
        return std::unexpected("Identifiant de session invalide : " + name);
    }
    return failure(kSessionJournalAbsent);
}

db::OperationOutcome find_duplicates(LongCommandCall& call, const std::string& folder) {
    if (!names_existing_folder(folder)) {
        return failure(kChosenFolderMissing);
    }
    return without_exceptions([&]() -> db::OperationOutcome {
        auto report = call.in_blocking_pool([&]() -> std::expected<core::DuplicateReport, std::string> {
            auto scanned = core::scan_duplicate_groups(folder);
            if (!scanned) {
                return std::unexpected("Analyse impossible : " + scanned.error());
            }
            return scanned;
        });
        if (!report) {
            return std::unexpected(std::move(report.error()));
        }
        return json::to_value(*report);
    });
}

db::OperationOutcome quarantine_duplicates(LongCommandCall& call, const std::string& source_folder,
                                           const std::vector<std::string>& files, const std::string& quarantine_dir) {
    return without_exceptions([&] { return quarantine_checked(call, source_folder, files, quarantine_dir); });
}

db::OperationOutcome preview_quarantine_restore(LongCommandCall& call, const std::string& session_dir,
                                                const std::string& source_folder) {
    return without_exceptions([&]() -> db::OperationOutcome {
        auto report = call.in_blocking_pool([&]() -> std::expected<core::RestoreReport, std::string> {
            auto journal = locate_quarantine_journal(call.context().app.state, session_dir);
            if (!journal) {
                return std::unexpected(std::move(journal.error()));
            }
            return core::plan_quarantine_restore(session_dir, source_folder, journal->path, journal->expected_sha256);
        });
        if (!report) {
            return std::unexpected(std::move(report.error()));
        }
        return json::to_value(*report);
    });
}

db::OperationOutcome restore_quarantine(LongCommandCall& call, const std::string& session_dir,
                                        const std::string& source_folder) {
    return without_exceptions([&] { return restore_checked(call, session_dir, source_folder); });
}

}  // namespace zv::commands
