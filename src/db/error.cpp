#include "db/error.hpp"

#include <utility>

namespace zv::db {

DbError DbError::from_connection(sqlite3* db, int result_code) {
    const char* message = db != nullptr ? sqlite3_errmsg(db) : nullptr;
    int code = db != nullptr ? sqlite3_extended_errcode(db) : result_code;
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
