/*
 * Reads JSON values into strings, booleans, doubles and range-checked integers. Each reader checks
 * the value's kind first and answers invalid_type on a wrong kind. The integer helpers also answer
 * invalid_value when the number lies outside the caller's bounds. The from_text forms pass each
 * scanned token to the matching from_value.
 */
#include "json/codec.hpp"

namespace zv::json {

namespace detail {

// An unsigned number is bounded only by max. A signed one must also be non-negative, checked
// before the cast so that -1 cannot wrap to 2^64-1. With max 255, both 300 and -1 give
// invalid_value and 2.5 gives invalid_type.
Result<std::uint64_t> read_unsigned(const Value& value, std::uint64_t max, std::string_view name) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= max) {
            return number;
        }
        return std::unexpected(invalid_value(value, name));
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number >= 0 && static_cast<std::uint64_t>(number) <= max) {
            return static_cast<std::uint64_t>(number);
        }
        return std::unexpected(invalid_value(value, name));
    }
    return std::unexpected(invalid_type(value, name));
}

Result<std::int64_t> read_signed(const Value& value, std::int64_t min, std::int64_t max, std::string_view name) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        // The comparison is done as unsigned, so 2^63 with max INT64_MAX is refused instead of
        // being cast to a negative number.
        if (number <= static_cast<std::uint64_t>(max)) {
            return static_cast<std::int64_t>(number);
        }
        return std::unexpected(invalid_value(value, name));
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number >= min && number <= max) {
            return number;
        }
        return std::unexpected(invalid_value(value, name));
    }
    return std::unexpected(invalid_type(value, name));
}

}  // namespace detail

Result<std::string> Codec<std::string>::from_value(const Value& value) {
    if (value.is_string()) {
        return value.get_ref<const std::string&>();
    }
    return std::unexpected(invalid_type(value, "a string"));
}

// The moving overload takes the string out of the token instead of copying it; from_text at 605
// uses it.
Result<std::string> Codec<std::string>::from_value(Value&& value) {
    if (value.is_string()) {
        return std::move(value.get_ref<std::string&>());
    }
    return std::unexpected(invalid_type(value, "a string"));
}

TextResult<std::string> Codec<std::string>::from_text(TextReader& reader) {
    return detail::scalar_from_text<std::string>(reader, [](Value&& token) { return from_value(std::move(token)); });
}

Result<bool> Codec<bool>::from_value(const Value& value) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    return std::unexpected(invalid_type(value, "a boolean"));
}

TextResult<bool> Codec<bool>::from_text(TextReader& reader) {
    // Boolean and double tokens go to the const overload, since only the string reader has a
    // moving one.
    return detail::scalar_from_text<bool>(reader, [](Value&& token) { return from_value(token); });
}

// Any JSON number reads as a double; nothing else does.
Result<double> Codec<double>::from_value(const Value& value) {
    if (value.is_number()) {
        return value.get<double>();
    }
    return std::unexpected(invalid_type(value, "f64"));
}

TextResult<double> Codec<double>::from_text(TextReader& reader) {
    return detail::scalar_from_text<double>(reader, [](Value&& token) { return from_value(token); });
}

}  // namespace zv::json
