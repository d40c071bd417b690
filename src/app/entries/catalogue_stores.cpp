/*
 * Declares the catalogue-store area: seven synchronous commands for media files, ratings, studio
 * settings and workspace drafts. Each reads named payload fields and passes the shared state to
 * its body.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/catalogue_stores.hpp"

#include <array>

namespace zv::app {
namespace {

// Both draft commands identify a draft by workspaceKey and moduleName. Saving also reads
// expectedRevision as an integer and the content as text. save_media_rating reads filePath as a
// path and onlyIfAbsent as a flag.
constexpr std::array kCatalogueStoresCommands{
    call<&commands::list_media_files, arg::state, arg::text<"projectId">>("list_media_files", kSynchronous),
    call<&commands::save_media_rating, arg::state, arg::path<"filePath">, arg::integer<"rating">,
         arg::flag<"onlyIfAbsent">>("save_media_rating", kSynchronous),
    call<&commands::list_media_ratings, arg::state>("list_media_ratings", kSynchronous),
    call<&commands::get_studio_settings, arg::state>("get_studio_settings", kSynchronous),
    call<&commands::save_studio_settings, arg::state, arg::paths_in<arg::studio_settings>>("save_studio_settings",
                                                                                           kSynchronous),
    call<&commands::load_workspace_draft, arg::state, arg::text<"workspaceKey">, arg::text<"moduleName">>(
        "load_workspace_draft", kSynchronous),
    call<&commands::save_workspace_draft, arg::state, arg::text<"workspaceKey">, arg::text<"moduleName">,
         arg::integer<"expectedRevision">, arg::text<"contentJson">>("save_workspace_draft", kSynchronous),
};

}  // namespace

// The returned span views the static array, and join_areas copies its entries into the joined
// table once.
std::span<const CommandEntry> catalogue_stores_commands() { return kCatalogueStoresCommands; }

}  // namespace zv::app
