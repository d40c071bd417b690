#pragma once

#include "json/field.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace zv::db {

// The saved work document of one tool for one workspace; the content is the JSON text exactly as
// the front end sent it.
struct WorkspaceDraft {
    std::int64_t document_version = 1;
    std::int64_t revision = 1;
    std::string content_json;
    std::string updated_at;

    friend bool operator==(const WorkspaceDraft&, const WorkspaceDraft&) = default;

    static constexpr std::string_view json_name = "WorkspaceDraft";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&WorkspaceDraft::document_version>("documentVersion"),
        json::field<&WorkspaceDraft::revision>("revision"),
        json::field<&WorkspaceDraft::content_json>("contentJson"),
        json::field<&WorkspaceDraft::updated_at>("updatedAt"));
};

// The stored draft of the pair, or nothing. Any pair is looked up, also one that saving refuses.
// Fails with the database error's text.
std::expected<std::optional<WorkspaceDraft>, std::string> load_workspace_draft(sqlite3& db, std::string_view workspace_key,
                                                                              std::string_view module_name);

// Creates the draft (expected revision 0) or replaces the stored one only while it is still at the
// expected revision, raising it by one; a page that saves over a newer draft is refused instead of
// erasing it. Fails with "Workspace invalide", "Brouillon trop volumineux", the JSON reader's text,
// "Le brouillon doit être un objet", the stale-revision message, or the database error's text.
// The caller holds the catalogue lock for the whole call.
std::expected<WorkspaceDraft, std::string> save_workspace_draft(sqlite3& db, std::string_view workspace_key,
                                                               std::string_view module_name,
                                                               std::int64_t expected_revision,
                                                               std::string_view content_json);

}  // namespace zv::db
