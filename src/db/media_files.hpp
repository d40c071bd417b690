#pragma once

#include "db/error.hpp"
#include "db/statement.hpp"
#include "json/field.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zv::db {

// One catalogued media file of a project, as the project page lists it.
struct MediaFile {
    std::string id;
    std::string file_path;
    std::string file_name;
    std::string extension;   // as the scan recorded it; empty when none was
    std::string media_type;  // photo_raw, photo, video, audio, document, unknown; or empty
    std::uint64_t size_bytes = 0;
    std::string status;                      // "imported", "unqualified", or empty
    bool missing = false;                    // a complete scan no longer found the file
    std::optional<std::string> checksum;     // SHA-256, lower-case hexadecimal
    std::optional<std::string> modified_ns;  // nanoseconds since 1970-01-01 UTC, as decimal text
    std::optional<std::string> scan_root;

    friend bool operator==(const MediaFile&, const MediaFile&) = default;

    static constexpr std::string_view json_name = "MediaFile";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&MediaFile::id>("id"), json::field<&MediaFile::file_path>("filePath"),
        json::field<&MediaFile::file_name>("fileName"), json::field<&MediaFile::extension>("extension"),
        json::field<&MediaFile::media_type>("mediaType"), json::field<&MediaFile::size_bytes>("sizeBytes"),
        json::field<&MediaFile::status>("status"), json::field<&MediaFile::missing>("missing"),
        json::field<&MediaFile::checksum>("checksum"), json::field<&MediaFile::modified_ns>("modifiedNs"),
        json::field<&MediaFile::scan_root>("scanRoot"));
};

// Maps a row of the columns id, file_path, file_name, extension, media_type, size_bytes, status,
// missing, checksum, modified_ns, scan_root. NULL gives empty texts and size 0 where the file list
// allows it; a NULL id, path, name or missing flag, or a value of another type, fails the row.
std::expected<MediaFile, DbError> read_media_file_row(const Row& row);

// The media files of a project ordered by the bytes of their paths, files marked missing included;
// empty for a project without files or an id that names none. Fails with the database error's text;
// never gives a partial list. The reply is `json::write_record` of the list.
std::expected<std::vector<MediaFile>, std::string> list_media_files(sqlite3& db, std::string_view project_id);

// The path of the catalogued file with that id; "Query returned no rows" for an id that names none.
std::expected<std::string, DbError> read_media_file_path(sqlite3& db, std::string_view id);

}  // namespace zv::db
