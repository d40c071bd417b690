#pragma once

#include <sqlite3.h>

#include <string>

namespace zv::db {

// A failure of the catalogue's database access. Either SQLite reported it (its extended result code
// and the message it gave for the failing call, possibly empty), or this access layer raised it with
// a fixed text of its own (code 0).
struct DbError {
    int code = 0;
    std::string message;

    // An error that SQLite reported on this connection for the call that just failed.
    static DbError from_connection(sqlite3* db, int result_code);
    // An error of this access layer ("Query returned no rows", ...).
    static DbError layer(std::string text);
};

// The one text by which a database failure is reported (see text/failure.hpp): SQLite's message, or
// "Error code {}: {}" with the extended result code and SQLite's short description when SQLite gave
// no message.
std::string error_text(DbError error);

}  // namespace zv::db
