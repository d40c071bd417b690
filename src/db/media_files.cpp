/*
 * Reads a project's catalogued media files. The list query orders rows by file_path, and each row
 * passes through read_media_file_row, where a RowReader gathers the column reads, the checked size
 * included, into one outcome. list_media_files runs inside guarded, so an exception becomes its
 * text error. read_media_file_path keeps the DbError and serves the metadata store's path check
 * before it writes.
 */
#include "db/media_files.hpp"

#include "db/guarded.hpp"
#include "text/failure.hpp"

namespace zv::db {
namespace {

constexpr std::string_view kMediaFileListQuery =
    "SELECT id, file_path, file_name, extension, media_type, size_bytes, status, missing, checksum, modified_ns, scan_root\n"
    "             FROM media_files WHERE project_id = ?1 ORDER BY file_path";
constexpr std::string_view kMediaFilePathQuery = "SELECT file_path FROM media_files WHERE id=?1";

// A size is a count of bytes: a negative stored value is damage, not a size, and fails the row
// rather than being shown as an enormous unsigned number.
std::expected<std::uint64_t, DbError> read_size(const Row& row, int index) {
    // A value of another type than integer fails here, as the header states.
    const std::optional<std::int64_t> stored = ZV_TRY(row.optional_integer(index));
    // A NULL size counts as 0 bytes.
    const std::int64_t size = stored.value_or(0);
    // A stored -1 fails as "Integer -1 out of range at index 5" instead of becoming
    // 18446744073709551615.
    if (size < 0) {
        return std::unexpected(
            DbError::layer("Integer " + std::to_string(size) + " out of range at index " + std::to_string(index)));
    }
    return static_cast<std::uint64_t>(size);
}

}  // namespace

std::expected<MediaFile, DbError> read_media_file_row(const Row& row) {
    RowReader reader(row);
    MediaFile file{
        .id = reader.text(0),
        .file_path = reader.text(1),
        .file_name = reader.text(2),
        .extension = reader.optional_text(3).value_or(""),
        .media_type = reader.optional_text(4).value_or(""),
        .size_bytes = reader.take(read_size(row, 5)),
        .status = reader.optional_text(6).value_or(""),
        .missing = reader.flag(7),
        .checksum = reader.optional_text(8),
        .modified_ns = reader.optional_text(9),
        .scan_root = reader.optional_text(10),
    };
    return reader.finish(std::move(file));
}

std::expected<std::vector<MediaFile>, std::string> list_media_files(sqlite3& db, std::string_view project_id) {
    return guarded([&]() -> std::expected<std::vector<MediaFile>, std::string> {
        auto statement = ZV_TRY(prepare_bound(db, kMediaFileListQuery, project_id));
        return ZV_TRY(collect_rows(statement, read_media_file_row));
    });
}

std::expected<std::string, DbError> read_media_file_path(sqlite3& db, std::string_view id) {
    auto statement = ZV_TRY(prepare_bound(db, kMediaFilePathQuery, id));
    return query_single_row(statement, first_column_text);
}

}  // namespace zv::db
