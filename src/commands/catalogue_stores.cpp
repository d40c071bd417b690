/*
 * Runs the catalogue store commands. Each one validates whatever needs no database, then hands a
 * small lambda to under_catalogue_lock. That helper takes the catalogue lock, runs the lambda on
 * the held connection and returns the lambda's result as the command's own. The lock is held only
 * while the lambda runs.
 */
#include "commands/catalogue_stores.hpp"

#include "db/studio_settings_store.hpp"
#include "text/failure.hpp"

#include <utility>

namespace zv::commands {
namespace {

// Runs `query` on the catalogue under its lock; a poisoned lock is refused with its text.
template <class Query>
auto under_catalogue_lock(const AppState& state, Query&& query) -> decltype(query(std::declval<sqlite3&>())) {
    // This takes the lock directly rather than through lock_catalogue. A failure becomes the lock
    // error's message text.
    auto held = state.catalogue->lock();
    if (!held) {
        // An unexpected string fits the deduced return type only because every query answers a
        // std::expected whose error is a string.
        return std::unexpected(std::string(held.error().message()));
    }
    return query(database(*held));
}

}  // namespace

std::expected<std::vector<db::MediaFile>, std::string> list_media_files(const AppState& state,
                                                                        std::string_view project_id) {
    return under_catalogue_lock(state, [&](sqlite3& db) { return db::list_media_files(db, project_id); });
}

std::expected<void, std::string> save_media_rating(const AppState& state, std::string_view file_path,
                                                   std::int64_t rating, bool only_if_absent) {
    // Validation runs without the catalogue, so a bad rating or path is refused without waiting on
    // commands that hold the lock.
    ZV_TRY(db::check_media_rating(file_path, rating));
    return under_catalogue_lock(
        state, [&](sqlite3& db) { return db::save_media_rating(db, file_path, rating, only_if_absent); });
}

std::expected<db::MediaRatings, std::string> list_media_ratings(const AppState& state) {
    return under_catalogue_lock(state, [](sqlite3& db) { return db::list_media_ratings(db); });
}

std::expected<records::StudioSettings, std::string> get_studio_settings(const AppState& state) {
    return under_catalogue_lock(state, [](sqlite3& db) { return db::load_studio_settings(db); });
}

std::expected<records::StudioSettings, std::string> save_studio_settings(const AppState& state,
                                                                         records::StudioSettings settings) {
    // Validation consumes the caller's settings and gives their validated form. That form, not the
    // input, is what gets stored and returned.
    auto valid = ZV_TRY(db::validate_studio_settings(std::move(settings)));
    // The return type is spelled out so that the early return from ZV_TRY and the final settings
    // value share one type.
    return under_catalogue_lock(state, [&](sqlite3& db) -> std::expected<records::StudioSettings, std::string> {
        ZV_TRY(db::store_studio_settings(db, valid));
        // valid can be moved out because the lambda runs once and nothing reads valid afterwards.
        return std::move(valid);
    });
}

std::expected<std::optional<db::WorkspaceDraft>, std::string> load_workspace_draft(const AppState& state,
                                                                                   std::string_view workspace_key,
                                                                                   std::string_view module_name) {
    return under_catalogue_lock(state,
                                [&](sqlite3& db) { return db::load_workspace_draft(db, workspace_key, module_name); });
}

std::expected<db::WorkspaceDraft, std::string> save_workspace_draft(const AppState& state,
                                                                    std::string_view workspace_key,
                                                                    std::string_view module_name,
                                                                    std::int64_t expected_revision,
                                                                    std::string_view content_json) {
    return under_catalogue_lock(state, [&](sqlite3& db) {
        return db::save_workspace_draft(db, workspace_key, module_name, expected_revision, content_json);
    });
}

}  // namespace zv::commands
