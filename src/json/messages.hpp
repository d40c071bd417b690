#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "json/value.hpp"

// The texts of the record-reading errors, shared by the value reader, the text reader and the
// argument readers so that every path words a fault the same way.
namespace zv::json {

std::string invalid_type(const Value& found, std::string_view expected);
std::string invalid_value(const Value& found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);

}  // namespace zv::json
