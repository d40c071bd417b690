#pragma once

// How a database file is kept: what SQLite records in the first 100 bytes of the file and applies
// to every connection that opens it from then on (the journal, the page size and the bytes each
// page keeps back, auto-vacuum, the schema format, the text encoding and the suggested cache size).
// SQLite's online backup copies the first page as it is, so a database loaded into the catalogue
// by it would have the catalogue kept its way for good: a database from outside is brought to the
// catalogue's own settings in the scratch folder before anything reads it.

#include "db/scratch.hpp"
#include "platform/native_fs.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace zv::db {

struct StorageSettings {
    std::uint32_t page_size = 0;
    std::uint8_t write_version = 0;  // 1: a rollback journal, 2: a write-ahead log
    std::uint8_t read_version = 0;
    std::uint8_t reserved_bytes = 0;  // at the end of every page, for extensions
    std::uint32_t schema_format = 0;
    std::int32_t default_cache_size = 0;  // 0: no suggestion
    bool auto_vacuum = false;
    bool incremental_vacuum = false;
    std::uint32_t text_encoding = 0;  // 1: UTF-8, 2: UTF-16le, 3: UTF-16be
    friend bool operator==(const StorageSettings&, const StorageSettings&) = default;
};

// What a catalogue that the program creates gets. The program sets none of these itself: they are
// SQLite's defaults as it is built here.
inline constexpr StorageSettings kCatalogueStorage{
    .page_size = 4096,
    .write_version = 1,
    .read_version = 1,
    .reserved_bytes = 0,
    .schema_format = 4,
    .default_cache_size = 0,
    .auto_vacuum = false,
    .incremental_vacuum = false,
    .text_encoding = 1,
};

// The settings in the header of an open database file; nothing for a file that holds no database
// header: one too short for a header (an empty one gets the defaults when SQLite first writes it, a
// longer one SQLite refuses) or one that does not begin with SQLite's signature (which SQLite
// refuses as no database). Fails with the I/O error's text.
std::expected<std::optional<StorageSettings>, std::string> read_storage_settings(const platform::Handle& file);

// Brings a database copied into the scratch folder (the one given) to the catalogue's settings,
// before anything else reads it; a file without a database header is left as it is, for SQLite to
// refuse when it reads it. Its integrity is checked as it came before it is rewritten. A rebuild (another page
// size, auto-vacuum or schema format) is written into a new file of the scratch folder, then over
// the copy: none of its files lies anywhere else, and the new one goes with SQLite's files beside
// it whatever the outcome. A text encoding other than UTF-8, or bytes kept back on every page,
// cannot be undone in place: such a database is refused with "Encodage de la base non pris en
// charge : {} (UTF-8 attendu)" or "Octets réservés par page non pris en charge : {} (0 attendu)".
// Fails otherwise with the integrity check's text, the database error's text, "Reconstruction de
// la base dans le dossier de travail : {}" with the error's text when the rebuild fails (on a full
// disk among others), or "Réglages de stockage de la base non pris en charge" when the rewritten
// file is still kept otherwise.
std::expected<void, std::string> bring_to_catalogue_storage(const ScratchFile& copy, const ScratchFolder& scratch);

}  // namespace zv::db
