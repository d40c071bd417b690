#pragma once

#include "db/error.hpp"

#include <exception>
#include <expected>
#include <string>
#include <type_traits>

namespace zv::db {

// Runs the body of a public function that reports failures as values, so that no exception (an
// allocation that failed while copying a 32 MiB draft, say) leaves it: the exception becomes the
// function's error.
template <class Body>
auto guarded(Body&& body) noexcept -> std::invoke_result_t<Body&> {
    using Outcome = std::invoke_result_t<Body&>;
    using Error = typename Outcome::error_type;
    auto as_error = [](const char* what) {
        if constexpr (std::is_same_v<Error, DbError>) {
            return DbError::layer(what);
        } else {
            return Error(what);
        }
    };
    // Should even the message fail to be made, the function's noexcept ends the process.
    try {
        return body();
    } catch (const std::exception& error) {
        return std::unexpected(as_error(error.what()));
    } catch (...) {
        return std::unexpected(as_error("unknown exception"));
    }
}

}  // namespace zv::db
