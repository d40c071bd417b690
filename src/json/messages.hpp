#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "json/text_reader.hpp"
#include "json/value.hpp"

// The texts of the record-reading errors, shared by the value reader, the text reader and the
// argument readers so that every path words a fault the same way.
namespace zv::json {

std::string invalid_type(const Value& found, std::string_view expected);
std::string invalid_value(const Value& found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);

// A fault of a JSON text that the page sent, in French, with its place: "le texte n’est pas de
// l’UTF-8 valide (ligne 1, colonne 12)". `depth_limit` is the nesting the reader allowed.
std::string text_fault_in_french(const Fault& fault, std::string_view text, std::size_t depth_limit);

}  // namespace zv::json
