/*
 * Stores and lists star ratings keyed by the exact path text in media_ratings. check_media_rating
 * is the argument gate, and save_media_rating runs it again. Saving is one upsert whose conflict
 * branch either replaces the rating and time or does nothing, chosen by only_if_absent. Listing
 * reads every row through read_rating_row into an ordered map, and guarded turns exceptions into
 * text errors.
 */
#include "db/media_ratings.hpp"

#include "db/guarded.hpp"
#include "db/statement.hpp"
#include "runtime/timestamp.hpp"
#include "text/failure.hpp"

#include <utility>
#include <vector>

namespace zv::db {
namespace {

// The limit is inclusive: a 32768-byte path passes and a 32769-byte one fails.
constexpr std::size_t kMaxPathBytes = 32768;

// SQLite accepts ON CONFLICT(file_path) only when file_path has a unique index or constraint, so a
// path has at most one row; excluded holds the values this statement tried to insert.
constexpr std::string_view kReplaceRating =
    "INSERT INTO media_ratings(file_path,rating,updated_at) VALUES(?1,?2,?3) ON CONFLICT(file_path) "
    "DO UPDATE SET rating=excluded.rating,updated_at=excluded.updated_at";
constexpr std::string_view kAddRatingIfAbsent =
    "INSERT INTO media_ratings(file_path,rating,updated_at) VALUES(?1,?2,?3) ON CONFLICT(file_path) DO NOTHING";

using RatingRow = std::pair<std::string, std::int64_t>;

std::expected<RatingRow, DbError> read_rating_row(const Row& row) {
    RowReader reader(row);
    RatingRow rating{reader.text(0), reader.integer(1)};
    return reader.finish(std::move(rating));
}

}  // namespace

std::expected<void, std::string> check_media_rating(std::string_view file_path, std::int64_t rating) {
    // Both ends are inclusive: 0 and 5 pass, while -1 and 6 fail.
    const bool rating_valid = rating >= 0 && rating <= 5;
    const bool path_valid = !file_path.empty() && file_path.size() <= kMaxPathBytes;
    if (!rating_valid || !path_valid) return std::unexpected(std::string("Note ou chemin invalide"));
    return {};
}

std::expected<void, std::string> save_media_rating(sqlite3& db, std::string_view file_path, std::int64_t rating,
                                                   bool only_if_absent) {
    return guarded([&]() -> std::expected<void, std::string> {
        ZV_TRY(check_media_rating(file_path, rating));
        // The time is read once per call and bound as ?3, whichever statement runs.
        const std::string now = runtime::now_rfc3339();
        // With only_if_absent a stored rating wins; how many rows changed is not looked at.
        ZV_TRY(execute_statement(db, only_if_absent ? kAddRatingIfAbsent : kReplaceRating, file_path, rating, now));
        return {};
    });
}

std::expected<MediaRatings, std::string> list_media_ratings(sqlite3& db) {
    return guarded([&]() -> std::expected<MediaRatings, std::string> {
        auto statement = ZV_TRY(Statement::prepare(db, "SELECT file_path,rating FROM media_ratings"));
        auto rows = ZV_TRY(collect_rows(statement, read_rating_row));
        // The map's range constructor keeps the first row when keys repeat; the unique file_path
        // keeps rows distinct here.
        return MediaRatings(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    });
}

}  // namespace zv::db
