#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/codec.hpp"
#include "json/record.hpp"
#include "json/value.hpp"

// Reading the arguments of a command call, key by key.
namespace zv::json {

// The arguments of a call: a parsed JSON value (normally one object of camelCase keys) or
// raw bytes, which no argument can be read from.
class Payload {
public:
    static Payload json(Value value);
    static Payload bytes(std::string raw);

    bool is_bytes() const { return std::holds_alternative<std::string>(content_); }
    // The parsed value; null for a bytes payload.
    const Value* json_value() const { return std::get_if<Value>(&content_); }
    // The raw bytes; null for a JSON payload.
    const std::string* raw_bytes() const { return std::get_if<std::string>(&content_); }

private:
    explicit Payload(std::variant<Value, std::string> content) : content_(std::move(content)) {}

    std::variant<Value, std::string> content_;
};

namespace detail {

// "invalid args `{key}` for command `{command}`: {inner}"
std::string command_arg_error(std::string_view command, std::string_view key, std::string_view inner);
// "Paramètre {key} invalide : {inner}"
std::string long_arg_error(std::string_view key, std::string_view inner);
// The entry under `key` (exact bytes) of an object; null when absent or not an object.
const Value* find_key(const Value& object, std::string_view key);
// The payload's entry under `key`: null when absent; the unwrapped fault of a bytes payload.
Result<const Value*> payload_entry(const Payload& payload, std::string_view command, std::string_view key);
std::string missing_key(std::string_view command, std::string_view key);

}  // namespace detail

// Reads the argument `key` of `command` by the rule of T. A std::optional<T> is an optional
// argument (absent or null gives nothing); every other T is required. Failures come wrapped
// in "invalid args `{}` for command `{}`: {}".
template <class T>
Result<T> arg_value(const Payload& payload, std::string_view command, std::string_view key) {
    try {
        auto entry = detail::payload_entry(payload, command, key);
        if (!entry) {
            return std::unexpected(detail::command_arg_error(command, key, entry.error()));
        }
        if (*entry == nullptr) {
            if constexpr (kMayBeAbsent<T>) {
                return T{};
            } else {
                return std::unexpected(detail::command_arg_error(command, key, detail::missing_key(command, key)));
            }
        }
        auto read = Codec<T>::from_value(**entry);
        if (!read) {
            return std::unexpected(detail::command_arg_error(command, key, read.error()));
        }
        return read;
    } catch (const std::exception& error) {
        return std::unexpected(detail::command_arg_error(command, key, error.what()));
    }
}

Result<std::string> arg_text(const Payload& payload, std::string_view command, std::string_view key);
Result<std::optional<std::string>> arg_optional_text(const Payload& payload, std::string_view command,
                                                     std::string_view key);
Result<std::optional<std::uint32_t>> arg_optional_count(const Payload& payload, std::string_view command,
                                                        std::string_view key);
Result<std::int64_t> arg_integer(const Payload& payload, std::string_view command, std::string_view key);
Result<std::uint64_t> arg_size(const Payload& payload, std::string_view command, std::string_view key);
Result<bool> arg_flag(const Payload& payload, std::string_view command, std::string_view key);
// Any value, null included, unchanged; only an absent key is refused.
Result<Value> arg_any(const Payload& payload, std::string_view command, std::string_view key);
Result<std::vector<std::string>> arg_text_list(const Payload& payload, std::string_view command, std::string_view key);

// A record argument, read by the record's own rules.
template <class T>
Result<T> arg_record(const Payload& payload, std::string_view command, std::string_view key) {
    return arg_value<T>(payload, command, key);
}

// An argument of a long command, taken from its arguments object. An absent key reads as
// null, so only a std::optional<T> accepts it. Failures come wrapped in
// "Paramètre {} invalide : {}".
template <class T>
Result<T> long_arg(const Value& args, std::string_view key) {
    try {
        const Value* entry = detail::find_key(args, key);
        auto read = entry != nullptr ? Codec<T>::from_value(*entry) : Codec<T>::from_value(Value());
        if (!read) {
            return std::unexpected(detail::long_arg_error(key, read.error()));
        }
        return read;
    } catch (const std::exception& error) {
        return std::unexpected(detail::long_arg_error(key, error.what()));
    }
}

}  // namespace zv::json
