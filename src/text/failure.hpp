#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

// The one error idiom of the commands: every failure ends as one text, the reply's. `error_text`
// turns a failure into that text: a text stays as it is, and each layer that has an error type of
// its own gives an `error_text` for it beside the type (the I/O error, the database error), found
// by argument-dependent lookup. `fail` propagates any of them from a function that gives
// std::expected<T, std::string>:
//
//     auto statement = db::Statement::prepare(connection, sql);
//     if (!statement) return text::fail(std::move(statement.error()));
namespace zv::text {

inline std::string error_text(std::string_view text) { return std::string(text); }
inline std::string error_text(const char* text) { return std::string(text); }
inline std::string error_text(std::string&& text) { return std::move(text); }

template <class Error>
std::unexpected<std::string> fail(Error&& error) {
    return std::unexpected<std::string>(error_text(std::forward<Error>(error)));
}

}  // namespace zv::text
