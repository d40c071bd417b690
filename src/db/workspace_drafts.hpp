#pragma once

#include "records/studio_records.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zv::db {

// A stored draft is the record that the replies carry.
using records::WorkspaceDraft;

// The stored draft of the pair, or nothing. Any pair is looked up, also one that saving refuses.
// Fails with the database error's text.
std::expected<std::optional<WorkspaceDraft>, std::string> load_workspace_draft(sqlite3& db,
                                                                               std::string_view workspace_key,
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
