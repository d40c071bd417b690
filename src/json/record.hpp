#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "json/codec.hpp"
#include "json/field.hpp"
#include "json/text_reader.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

// Reading and writing records (see json/field.hpp for declaring one).
//
// Member types: std::string, bool, the integer types (u8 … u64, i8 … i64), double, Value (any
// JSON, null included), std::optional<T> (key may be absent; null gives nothing),
// std::vector<T> and nested records.
namespace zv::json {

// From an already parsed value (a command's argument): an object's entries are visited in
// ascending byte order of their keys; an array is read positionally. Errors carry no position.
template <class T>
Result<T> read_record(const Value& value) {
    try {
        return Codec<T>::from_value(value);
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

// From JSON text: entries in the order of the text, a repeated key is an error, only blanks
// may surround the value, and every error ends with " at line {} column {}".
template <class T>
Result<T> read_record_text(std::string_view text) {
    try {
        TextReader reader(text);
        auto read = Codec<T>::from_text(reader);
        if (!read) {
            return std::unexpected(TextReader::locate(read.error(), text));
        }
        if (auto end = reader.finish(); !end) {
            return std::unexpected(TextReader::locate(end.error(), text));
        }
        return std::move(*read);
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

// Compact text, keys in the declared order, every key present, absent optionals as null.
template <class T>
std::string write_record(const T& record) {
    std::string out;
    Codec<T>::write(out, record);
    return out;
}

// The record as a value: its object keys then sort in ascending byte order.
template <class T>
Value to_value(const T& record) {
    return Codec<T>::to_value(record);
}

}  // namespace zv::json
