#include "db/error.hpp"

#include <cerrno>
#include <utility>

namespace zv::db {

namespace {

// A write that would grow the catalogue past the process's file-size limit fails with EFBIG, which
// SQLite reports as a failed write ("disk I/O error") where a full disk gives SQLITE_FULL. Either
// way the catalogue cannot grow, and the same text tells it. The write's system error is asked of
// the database file, which keeps it: the connection takes its own copy from errno only after the
// rollback, by then overwritten.
bool crossed_file_size_limit(sqlite3* db, int code) {
    if (code != SQLITE_IOERR_WRITE && code != SQLITE_IOERR_TRUNCATE) {
        return false;
    }
    int last_errno = 0;
    return sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &last_errno) == SQLITE_OK && last_errno == EFBIG;
}

}  // namespace

DbError DbError::from_connection(sqlite3* db, int result_code) {
    const char* message = db != nullptr ? sqlite3_errmsg(db) : nullptr;
    int code = db != nullptr ? sqlite3_extended_errcode(db) : result_code;
    if (db != nullptr && crossed_file_size_limit(db, code)) {
        return DbError{SQLITE_FULL, sqlite3_errstr(SQLITE_FULL)};
    }
    if (code == SQLITE_OK) {
        // The connection already forgot the failure (or never had one): keep the call's own code.
        code = result_code;
        message = nullptr;
    }
    return DbError{code, message != nullptr ? std::string(message) : std::string()};
}

DbError DbError::layer(std::string text) { return DbError{0, std::move(text)}; }

std::string error_text(DbError error) {
    if (!error.message.empty()) {
        return std::move(error.message);
    }
    return "Error code " + std::to_string(error.code) + ": " + sqlite3_errstr(error.code);
}

}  // namespace zv::db
