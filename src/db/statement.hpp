#pragma once

#include "db/error.hpp"
#include "text/failure.hpp"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zv::db {

// The row on which a statement stands, read column by column with typed readings. A reading of a
// value of another storage class fails with "Invalid column type {} at index: {}, name: {}", a
// position beyond the row with "Invalid column index: {}". NULL is accepted only by the optional
// readings; a REAL never passes for an integer.
class Row {
public:
    explicit Row(sqlite3_stmt& statement) noexcept : statement_(&statement) {}

    std::expected<std::string, DbError> text(int index) const;
    std::expected<std::optional<std::string>, DbError> optional_text(int index) const;
    std::expected<std::int64_t, DbError> integer(int index) const;
    std::expected<std::optional<std::int64_t>, DbError> optional_integer(int index) const;
    // INTEGER only; true when not 0.
    std::expected<bool, DbError> flag(int index) const;

private:
    std::expected<int, DbError> storage_class(int index) const;
    DbError wrong_type(int index, int found) const;
    std::expected<std::string, DbError> read_text(int index) const;

    sqlite3_stmt* statement_;
};

// Reads a row into a record column after column: once a reading has failed, the later ones give
// empty values and keep no error, and finish() gives that first error instead of the record.
// This is how every row mapping of the catalogue is written.
class RowReader {
public:
    explicit RowReader(const Row& row) noexcept : row_(row) {}

    std::string text(int index) { return keep(row_.text(index)); }
    std::optional<std::string> optional_text(int index) { return keep(row_.optional_text(index)); }
    std::int64_t integer(int index) { return keep(row_.integer(index)); }
    std::optional<std::int64_t> optional_integer(int index) { return keep(row_.optional_integer(index)); }
    bool flag(int index) { return keep(row_.flag(index)); }
    // A reading of the mapping's own, built on the typed readings of Row.
    template <class T>
    T take(std::expected<T, DbError> reading) {
        return keep(std::move(reading));
    }

    template <class Record>
    std::expected<Record, DbError> finish(Record&& record) {
        if (error_) {
            return std::unexpected(std::move(*error_));
        }
        return std::forward<Record>(record);
    }

private:
    template <class T>
    T keep(std::expected<T, DbError> reading) {
        if (error_) {
            return T{};
        }
        if (!reading) {
            error_ = std::move(reading.error());
            return T{};
        }
        return std::move(*reading);
    }

    const Row& row_;
    std::optional<DbError> error_;
};

// One prepared statement; finalised when dropped.
class Statement {
public:
    enum class Step { row, done };

    static std::expected<Statement, DbError> prepare(sqlite3& db, std::string_view sql);

    // Binds ?1, ?2, ... in order. Their number must be the statement's ("Wrong number of parameters
    // passed to query. Got {}, needed {}"). Texts are copied; integers are signed 64-bit; nullptr and
    // an empty optional bind NULL.
    template <class... Params>
    std::expected<void, DbError> bind_all(const Params&... params);

    std::expected<Step, DbError> step();
    // Runs a statement that gives no row to its end and gives the number of rows it changed.
    std::expected<std::int64_t, DbError> execute();

    Row row() const noexcept { return Row(*handle_); }

    // Makes a statement that has run ready to be bound and run again, so that one prepared
    // statement serves a whole loop.
    void reset() noexcept { sqlite3_reset(handle_.get()); }

private:
    Statement(sqlite3& db, sqlite3_stmt* handle) noexcept : db_(&db), handle_(handle) {}

    std::expected<void, DbError> check_parameter_count(int given) const;
    std::expected<void, DbError> bind_text(int index, std::string_view text);
    std::expected<void, DbError> bind_integer(int index, std::int64_t value);
    std::expected<void, DbError> bind_null(int index);
    std::expected<void, DbError> checked(int result_code) const;

    template <class T>
    std::expected<void, DbError> bind_value(int index, const T& value);

    struct Finalize {
        void operator()(sqlite3_stmt* handle) const noexcept { sqlite3_finalize(handle); }
    };
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, Finalize> handle_;
};

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
}  // namespace detail

template <class T>
std::expected<void, DbError> Statement::bind_value(int index, const T& value) {
    if constexpr (std::is_same_v<T, std::nullptr_t> || std::is_same_v<T, std::nullopt_t>) {
        return bind_null(index);
    } else if constexpr (detail::is_optional<T>::value) {
        return value ? bind_value(index, *value) : bind_null(index);
    } else if constexpr (std::is_integral_v<T>) {
        static_assert(std::is_signed_v<T> || sizeof(T) < sizeof(std::int64_t),
                      "an unsigned 64-bit value does not fit SQLite's integers");
        return bind_integer(index, static_cast<std::int64_t>(value));
    } else {
        static_assert(std::is_convertible_v<const T&, std::string_view>, "unsupported parameter type");
        return bind_text(index, std::string_view(value));
    }
}

template <class... Params>
std::expected<void, DbError> Statement::bind_all(const Params&... params) {
    ZV_TRY(check_parameter_count(static_cast<int>(sizeof...(Params))));
    std::expected<void, DbError> outcome;
    int index = 0;
    // Stops binding at the first failure; the fold runs left to right.
    static_cast<void>(((outcome = bind_value(++index, params), outcome.has_value()) && ...));
    return outcome;
}

// Prepares a statement and binds its parameters.
template <class... Params>
std::expected<Statement, DbError> prepare_bound(sqlite3& db, std::string_view sql, const Params&... params) {
    auto statement = ZV_TRY(Statement::prepare(db, sql));
    ZV_TRY(statement.bind_all(params...));
    return statement;
}

// Prepares a statement, binds its parameters, runs it and gives the number of rows it changed.
template <class... Params>
std::expected<std::int64_t, DbError> execute_statement(sqlite3& db, std::string_view sql, const Params&... params) {
    auto statement = ZV_TRY(prepare_bound(db, sql, params...));
    return statement.execute();
}

template <class Mapping>
using MappedRecord = typename std::invoke_result_t<Mapping&, const Row&>::value_type;

// Steps the statement to its end and maps every row in order. The first failing step or mapping
// ends the collection with its error: a list read from the catalogue is never partial.
template <class Mapping>
std::expected<std::vector<MappedRecord<Mapping>>, DbError> collect_rows(Statement& statement, Mapping map_row) {
    std::vector<MappedRecord<Mapping>> records;
    for (;;) {
        const Statement::Step step = ZV_TRY(statement.step());
        if (step == Statement::Step::done) {
            return records;
        }
        auto record = ZV_TRY(map_row(statement.row()));
        records.push_back(std::move(record));
    }
}

// The first row mapped, or nothing when the statement gives no row.
template <class Mapping>
std::expected<std::optional<MappedRecord<Mapping>>, DbError> query_optional_row(Statement& statement, Mapping map_row) {
    const Statement::Step step = ZV_TRY(statement.step());
    if (step == Statement::Step::done) {
        return std::optional<MappedRecord<Mapping>>();
    }
    auto record = ZV_TRY(map_row(statement.row()));
    return std::optional<MappedRecord<Mapping>>(std::move(record));
}

// The first row mapped; a statement without row fails with "Query returned no rows".
template <class Mapping>
std::expected<MappedRecord<Mapping>, DbError> query_single_row(Statement& statement, Mapping map_row) {
    std::optional<MappedRecord<Mapping>> found = ZV_TRY(query_optional_row(statement, std::move(map_row)));
    if (!found.has_value()) {
        return std::unexpected(DbError::layer("Query returned no rows"));
    }
    return std::move(*found);
}

// The row mapping of every list of names or paths: column 0 as text.
inline std::expected<std::string, DbError> first_column_text(const Row& row) { return row.text(0); }

}  // namespace zv::db
