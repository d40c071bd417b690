#pragma once

// The store of client testimonials: one row of `testimonials` each, its tags and photos kept as JSON
// arrays of texts. The caller holds the catalogue lock.

#include "db/error.hpp"
#include "db/statement.hpp"
#include "records/studio_records.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zv::db {

// The list of a JSON array of strings; any other text gives an empty list, never an error.
std::vector<std::string> parse_text_list_json(std::string_view text);

// Maps a row of "id, author, text, tags_json, photos_json, created_at": all but the author must be
// text (a NULL author reads as empty).
std::expected<records::Testimonial, DbError> read_testimonial_row(const Row& row);

// The testimonials, newest first by the text of their creation time.
std::expected<std::vector<records::Testimonial>, DbError> list_testimonials(sqlite3& db);

// "Query returned no rows" for an unknown id.
std::expected<records::Testimonial, DbError> load_testimonial(sqlite3& db, std::string_view id);

std::expected<void, DbError> insert_testimonial(sqlite3& db, const records::Testimonial& testimonial);

// Removes the testimonial's row; gives the number of rows removed.
std::expected<std::int64_t, DbError> delete_testimonial_row(sqlite3& db, std::string_view id);

}  // namespace zv::db
