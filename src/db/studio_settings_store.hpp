#pragma once

#include "records/studio_settings.hpp"

#include <sqlite3.h>

#include <expected>
#include <string>

namespace zv::db {

// The stored settings as they were saved (no check applied again), or the defaults while none were
// ever saved; reading never writes them. A stored text that the record's reader refuses fails with
// the reader's message and stays until a save replaces it. Fails also with the database error's text.
std::expected<records::StudioSettings, std::string> load_studio_settings(sqlite3& db);

// The checks of a save, in this order, the first failing one giving its message: the studio name
// trimmed of white space and 1 to 200 characters, the contact e-mail, the export prefix, the
// thumbnail cache size, then the two default folders (which must exist as directories). Gives the
// settings with the trimmed name. Touches no database: run it before taking the catalogue lock.
std::expected<records::StudioSettings, std::string> validate_studio_settings(records::StudioSettings settings);

// Stores settings that passed validate_studio_settings in place of the previous ones, with the
// current time. Fails with the database error's text and then leaves the previous ones stored.
std::expected<void, std::string> store_studio_settings(sqlite3& db, const records::StudioSettings& settings);

}  // namespace zv::db
