#pragma once

#include <string>
#include <string_view>

#include "json/value.hpp"

// The one way the system writes JSON text: compact, strings escaped by a single rule
// ("\"", "\\", \b \t \n \f \r, other controls as \u00xx in lower case, everything else,
// DEL and non-ASCII included, as its UTF-8 bytes; bytes that are not UTF-8 become U+FFFD).
namespace zv::json {

void append_json_string(std::string& out, std::string_view text);
void append_json_float(std::string& out, double number);
void append_json_value(std::string& out, const Value& value);

// Compact text of a value; object keys come out in ascending byte order.
std::string write_value(const Value& value);

}  // namespace zv::json
