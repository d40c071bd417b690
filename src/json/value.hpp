#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace zv::json {

// Objects are std::map: their keys are visited in ascending byte order, which is what the
// keyed reading of a parsed value and every result built as a value rely on.
using Value = nlohmann::json;

template <class T>
using Result = std::expected<T, std::string>;

// How a reading error names the value it found: "null", "boolean `true`", "integer `-3`",
// "floating point `2.0`", "string \"a\\\"b\"", "sequence", "map".
std::string describe_value(const Value& value);

// The shortest decimal text that reads back to the same double, never with an exponent,
// always with a decimal point ("2.0", "0.1").
std::string describe_float(double value);

}  // namespace zv::json
