#pragma once

#include <concepts>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// The one error idiom of the code: every failure ends as one text, the reply's. `error_text` turns
// a failure into that text: a text stays as it is, and each layer that has an error type of its own
// gives an `error_text` for it beside the type (the I/O error, the database error), found by
// argument-dependent lookup. `fail` makes a failure of any of them for a function that gives
// std::expected<T, std::string>:
//
//     if (name.empty()) return text::fail("Nom requis");
//
// and `ZV_TRY` passes the failure of a step on unchanged, or turned into its text when the caller
// gives a text where the step gave its own error type:
//
//     auto statement = ZV_TRY(db::Statement::prepare(connection, sql));
//     ZV_TRY(statement.run());
namespace zv::text {

inline std::string error_text(std::string_view text) { return std::string(text); }
inline std::string error_text(const char* text) { return std::string(text); }
inline std::string error_text(std::string&& text) { return std::move(text); }

template <class Error>
std::unexpected<std::string> fail(Error&& error) {
    return std::unexpected<std::string>(error_text(std::forward<Error>(error)));
}

// A failure on its way to the caller: becomes the caller's own std::expected, keeping the error as
// it is when the caller's error type is the same, else its text.
template <class Error>
class PassedFailure {
public:
    explicit PassedFailure(Error&& error) : error_(std::move(error)) {}

    template <class T, class Target>
    operator std::expected<T, Target>() && {  // NOLINT(google-explicit-constructor): `return` converts
        if constexpr (std::is_constructible_v<Target, Error&&>) {
            return std::unexpected<Target>(std::move(error_));
        } else {
            static_assert(std::same_as<Target, std::string>, "an error passes on as itself or as its text");
            return std::unexpected<Target>(error_text(std::move(error_)));
        }
    }

private:
    Error error_;
};

namespace detail {

// The failure's type is deduced here rather than spelled with decltype in every expansion: in
// templates that are instantiated often, such as the statement helpers, the spelled form made
// the static analysis's naming checks several times slower.
template <class T, class Error>
PassedFailure<Error> pass_on(std::expected<T, Error>&& outcome) {
    return PassedFailure<Error>(std::move(outcome.error()));
}

template <class T, class Error>
T take_value(std::expected<T, Error>&& outcome) {
    if constexpr (!std::is_void_v<T>) return std::move(*outcome);
}

}  // namespace detail

}  // namespace zv::text

// The value of a std::expected step, or, when the step failed, a return of its failure from the
// enclosing function (see PassedFailure). A GNU statement expression, which GCC and Clang both
// compile; `__extension__` keeps -Wpedantic quiet about it.
// NOLINTBEGIN(cppcoreguidelines-macro-usage)
#define ZV_TRY(...)                                                         \
    __extension__({                                                         \
        auto zv_try_outcome_ = (__VA_ARGS__);                               \
        if (!zv_try_outcome_.has_value()) {                                 \
            return ::zv::text::detail::pass_on(std::move(zv_try_outcome_)); \
        }                                                                   \
        ::zv::text::detail::take_value(std::move(zv_try_outcome_));         \
    })
// NOLINTEND(cppcoreguidelines-macro-usage)
