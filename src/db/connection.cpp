/*
 * Opens SQLite connections and runs the few operations the catalogue needs on them. Every open
 * first passes sqlite_path_text, which refuses a path SQLite would read differently. It then goes
 * through open_with_flags, which hands the handle to a Connection at once. Only the read-only open
 * is hardened and given a busy timeout. execute_batch carries user_version writes and Transaction,
 * whose begin, commit and roll_back set db_ to null once the transaction has ended.
 */
#include "db/connection.hpp"

#include "db/statement.hpp"
#include "text/utf8.hpp"
#include "text/failure.hpp"

#include <climits>

namespace zv::db {
namespace {

constexpr int kBusyTimeoutMs = 5000;
// NOMUTEX leaves serialisation to the caller, so one connection must not be used by two threads at
// once. EXRESCODE makes results extended codes, which is why callers mask with 0xFF to find the
// primary code.
constexpr int kCatalogueFlags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;

// SQLite takes a zero-terminated UTF-8 text: a path that is not valid UTF-8 or holds a zero byte
// would name another file than the one asked for.
std::expected<std::string, std::string> sqlite_path_text(const std::filesystem::path& file) {
    // Searches the native text for a zero byte, which would cut the zero-terminated name short.
    const std::string& native = file.native();
    if (const auto zero = native.find('\0'); zero != std::string::npos) {
        return std::unexpected("nul byte found in provided data at position: " + std::to_string(zero));
    }
    if (!text::is_valid_utf8(native)) {
        return std::unexpected("Invalid path: " + text::lossy_utf8(native));
    }
    return native;
}

// Opens with the given flags; a failed open leaves no handle behind.
std::expected<Connection, DbError> open_with_flags(const std::string& name, int flags) {
    sqlite3* handle = nullptr;
    const int result = sqlite3_open_v2(name.c_str(), &handle, flags, nullptr);
    // SQLite can give a handle even when the open fails. Wrapping it first closes that handle on
    // every path, after from_connection has read its message.
    Connection connection(handle);
    if (result != SQLITE_OK) {
        return std::unexpected(DbError::from_connection(handle, result));
    }
    return connection;
}

std::string open_failure_text(DbError error, const std::string& path) {
    // Reads the code before the error is moved out. The mask makes every extended cannot-open code
    // add the path.
    const bool cannot_open = (error.code & 0xFF) == SQLITE_CANTOPEN;
    std::string text = error_text(std::move(error));
    if (cannot_open) {
        text += ": " + path;
    }
    return text;
}

std::expected<void, DbError> set_db_config(sqlite3& db, int option, int value) {
    // sqlite3_db_config writes the setting now in force, so a value that did not take is reported
    // as refused, not ignored.
    int applied = -1;
    const int result = sqlite3_db_config(&db, option, value, &applied);
    if (result != SQLITE_OK) {
        return std::unexpected(DbError::from_connection(&db, result));
    }
    if (applied != value) {
        return std::unexpected(DbError::layer("Database hardening option " + std::to_string(option) + " refused"));
    }
    return {};
}

}  // namespace

std::expected<Connection, std::string> open_database_readonly(const std::filesystem::path& file) {
    const std::string name = ZV_TRY(sqlite_path_text(file));
    auto connection = open_with_flags(name, SQLITE_OPEN_READONLY | kCatalogueFlags);
    if (!connection) {
        return std::unexpected(open_failure_text(std::move(connection.error()), name));
    }
    ZV_TRY(harden_untrusted_connection(**connection));
    // Set only after hardening succeeds; a hardening failure drops the connection.
    sqlite3_busy_timeout(&**connection, kBusyTimeoutMs);
    return std::move(*connection);
}

std::expected<Connection, DbError> open_database_readwrite(const std::filesystem::path& file) {
    const auto name = sqlite_path_text(file);
    if (!name) {
        return std::unexpected(DbError::layer(name.error()));
    }
    auto connection = open_with_flags(*name, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | kCatalogueFlags);
    if (!connection) {
        // Keeps SQLite's code so callers can still test for busy or cannot-open; only the text
        // gains the path.
        return std::unexpected(DbError{connection.error().code, open_failure_text(connection.error(), *name)});
    }
    return connection;
}

std::expected<Connection, DbError> open_memory_database() {
    return open_with_flags(":memory:",
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY | kCatalogueFlags);
}

std::expected<void, DbError> harden_untrusted_connection(sqlite3& db) {
    ZV_TRY(set_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1));
    return set_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0);
}

std::expected<void, DbError> execute_batch(sqlite3& db, std::string_view sql) {
    // sqlite3_prepare_v2 takes the length as an int.
    if (sql.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::unexpected(DbError::layer("SQL batch too long"));
    }
    const char* next = sql.data();
    const char* const end = sql.data() + sql.size();
    while (next < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        // The explicit length lets the view be used without a terminating zero; tail points just
        // past the statement that was prepared.
        const int prepared = sqlite3_prepare_v2(&db, next, static_cast<int>(end - next), &raw, &tail);
        // Owning the statement right away finalizes it on every return, including when the prepare
        // failed.
        std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw, &sqlite3_finalize);
        if (prepared != SQLITE_OK) {
            return std::unexpected(DbError::from_connection(&db, prepared));
        }
        next = tail;
        if (!statement) {
            continue;  // white space or a comment between statements
        }
        int stepped = SQLITE_ROW;
        // Steps until the statement stops giving rows. Example: "BEGIN; COMMIT" takes two turns of
        // the outer loop, each ending on SQLITE_DONE.
        while (stepped == SQLITE_ROW) {
            stepped = sqlite3_step(statement.get());
        }
        if (stepped != SQLITE_DONE) {
            return std::unexpected(DbError::from_connection(&db, stepped));
        }
    }
    return {};
}

namespace {

constexpr int kPagesPerStep = 100;

// Runs a copy to its end, or to the first failure; the copy is not finished here.
int step_to_end(sqlite3_backup& copy) {
    // Any result other than OK ends the loop, including BUSY and LOCKED, so a source in use ends
    // the copy at once.
    for (;;) {
        const int result = sqlite3_backup_step(&copy, kPagesPerStep);
        if (result != SQLITE_OK) return result;
    }
}

}  // namespace

std::expected<void, DbError> copy_every_page(sqlite3& source, sqlite3& target) {
    sqlite3_backup* const copy = sqlite3_backup_init(&target, "main", &source, "main");
    if (copy == nullptr) return std::unexpected(DbError::from_connection(&target, SQLITE_ERROR));
    const int stepped = step_to_end(*copy);
    // Finishing the copy leaves its failure, in SQLite's words, on the target connection.
    const int finished = sqlite3_backup_finish(copy);
    if (stepped == SQLITE_DONE) return {};
    const int primary = stepped & 0xFF;
    // The error keeps only the code and no text.
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return std::unexpected(DbError{stepped, {}});
    // Prefers the finish's failure, and otherwise uses the step's code.
    return std::unexpected(DbError::from_connection(&target, finished != SQLITE_OK ? finished : stepped));
}

std::expected<std::int64_t, DbError> read_user_version(sqlite3& db) {
    auto statement = ZV_TRY(Statement::prepare(db, "PRAGMA main.user_version"));
    return query_single_row(statement, [](const Row& row) { return row.integer(0); });
}

std::expected<void, DbError> write_user_version(sqlite3& db, std::int64_t version) {
    // A pragma takes no bound parameter; the value is a number of ours, never a text from input.
    return execute_batch(db, "PRAGMA main.user_version = " + std::to_string(version));
}

std::expected<Transaction, DbError> Transaction::begin(sqlite3& db, Kind kind) {
    // IMMEDIATE takes the write lock at begin, so a later write cannot fail for want of it.
    ZV_TRY(execute_batch(db, kind == Kind::immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED"));
    return Transaction(db);
}

// After a commit db_ is null, so this does nothing.
Transaction::~Transaction() { roll_back(); }

std::expected<void, DbError> Transaction::commit() {
    if (db_ == nullptr) {
        return std::unexpected(DbError::layer("Transaction already ended"));
    }
    auto committed = execute_batch(*db_, "COMMIT");
    if (!committed) {
        // A failed commit ends the transaction here, so a second commit returns "already ended".
        roll_back();
        return committed;
    }
    db_ = nullptr;
    return {};
}

void Transaction::roll_back() noexcept {
    // SQLite ends the transaction by itself after some failures (full disk, I/O error): a rollback
    // then has nothing to undo.
    if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) {
        // Result ignored: this runs in the destructor and cannot fail outward.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    db_ = nullptr;
}

}  // namespace zv::db
