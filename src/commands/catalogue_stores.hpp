#pragma once

// Command bodies over the catalogue's stores: each checks what can be checked without the
// catalogue, then takes the catalogue lock for its queries only. A poisoned lock answers
// "poisoned lock: another task failed inside".

#include "commands/app_state.hpp"
#include "db/media_files.hpp"
#include "db/media_ratings.hpp"
#include "db/workspace_drafts.hpp"
#include "records/studio_settings.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::commands {

std::expected<std::vector<db::MediaFile>, std::string> list_media_files(const AppState& state,
                                                                        std::string_view project_id);

// The rating and the path are checked before the lock is taken.
std::expected<void, std::string> save_media_rating(const AppState& state, std::string_view file_path,
                                                   std::int64_t rating, bool only_if_absent);

std::expected<db::MediaRatings, std::string> list_media_ratings(const AppState& state);

// The stored settings, or the defaults while none were saved.
std::expected<records::StudioSettings, std::string> get_studio_settings(const AppState& state);

// Validates (the name trimmed), then stores; gives the stored settings.
std::expected<records::StudioSettings, std::string> save_studio_settings(const AppState& state,
                                                                         records::StudioSettings settings);

std::expected<std::optional<db::WorkspaceDraft>, std::string> load_workspace_draft(const AppState& state,
                                                                                   std::string_view workspace_key,
                                                                                   std::string_view module_name);

std::expected<db::WorkspaceDraft, std::string> save_workspace_draft(const AppState& state,
                                                                    std::string_view workspace_key,
                                                                    std::string_view module_name,
                                                                    std::int64_t expected_revision,
                                                                    std::string_view content_json);

}  // namespace zv::commands
