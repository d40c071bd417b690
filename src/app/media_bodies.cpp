/*
 * Implements the thumbnail body in three steps, each of whose failures becomes the command's error
 * text. First it reads the cache budget in megabytes from the studio settings under the catalogue
 * lock. Then it finds the data folder through the InstanceLock in the managed state. Finally it
 * runs the thumbnail work on the blocking pool and waits for the outcome, which it writes as a
 * JSON string or null.
 */
#include "app/media_bodies.hpp"

#include "app/managed_state.hpp"
#include "db/studio_settings_store.hpp"
#include "imaging/thumbnail_cache.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"
#include "runtime/task.hpp"

#include <filesystem>
#include <utility>

namespace zv::app::bodies {
namespace {

std::expected<std::uint32_t, std::string> thumbnail_budget_mb(const commands::AppState& state) {
    // Only a plain number is copied out of the locked catalogue, so nothing read here is needed
    // once this function returns.
    auto held = state.catalogue->lock();
    if (!held) {
        return std::unexpected(std::string(held.error().message()));
    }
    auto settings = db::load_studio_settings(commands::database(*held));
    if (!settings) {
        return std::unexpected(std::move(settings.error()));
    }
    return settings->thumbnail_cache_mb;
}

std::expected<std::filesystem::path, std::string> data_folder(const CommandContext& app) {
    // A context without managed state and a state in which setup never kept an InstanceLock give
    // the same folder-unavailable error.
    const InstanceLock* lock = app.managed ? app.managed->find<InstanceLock>() : nullptr;
    if (lock == nullptr) {
        return std::unexpected(std::string("Dossier de données indisponible"));
    }
    return lock->directories.path();
}

}  // namespace

std::expected<JsonText, std::string> get_media_thumbnail(const CommandContext& app, const commands::AppState& state,
                                                         std::string file_path, std::string media_type,
                                                         std::string /*extension*/, std::uint64_t /*size_bytes*/) {
    auto budget = thumbnail_budget_mb(state);
    if (!budget) {
        return std::unexpected(std::move(budget.error()));
    }
    auto folder = data_folder(app);
    if (!folder) {
        return std::unexpected(std::move(folder.error()));
    }
    // The lambda owns moved copies of the folder, path, type and budget, so the task never refers
    // to this frame. join blocks this call until the task ends.
    auto joined = runtime::spawn_blocking([folder = std::move(*folder), file_path = std::move(file_path),
                                           media_type = std::move(media_type), mb = *budget] {
                      return imaging::get_media_thumbnail(folder, file_path, media_type, mb);
                  }).join();
    // The outer error is the task failing to run or join, and its message is taken as the text.
    if (!joined) {
        return std::unexpected(joined.error().message());
    }
    // The inner error is the thumbnail function's own failure text, moved through unchanged.
    if (!*joined) {
        return std::unexpected(std::move(joined->error()));
    }
    const std::optional<std::string>& url = **joined;
    // A found URL is written through the JSON writer as a string value. No thumbnail gives the
    // literal null.
    return JsonText{url ? json::write_value(json::Value(*url)) : std::string("null")};
}

}  // namespace zv::app::bodies
