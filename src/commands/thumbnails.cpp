/*
 * Answers a thumbnail request in two steps. It first reads the cache budget in megabytes from the
 * studio settings while holding the catalogue lock. It then hands the data folder, file path,
 * media type and budget to the imaging thumbnail cache on the blocking pool. Finally it turns the
 * optional data URL into JSON text. The lock is released when thumbnail_budget_mb returns, so no
 * picture work runs under it.
 */
#include "commands/thumbnails.hpp"

#include "db/studio_settings_store.hpp"
#include "imaging/thumbnail_cache.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"
#include "runtime/task.hpp"
#include "text/failure.hpp"

#include <utility>

namespace zv::commands {
namespace {

// The guard `held` lives only inside this function, so the catalogue is unlocked before the caller
// starts any thumbnail work; a failed lock becomes its message text.
std::expected<std::uint32_t, std::string> thumbnail_budget_mb(const AppState& state) {
    auto held = state.catalogue->lock();
    if (!held) {
        return std::unexpected(std::string(held.error().message()));
    }
    auto settings = ZV_TRY(db::load_studio_settings(database(*held)));
    return settings.thumbnail_cache_mb;
}

}  // namespace

std::expected<json::JsonText, std::string> get_media_thumbnail(const AppState& state, std::string file_path,
                                                               std::string media_type, const std::string& /*extension*/,
                                                               std::uint64_t /*size_bytes*/,
                                                               std::optional<std::filesystem::path> data_folder) {
    // The budget is read before the data folder is checked, so a lock or settings error wins over
    // a missing folder.
    auto budget = ZV_TRY(thumbnail_budget_mb(state));
    if (!data_folder) {
        return std::unexpected(std::string("Dossier de données indisponible"));
    }
    auto joined = runtime::spawn_blocking([folder = std::move(*data_folder), file_path = std::move(file_path),
                                           media_type = std::move(media_type), mb = budget] {
                      return imaging::get_media_thumbnail(folder, file_path, media_type, mb);
                  }).join();
    // A join error, meaning the spawned job did not finish normally, becomes its message; the
    // inner expected then carries the thumbnail lookup's own error, passed on by ZV_TRY.
    if (!joined) {
        return std::unexpected(joined.error().message());
    }
    const std::optional<std::string> url = ZV_TRY(std::move(*joined));
    // A present URL is written as an escaped JSON string; no thumbnail gives the literal null.
    return json::JsonText{url ? json::write_value(json::Value(*url)) : std::string("null")};
}

}  // namespace zv::commands
