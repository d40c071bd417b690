#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>

namespace zv::db {

// Every stored rating by file path, in ascending byte order of the paths.
using MediaRatings = std::map<std::string, std::int64_t>;

// The checks of a rating before it is stored: 0 to 5 stars, and a path of 1 to 32768 bytes.
// Fails with "Note ou chemin invalide". Call it before taking the catalogue lock.
std::expected<void, std::string> check_media_rating(std::string_view file_path, std::int64_t rating);

// Stores the rating of a path (the path text exactly as given) with the current time, replacing a
// stored one unless `only_if_absent` is set, in which case a stored rating and its time stay.
// Checks its arguments again first. Fails with the checks' text or the database error's text.
std::expected<void, std::string> save_media_rating(sqlite3& db, std::string_view file_path, std::int64_t rating,
                                                   bool only_if_absent);

// Every stored rating; fails with the database error's text, never with a partial list.
std::expected<MediaRatings, std::string> list_media_ratings(sqlite3& db);

}  // namespace zv::db
