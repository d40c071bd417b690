/*
 * Reads and writes rows of the `testimonials` table through prepared statements, turning each row
 * into a `records::Testimonial` and back. Tags and photos are stored as JSON arrays of strings:
 * `text_list_json` writes them on insert and `parse_text_list_json` reads them back. Listing and
 * loading share `read_testimonial_row`, so both depend on the same six-column order in their
 * SELECT texts.
 */
#include "db/testimonials.hpp"

#include "json/value.hpp"
#include "json/writer.hpp"
#include "text/failure.hpp"

#include <utility>

namespace zv::db {

namespace {

// The order is by the stored text of `created_at`, which is newest first only while every stamp is
// written in one fixed format.
constexpr std::string_view kListTestimonials =
    "SELECT id, author, text, tags_json, photos_json, created_at FROM testimonials ORDER BY created_at DESC";
constexpr std::string_view kLoadTestimonial =
    "SELECT id, author, text, tags_json, photos_json, created_at FROM testimonials WHERE id = ?1";
constexpr std::string_view kInsertTestimonial =
    "INSERT INTO testimonials (id, author, text, tags_json, photos_json, created_at)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr std::string_view kDeleteTestimonial = "DELETE FROM testimonials WHERE id = ?1";

std::string text_list_json(const std::vector<std::string>& list) { return json::write_value(json::Value(list)); }

}  // namespace

std::vector<std::string> parse_text_list_json(std::string_view text) {
    // Malformed text fails the array check below and so reads as an empty list rather than failing
    // the row.
    const json::Value parsed = json::Value::parse(text, nullptr, false);
    if (!parsed.is_array()) return {};
    std::vector<std::string> list;
    list.reserve(parsed.size());
    for (const json::Value& element : parsed) {
        // One non-string element discards the whole list, not just that element: ["a", 2] gives an
        // empty list.
        if (!element.is_string()) return {};
        list.push_back(element.get<std::string>());
    }
    return list;
}

std::expected<records::Testimonial, DbError> read_testimonial_row(const Row& row) {
    RowReader read(row);
    records::Testimonial testimonial;
    testimonial.id = read.text(0);
    // A NULL author becomes the empty string, so a loaded record cannot tell a missing author from
    // an empty one.
    testimonial.author = read.optional_text(1).value_or("");
    testimonial.text = read.text(2);
    // A malformed tags or photos column does not fail the row; it reads as an empty list.
    testimonial.tags = parse_text_list_json(read.text(3));
    testimonial.photos = parse_text_list_json(read.text(4));
    testimonial.created_at = read.text(5);
    return read.finish(std::move(testimonial));
}

std::expected<std::vector<records::Testimonial>, DbError> list_testimonials(sqlite3& db) {
    auto statement = ZV_TRY(Statement::prepare(db, kListTestimonials));
    return collect_rows(statement, read_testimonial_row);
}

std::expected<records::Testimonial, DbError> load_testimonial(sqlite3& db, std::string_view id) {
    // An unknown id ends in the "no rows" error of `query_single_row`, not in an empty result.
    auto statement = ZV_TRY(prepare_bound(db, kLoadTestimonial, id));
    return query_single_row(statement, read_testimonial_row);
}

std::expected<void, DbError> insert_testimonial(sqlite3& db, const records::Testimonial& testimonial) {
    // The lists are written as JSON here so both columns hold arrays that the reader accepts; the
    // values bind in the order ?1 to ?6 of the INSERT.
    ZV_TRY(execute_statement(db, kInsertTestimonial, testimonial.id, testimonial.author, testimonial.text,
                             text_list_json(testimonial.tags), text_list_json(testimonial.photos),
                             testimonial.created_at));
    return {};
}

// The count is passed on as is: 0 means no row had that id, and the caller decides what that
// means.
std::expected<std::int64_t, DbError> delete_testimonial_row(sqlite3& db, std::string_view id) {
    return execute_statement(db, kDeleteTestimonial, id);
}

}  // namespace zv::db
