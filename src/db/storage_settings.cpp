#include "db/storage_settings.hpp"

#include "db/connection.hpp"
#include "db/guarded.hpp"
#include "db/integrity.hpp"
#include "db/statement.hpp"
#include "platform/path_text.hpp"
#include "text/failure.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace zv::db {
namespace {

constexpr std::size_t kDatabaseHeaderBytes = 100;
using HeaderBytes = std::array<std::byte, kDatabaseHeaderBytes>;

// What every SQLite database file begins with, its closing zero byte included.
constexpr std::string_view kDatabaseSignature{"SQLite format 3\0", 16};

// Where the header keeps each setting (big-endian numbers).
constexpr std::size_t kPageSizeAt = 16;
constexpr std::size_t kWriteVersionAt = 18;
constexpr std::size_t kReadVersionAt = 19;
constexpr std::size_t kReservedBytesAt = 20;
constexpr std::size_t kSchemaFormatAt = 44;
constexpr std::size_t kDefaultCacheSizeAt = 48;
constexpr std::size_t kLargestRootPageAt = 52;  // not 0 only under auto-vacuum
constexpr std::size_t kTextEncodingAt = 56;
constexpr std::size_t kIncrementalVacuumAt = 64;

// The page size that the header cannot hold in its two bytes, which it writes as 1.
constexpr std::uint32_t kLargestPageSize = 65536;

std::uint32_t read_big_endian(const HeaderBytes& header, std::size_t at, std::size_t bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) value = (value << 8U) | std::to_integer<std::uint32_t>(header.at(at + i));
    return value;
}

StorageSettings settings_in_header(const HeaderBytes& header) {
    const std::uint32_t page_size = read_big_endian(header, kPageSizeAt, 2);
    return StorageSettings{
        .page_size = page_size == 1 ? kLargestPageSize : page_size,
        .write_version = std::to_integer<std::uint8_t>(header.at(kWriteVersionAt)),
        .read_version = std::to_integer<std::uint8_t>(header.at(kReadVersionAt)),
        .reserved_bytes = std::to_integer<std::uint8_t>(header.at(kReservedBytesAt)),
        .schema_format = read_big_endian(header, kSchemaFormatAt, 4),
        .default_cache_size = static_cast<std::int32_t>(read_big_endian(header, kDefaultCacheSizeAt, 4)),
        .auto_vacuum = read_big_endian(header, kLargestRootPageAt, 4) != 0,
        .incremental_vacuum = read_big_endian(header, kIncrementalVacuumAt, 4) != 0,
        .text_encoding = read_big_endian(header, kTextEncodingAt, 4),
    };
}

bool has_database_signature(const HeaderBytes& header) {
    return std::ranges::equal(std::span(header).first(kDatabaseSignature.size()), kDatabaseSignature,
                              [](std::byte byte, char expected) { return byte == static_cast<std::byte>(expected); });
}

platform::IoResult<std::optional<StorageSettings>> read_header_settings(const platform::Handle& file) {
    ZV_TRY(platform::rewind_handle(file));
    HeaderBytes header{};
    const std::size_t filled = ZV_TRY(platform::read_handle_until_full(file, header));
    // Whoever reads the file next starts from its beginning, as it would have.
    ZV_TRY(platform::rewind_handle(file));
    // A file of any other kind holds no settings: read as a header, its bytes would name an encoding
    // or a page reserve that it never had, where SQLite, reading it, says that it is no database.
    if (filled < header.size() || !has_database_signature(header)) return std::nullopt;
    return settings_in_header(header);
}

std::string encoding_name(std::uint32_t encoding) {
    switch (encoding) {
        case 1: return "UTF-8";
        case 2: return "UTF-16le";
        case 3: return "UTF-16be";
        default: return std::to_string(encoding);
    }
}

// What SQLite cannot change in a file that holds data: the encoding of every text in it, and the
// bytes kept back on each page, which a rebuild keeps when it is asked for fewer.
std::expected<void, std::string> refuse_what_stays(const StorageSettings& found) {
    if (found.text_encoding != kCatalogueStorage.text_encoding) {
        return std::unexpected("Encodage de la base non pris en charge : " + encoding_name(found.text_encoding) + " (" +
                               encoding_name(kCatalogueStorage.text_encoding) + " attendu)");
    }
    if (found.reserved_bytes != kCatalogueStorage.reserved_bytes) {
        return std::unexpected("Octets réservés par page non pris en charge : " + std::to_string(found.reserved_bytes) +
                               " (" + std::to_string(kCatalogueStorage.reserved_bytes) + " attendu)");
    }
    return {};
}

bool needs_rebuild(const StorageSettings& found) {
    return found.page_size != kCatalogueStorage.page_size || found.auto_vacuum != kCatalogueStorage.auto_vacuum ||
           found.incremental_vacuum != kCatalogueStorage.incremental_vacuum ||
           found.schema_format != kCatalogueStorage.schema_format;
}

int auto_vacuum_mode(const StorageSettings& settings) {
    if (!settings.auto_vacuum) return 0;
    return settings.incremental_vacuum ? 2 : 1;
}

// A rebuild writes every page again at the catalogue's page size, without auto-vacuum, in the
// schema format that SQLite gives a new database.
std::string rebuild_settings_batch() {
    return "PRAGMA page_size=" + std::to_string(kCatalogueStorage.page_size) +
           ";PRAGMA auto_vacuum=" + std::to_string(auto_vacuum_mode(kCatalogueStorage));
}

std::string cache_size_batch() {
    return "PRAGMA default_cache_size=" + std::to_string(kCatalogueStorage.default_cache_size);
}

// VACUUM INTO builds the rebuilt database in the file that it is given, beside the copy: a plain
// VACUUM builds it as a temporary file of the system's temporary folder, outside the scratch folder
// and often on a volume far smaller than a backup, before writing it back.
std::expected<void, DbError> vacuum_into(sqlite3& db, const std::filesystem::path& target) {
    ZV_TRY(execute_batch(db, rebuild_settings_batch()));
    Statement statement = ZV_TRY(Statement::prepare(db, "VACUUM INTO ?1"));
    ZV_TRY(statement.bind_all(platform::path_bytes(target)));
    ZV_TRY(statement.execute());
    return {};
}

// The rebuilt database in a new file of the scratch folder, then written over the copy by SQLite's
// online backup, through the copy's own rollback journal beside it: the copy keeps its place, and
// whoever holds it reads the rebuilt database. VACUUM INTO carries the suggested cache size over,
// which the rebuilt file gives back first. Whatever the
// outcome, the new file is released, and SQLite's files beside it go with it.
std::expected<void, std::string> rebuild_in_scratch(sqlite3& db, const ScratchFolder& scratch) {
    const ScratchFile rebuilt = ZV_TRY(new_scratch_file(scratch));
    ZV_TRY(vacuum_into(db, rebuilt.path()));
    const Connection source = ZV_TRY(open_database_readwrite(rebuilt.path()));
    ZV_TRY(harden_untrusted_connection(*source));
    ZV_TRY(execute_batch(*source, cache_size_batch()));
    ZV_TRY(copy_every_page(*source, db));
    return {};
}

std::expected<void, std::string> rebuild_failure(const std::string& error) {
    return std::unexpected("Reconstruction de la base dans le dossier de travail : " + error);
}

std::expected<void, std::string> rewrite_to_catalogue_storage(const ScratchFile& copy, const ScratchFolder& scratch,
                                                              const StorageSettings& found) {
    const Connection db = ZV_TRY(open_database_readwrite(copy.path()));
    ZV_TRY(harden_untrusted_connection(*db));
    // Checked as it came: a rebuild writes the file anew from its tables and indexes, without its
    // list of free pages or any page that nothing reaches, whose damage would then escape every
    // later check.
    ZV_TRY(check_database_integrity(*db));
    // The rollback journal of the catalogue's own connections, SQLite's default; the rebuilt pages
    // can be written over the copy only once it has left a write-ahead log.
    static_assert(kCatalogueStorage.write_version == 1);
    ZV_TRY(execute_batch(*db, "PRAGMA journal_mode=DELETE"));
    if (needs_rebuild(found)) {
        if (auto rebuilt = rebuild_in_scratch(*db, scratch); !rebuilt) return rebuild_failure(rebuilt.error());
    } else if (found.default_cache_size != kCatalogueStorage.default_cache_size) {
        ZV_TRY(execute_batch(*db, cache_size_batch()));
    }
    return {};
}

std::expected<void, std::string> bring_to_storage(const ScratchFile& copy, const ScratchFolder& scratch) {
    const std::optional<StorageSettings> found = ZV_TRY(read_header_settings(copy.handle()));
    if (!found || *found == kCatalogueStorage) return {};
    ZV_TRY(refuse_what_stays(*found));
    ZV_TRY(rewrite_to_catalogue_storage(copy, scratch, *found));
    // Read from the held file: what SQLite will read next, whatever it was asked to do.
    const std::optional<StorageSettings> rewritten = ZV_TRY(read_header_settings(copy.handle()));
    if (rewritten != kCatalogueStorage) {
        return std::unexpected(std::string("Réglages de stockage de la base non pris en charge"));
    }
    return {};
}

}  // namespace

std::expected<std::optional<StorageSettings>, std::string> read_storage_settings(const platform::Handle& file) {
    return guarded([&]() -> std::expected<std::optional<StorageSettings>, std::string> {
        return ZV_TRY(read_header_settings(file));
    });
}

std::expected<void, std::string> bring_to_catalogue_storage(const ScratchFile& copy, const ScratchFolder& scratch) {
    return guarded([&] { return bring_to_storage(copy, scratch); });
}

}  // namespace zv::db
