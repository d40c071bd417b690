#pragma once

// Start-up: find the data folder, take the single-instance lock, open and migrate the catalogue,
// close the books on operations that a previous run left unfinished, and hand the results over as
// managed state. Every failure is fatal to the process; the texts below are what the user sees on
// the error stream.

#include "app/managed_state.hpp"
#include "db/connection.hpp"
#include "db/error.hpp"
#include "platform/io_error.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zv::app {

// The name of the data folder inside the user's roaming application-data folder; the same as the
// application identifier of the embedded configuration.
inline constexpr std::string_view kApplicationIdentifier = "com.karndel.zorvell";
inline constexpr std::string_view kInstanceLockFileName = "zorvell.instance.lock";
inline constexpr std::string_view kCatalogueFileName = "zorvell.db";

inline constexpr std::string_view kOtherInstanceMessage =
    "Une autre instance de Zorvell utilise déjà ce dossier de données. Fermez-la avant de relancer "
    "l'application.";
inline constexpr std::string_view kIrregularLockFileMessage = "Fichier de verrou non régulier ou redirigé refusé";

// The data folder: the roaming application-data folder joined with the application identifier.
// Fails with "Dossier de données introuvable : {}".
std::expected<std::filesystem::path, std::string> resolve_data_folder();

// Refuses a data folder whose path leaves the catalogue no room, before anything is made or opened
// there: "Initialisation de la base impossible : chemin du dossier de données trop long pour le
// catalogue ({} octets ; {} au plus)".
std::expected<void, std::string> check_data_folder_length(const std::filesystem::path& data_folder);

// The same check on the data folder that the start-up will use; "Dossier de données introuvable :
// {}" when there is none.
std::expected<void, std::string> check_data_folder_before_start();

// Pins every folder of the data folder's path (creating the missing ones) and opens the lock file
// in it, created when missing, held against every other holder. Another holder gives the
// other-instance text; a lock path that is a link gives the path guard's refusal; one that is not
// a plain file (or became one of these between the look and the open) gives the irregular-lock
// text; a folder of that name fails with the system's text. Nothing stays open on failure.
platform::IoResult<InstanceLock> take_instance_lock(const std::filesystem::path& data_folder);

// Opens the catalogue file read-write (created when missing), waiting up to 5 s on a busy
// database, with foreign keys on, and migrates it. A refused migration is the database error
// "Invalid parameter name: {migration's text}". The connection is closed on every failure.
std::expected<db::Connection, db::DbError> open_catalogue(const std::filesystem::path& database_file);

// Runs the whole start-up and fills `managed` in this order: the instance lock, the empty update
// slot, the application state; the data folder's length is checked first. Gives the fatal text on
// failure:
//   "Dossier de données introuvable : {}", "Ouverture du dossier de données impossible : {}",
//   "Initialisation de la base impossible : {}", "Reprise des opérations : {}".
// The instance lock stays managed when a later step fails.
std::expected<void, std::string> setup_application(ManagedState& managed);

// The same start-up on a given data folder.
std::expected<void, std::string> setup_application_in(ManagedState& managed, const std::filesystem::path& data_folder);

}  // namespace zv::app
