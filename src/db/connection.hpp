#pragma once

#include "db/error.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace zv::db {

// Owns one SQLite connection and closes it when dropped.
class Connection {
public:
    Connection() = default;
    explicit Connection(sqlite3* handle) noexcept : handle_(handle) {}

    sqlite3& operator*() const noexcept { return *handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }

private:
    struct Close {
        void operator()(sqlite3* handle) const noexcept { sqlite3_close_v2(handle); }
    };
    std::unique_ptr<sqlite3, Close> handle_;
};

// Opens an existing database file for reading only (never created, no URI names, no serialisation of
// its own, extended result codes), hardened as untrusted input, waiting up to 5000 ms for a lock.
// Fails with "Invalid path: {}", "nul byte found in provided data at position: {}", or SQLite's
// message ("unable to open database file: {path}" when the file cannot be opened).
std::expected<Connection, std::string> open_database_readonly(const std::filesystem::path& file);

// Opens a database file for reading and writing, created when missing, with the catalogue's flags
// but without URI names (the path may lie in a folder the user chose). Used for copies we write.
std::expected<Connection, DbError> open_database_readwrite(const std::filesystem::path& file);

// A private in-memory database, read-write, with the catalogue's flags.
std::expected<Connection, DbError> open_memory_database();

// Switches on SQLite's defensive mode and switches off trust in the schema, so that a database that
// does not come from our own migration cannot run functions with side effects through its views,
// triggers or defaults, nor corrupt itself through writable schema pragmas.
std::expected<void, DbError> harden_untrusted_connection(sqlite3& db);

// Runs a sequence of SQL statements one after another; the first failing statement ends the batch
// with its error. Rows that a statement gives are stepped over.
std::expected<void, DbError> execute_batch(sqlite3& db, std::string_view sql);

// The schema version that the main database carries in SQLite's user_version.
std::expected<std::int64_t, DbError> read_user_version(sqlite3& db);
std::expected<void, DbError> write_user_version(sqlite3& db, std::int64_t version);

// Copies every page of the source database over the target by SQLite's online backup, a hundred
// pages a step; the target takes the source's header with them. A source in use is not waited for:
// that fails with the busy or locked code alone. Any other failure is worded by SQLite on the target
// connection once the copy is finished.
std::expected<void, DbError> copy_every_page(sqlite3& source, sqlite3& target);

// A transaction that is rolled back when dropped before commit(), so that every path out of a
// failed sequence of writes leaves the database as it was.
class Transaction {
public:
    enum class Kind { deferred, immediate };

    static std::expected<Transaction, DbError> begin(sqlite3& db, Kind kind = Kind::deferred);

    Transaction(Transaction&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    std::expected<void, DbError> commit();

private:
    explicit Transaction(sqlite3& db) noexcept : db_(&db) {}
    void roll_back() noexcept;

    sqlite3* db_;
};

}  // namespace zv::db
