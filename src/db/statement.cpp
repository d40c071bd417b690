/*
 * Wraps SQLite statements. Row reads columns of the current result row, always checking the index
 * against the column count and the storage class before reading, and never converts between
 * classes, so text stored where an integer is read fails. Statement prepares, binds, steps and
 * executes, turning SQLite's codes into DbError.
 */
#include "db/statement.hpp"

#include "text/failure.hpp"
#include "text/utf8.hpp"

#include <climits>

namespace zv::db {
namespace {

const char* storage_class_name(int storage_class) {
    switch (storage_class) {
        case SQLITE_INTEGER: return "Integer";
        case SQLITE_FLOAT: return "Real";
        case SQLITE_TEXT: return "Text";
        case SQLITE_BLOB: return "Blob";
        default: return "Null";
    }
}

}  // namespace

// With three columns, indexes 0 to 2 pass and 3 or -1 is refused before SQLite is asked for the
// type.
std::expected<int, DbError> Row::storage_class(int index) const {
    if (index < 0 || index >= sqlite3_column_count(statement_)) {
        return std::unexpected(DbError::layer("Invalid column index: " + std::to_string(index)));
    }
    return sqlite3_column_type(statement_, index);
}

DbError Row::wrong_type(int index, int found) const {
    const char* name = sqlite3_column_name(statement_, index);
    return DbError::layer(std::string("Invalid column type ") + storage_class_name(found) +
                          " at index: " + std::to_string(index) + ", name: " + (name != nullptr ? name : ""));
}

// Does no type check of its own: callers check for SQLITE_TEXT first. The length comes from the
// byte count, not a terminator, so embedded zero bytes are kept.
std::expected<std::string, DbError> Row::read_text(int index) const {
    const auto* bytes = sqlite3_column_text(statement_, index);
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, index));
    std::string text(reinterpret_cast<const char*>(bytes), size);
    if (!text::is_valid_utf8(text)) {
        return std::unexpected(DbError::layer("Conversion error from type Text at index: " + std::to_string(index) +
                                              ", invalid utf-8 sequence"));
    }
    return text;
}

std::expected<std::string, DbError> Row::text(int index) const {
    const int found = ZV_TRY(storage_class(index));
    if (found != SQLITE_TEXT) return std::unexpected(wrong_type(index, found));
    return read_text(index);
}

std::expected<std::optional<std::string>, DbError> Row::optional_text(int index) const {
    const int found = ZV_TRY(storage_class(index));
    if (found == SQLITE_NULL) return std::optional<std::string>();
    if (found != SQLITE_TEXT) return std::unexpected(wrong_type(index, found));
    auto text = ZV_TRY(read_text(index));
    return std::optional<std::string>(std::move(text));
}

// A REAL such as 1.0 is refused, not truncated.
std::expected<std::int64_t, DbError> Row::integer(int index) const {
    const int found = ZV_TRY(storage_class(index));
    if (found != SQLITE_INTEGER) return std::unexpected(wrong_type(index, found));
    return static_cast<std::int64_t>(sqlite3_column_int64(statement_, index));
}

std::expected<std::optional<std::int64_t>, DbError> Row::optional_integer(int index) const {
    const int found = ZV_TRY(storage_class(index));
    if (found == SQLITE_NULL) return std::optional<std::int64_t>();
    if (found != SQLITE_INTEGER) return std::unexpected(wrong_type(index, found));
    return std::optional<std::int64_t>(sqlite3_column_int64(statement_, index));
}

// Any nonzero integer is true, so 2 reads as true; NULL or text fails, because integer is strict.
std::expected<bool, DbError> Row::flag(int index) const {
    const std::int64_t value = ZV_TRY(integer(index));
    return value != 0;
}

std::expected<Statement, DbError> Statement::prepare(sqlite3& db, std::string_view sql) {
    // sqlite3_prepare_v2 takes the length as an int, so longer text cannot be passed.
    if (sql.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::unexpected(DbError::layer("SQL statement too long"));
    }
    sqlite3_stmt* handle = nullptr;
    // No tail pointer is asked for, so only the first statement of the text is compiled.
    const int result = sqlite3_prepare_v2(&db, sql.data(), static_cast<int>(sql.size()), &handle, nullptr);
    if (result != SQLITE_OK) {
        // Finalizing a null handle is harmless in SQLite, so this holds whatever the prepare left.
        sqlite3_finalize(handle);
        return std::unexpected(DbError::from_connection(&db, result));
    }
    if (handle == nullptr) {
        // Only white space or comments: nothing to run.
        return std::unexpected(DbError::layer("Invalid SQL statement: no statement"));
    }
    return Statement(db, handle);
}

std::expected<void, DbError> Statement::checked(int result_code) const {
    if (result_code == SQLITE_OK) return {};
    return std::unexpected(DbError::from_connection(db_, result_code));
}

std::expected<void, DbError> Statement::check_parameter_count(int given) const {
    // SQLite counts the largest parameter index, so ?1 to ?7 need seven values and "?1, ?1" needs
    // one.
    const int needed = sqlite3_bind_parameter_count(handle_.get());
    if (given == needed) return {};
    return std::unexpected(DbError::layer("Wrong number of parameters passed to query. Got " + std::to_string(given) +
                                          ", needed " + std::to_string(needed)));
}

std::expected<void, DbError> Statement::bind_text(int index, std::string_view text) {
    // A null data pointer would bind NULL instead of the empty text.
    const char* bytes = text.data() != nullptr ? text.data() : "";
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the viewed text may go away once this
    // returns.
    return checked(sqlite3_bind_text64(handle_.get(), index, bytes, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

std::expected<void, DbError> Statement::bind_integer(int index, std::int64_t value) {
    return checked(sqlite3_bind_int64(handle_.get(), index, value));
}

std::expected<void, DbError> Statement::bind_null(int index) {
    return checked(sqlite3_bind_null(handle_.get(), index));
}

std::expected<Statement::Step, DbError> Statement::step() {
    const int result = sqlite3_step(handle_.get());
    if (result == SQLITE_ROW) return Step::row;
    if (result == SQLITE_DONE) return Step::done;
    // Any other code, such as a busy database or a constraint failure, becomes the connection's
    // error.
    return std::unexpected(DbError::from_connection(db_, result));
}

std::expected<std::int64_t, DbError> Statement::execute() {
    const Step step_result = ZV_TRY(step());
    if (step_result == Step::row) {
        return std::unexpected(DbError::layer("Execute returned results - did you mean to call query?"));
    }
    // The count of rows changed by the latest INSERT, UPDATE or DELETE on the connection; a
    // single-row insert gives 1.
    return static_cast<std::int64_t>(sqlite3_changes64(db_));
}

}  // namespace zv::db
