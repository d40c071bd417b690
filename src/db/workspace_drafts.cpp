/*
 * Stores one JSON draft per workspace key and module name in `workspace_drafts`, guarding
 * overwrites with a revision counter. A save first validates the pair and the content, then either
 * inserts revision 1 (expected revision 0) or updates the row only while its revision still
 * matches. It uses the affected-row count to tell success from a stale save. The reply is built
 * from the inputs rather than read back, so it carries the same stamp that was written.
 */
#include "db/workspace_drafts.hpp"

#include "db/guarded.hpp"
#include "db/statement.hpp"
#include "json/record.hpp"
#include "runtime/timestamp.hpp"
#include "text/failure.hpp"

#include <limits>

namespace zv::db {
namespace {

constexpr std::size_t kMaxKeyBytes = 8192;
// 33,554,432 bytes is 32 MiB; larger content is refused before any JSON is parsed.
constexpr std::size_t kMaxContentBytes = 33'554'432;

constexpr std::string_view kStaleRevisionText =
    "Le brouillon a été modifié ailleurs. Votre version reste en mémoire ; rechargez avant de réessayer.";

constexpr std::string_view kLoadQuery =
    "SELECT document_version,revision,content_json,updated_at FROM workspace_drafts WHERE workspace_key=?1 AND "
    "module_name=?2";
// A new draft starts at revision 1. ON CONFLICT DO NOTHING makes a create over an existing row
// change 0 rows, which the save reports as stale instead of as a database error.
constexpr std::string_view kCreateStatement =
    "INSERT INTO workspace_drafts(workspace_key,module_name,document_version,revision,content_json,updated_at) "
    "VALUES(?1,?2,1,1,?3,?4) ON CONFLICT DO NOTHING";
// The revision check and the write are one statement, so two saves naming the same revision
// cannot both succeed.
constexpr std::string_view kReplaceStatement =
    "UPDATE workspace_drafts SET revision=revision+1,content_json=?3,updated_at=?4 WHERE workspace_key=?1 AND "
    "module_name=?2 AND revision=?5 AND document_version=1";

std::expected<WorkspaceDraft, DbError> read_draft_row(const Row& row) {
    RowReader reader(row);
    WorkspaceDraft draft{
        .document_version = reader.integer(0),
        .revision = reader.integer(1),
        .content_json = reader.text(2),
        .updated_at = reader.text(3),
    };
    return reader.finish(std::move(draft));
}

std::expected<void, std::string> check_draft(std::string_view workspace_key, std::string_view module_name,
                                             std::string_view content_json) {
    const bool key_valid = !workspace_key.empty() && workspace_key.size() <= kMaxKeyBytes;
    // Only these two exact module names pass; any other name, including one in another case, is an
    // invalid workspace.
    const bool module_valid = module_name == "carousel" || module_name == "album";
    if (!key_valid || !module_valid) return std::unexpected(std::string("Workspace invalide"));
    if (content_json.size() > kMaxContentBytes) return std::unexpected(std::string("Brouillon trop volumineux"));
    // The content is only checked here; the caller's original text, not a rewritten form, is what
    // gets stored.
    const json::Value content = ZV_TRY(json::read_record_text<json::Value>(content_json));
    if (!content.is_object()) return std::unexpected(std::string("Le brouillon doit être un objet"));
    return {};
}

std::expected<std::int64_t, DbError> write_draft(sqlite3& db, std::string_view workspace_key,
                                                 std::string_view module_name, std::int64_t expected_revision,
                                                 std::string_view content_json, const std::string& now) {
    // Revision 0 means the caller expects no draft yet; any other value is the revision the caller
    // last saw, and a negative one matches no row that these statements write.
    if (expected_revision == 0) {
        return execute_statement(db, kCreateStatement, workspace_key, module_name, content_json, now);
    }
    // The revision binds as ?5, after the content and the stamp, matching the UPDATE's
    // placeholders.
    return execute_statement(db, kReplaceStatement, workspace_key, module_name, content_json, now, expected_revision);
}

}  // namespace

std::expected<std::optional<WorkspaceDraft>, std::string> load_workspace_draft(sqlite3& db,
                                                                               std::string_view workspace_key,
                                                                               std::string_view module_name) {
    return guarded([&]() -> std::expected<std::optional<WorkspaceDraft>, std::string> {
        auto statement = ZV_TRY(prepare_bound(db, kLoadQuery, workspace_key, module_name));
        // A missing row gives an empty optional, not an error, so no draft is a normal result.
        return ZV_TRY(query_optional_row(statement, read_draft_row));
    });
}

std::expected<WorkspaceDraft, std::string> save_workspace_draft(sqlite3& db, std::string_view workspace_key,
                                                                std::string_view module_name,
                                                                std::int64_t expected_revision,
                                                                std::string_view content_json) {
    return guarded([&]() -> std::expected<WorkspaceDraft, std::string> {
        ZV_TRY(check_draft(workspace_key, module_name, content_json));
        // No stored revision can be raised past the largest integer: such a save can only be stale.
        if (expected_revision == std::numeric_limits<std::int64_t>::max()) {
            return std::unexpected(std::string(kStaleRevisionText));
        }
        // The stamp is taken once, so the stored row and the returned draft agree on it.
        std::string now = runtime::now_rfc3339();
        const std::int64_t changed =
            ZV_TRY(write_draft(db, workspace_key, module_name, expected_revision, content_json, now));
        // A count other than 1 means the draft moved on, or already existed for a create, since
        // the caller read it.
        if (changed != 1) return std::unexpected(std::string(kStaleRevisionText));
        return WorkspaceDraft{
            .document_version = 1,
            .revision = expected_revision + 1,
            .content_json = std::string(content_json),
            .updated_at = std::move(now),
        };
    });
}

}  // namespace zv::db
