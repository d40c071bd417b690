/*
 * Writes what one reading of a file found into that file's media_files row. It first checks that
 * the id still names the same path, then runs the update right after, under the caller's lock. The
 * single UPDATE stores the EXIF values, the size, checksum, identity and time, clears the missing
 * flag and sets the status. It clears scores and duration only when the checksum differs. guarded
 * turns any exception into a text error.
 */
#include "db/media_metadata.hpp"

#include "db/guarded.hpp"
#include "db/media_files.hpp"
#include "db/statement.hpp"
#include "runtime/timestamp.hpp"
#include "text/failure.hpp"

namespace zv::db {
namespace {

// In an UPDATE every expression reads the row's old values, so "checksum IS NOT ?7" compares
// against the previous checksum even though checksum=?7 comes later. IS NOT treats NULL as a
// value, so an old NULL counts as changed. Status: ?11 set gives 'unqualified'; unset turns a
// previous 'unqualified' back into 'imported'; anything else stays.
constexpr std::string_view kUpdateStatement =
    "UPDATE media_files SET camera_model=?1,captured_at=?2,width=?3,height=?4,size_bytes=?6,\n"
    "        technical_score=CASE WHEN checksum IS NOT ?7 THEN NULL ELSE technical_score END,"
    "emotion_score=CASE WHEN checksum IS NOT ?7 THEN NULL ELSE emotion_score END,"
    "marketing_score=CASE WHEN checksum IS NOT ?7 THEN NULL ELSE marketing_score END,"
    "brand_score=CASE WHEN checksum IS NOT ?7 THEN NULL ELSE brand_score END,"
    "duration_ms=CASE WHEN checksum IS NOT ?7 THEN NULL ELSE duration_ms END,\n"
    "        checksum=?7,file_identity=?8,modified_ns=?9,missing=0,last_seen_at=?10,\n"
    "        status=CASE WHEN ?11 THEN 'unqualified' WHEN status='unqualified' THEN 'imported' ELSE status END "
    "WHERE id=?5";

// Every uint32 fits in int64, so widening loses nothing; an absent width or height stays absent.
std::optional<std::int64_t> as_integer(const std::optional<std::uint32_t>& value) {
    return value ? std::optional<std::int64_t>(*value) : std::nullopt;
}

std::expected<void, std::string> store(sqlite3& db, std::string_view file_id, const MediaMetadata& metadata) {
    const std::string catalogued = ZV_TRY(read_media_file_path(db, file_id));
    // When the id now names another file, nothing is written.
    if (!core::same_catalogue_path(catalogued, metadata.fingerprint.path)) return text::fail(kMediaPathChangedMessage);
    const core::MediaFingerprint& file = metadata.fingerprint;
    // Values go in parameter order ?1 to ?11; file_id is ?5, matching WHERE id=?5, and the
    // identity is the checksum with a "sha256:" prefix.
    const std::int64_t changed =
        ZV_TRY(execute_statement(db, kUpdateStatement, metadata.camera_model, metadata.captured_at,
                                 as_integer(metadata.width), as_integer(metadata.height), file_id,
                                 static_cast<std::int64_t>(file.size), file.checksum, "sha256:" + file.checksum,
                                 file.modified_ns, runtime::now_rfc3339(), std::int64_t{metadata.unqualified ? 1 : 0}));
    // A count other than 1 means no row with that id remained to update after the path check.
    if (changed != 1) return text::fail(kMediaRowVanishedMessage);
    return {};
}

}  // namespace

std::expected<void, std::string> store_media_metadata(sqlite3& db, std::string_view file_id,
                                                      const MediaMetadata& metadata) {
    return guarded([&] { return store(db, file_id, metadata); });
}

}  // namespace zv::db
