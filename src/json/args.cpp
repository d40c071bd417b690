/*
 * Builds call payloads and turns argument lookups into error texts. Each named reader below is
 * arg_value at one fixed type. arg_value asks payload_entry for the key's entry and refuses a
 * bytes payload with that entry's text. A null entry becomes nothing for an optional type and the
 * missing-key text otherwise.
 */
#include "json/args.hpp"

namespace zv::json {

// The alternative is named by index rather than left to overload resolution between the variant's
// two types.
Payload Payload::json(Value value) {
    return Payload(std::variant<Value, std::string>(std::in_place_index<0>, std::move(value)));
}

Payload Payload::bytes(std::string raw) {
    return Payload(std::variant<Value, std::string>(std::in_place_index<1>, std::move(raw)));
}

namespace detail {

std::string command_arg_error(std::string_view command, std::string_view key, std::string_view inner) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(inner);
}

std::string long_arg_error(std::string_view key, std::string_view inner) {
    return "Paramètre " + std::string(key) + " invalide : " + std::string(inner);
}

std::string missing_key(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

// An array, string or null object answers null, exactly as an absent key does, so callers cannot
// tell the two apart.
const Value* find_key(const Value& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

Result<const Value*> payload_entry(const Payload& payload, std::string_view command, std::string_view key) {
    const Value* json = payload.json_value();
    // A bytes payload must be an error rather than a null entry: a null entry would read as an
    // absent key and let an optional argument pass with nothing.
    if (json == nullptr) {
        return std::unexpected("command " + std::string(command) + " expected a value for key " + std::string(key) +
                               " but the IPC call used a bytes payload");
    }
    // A present key holding JSON null gives a non-null pointer, so arg_value hands that null to
    // the codec instead of treating the key as absent.
    return find_key(*json, key);
}

}  // namespace detail

// On a payload without the key, arg_optional_count gives an empty optional, while arg_size gives
// the missing-key text inside the command prefix.
Result<std::string> arg_text(const Payload& payload, std::string_view command, std::string_view key) {
    return arg_value<std::string>(payload, command, key);
}

Result<std::optional<std::string>> arg_optional_text(const Payload& payload, std::string_view command,
                                                     std::string_view key) {
    return arg_value<std::optional<std::string>>(payload, command, key);
}

Result<std::optional<std::uint32_t>> arg_optional_count(const Payload& payload, std::string_view command,
                                                        std::string_view key) {
    return arg_value<std::optional<std::uint32_t>>(payload, command, key);
}

Result<std::int64_t> arg_integer(const Payload& payload, std::string_view command, std::string_view key) {
    return arg_value<std::int64_t>(payload, command, key);
}

Result<std::uint64_t> arg_size(const Payload& payload, std::string_view command, std::string_view key) {
    return arg_value<std::uint64_t>(payload, command, key);
}

Result<bool> arg_flag(const Payload& payload, std::string_view command, std::string_view key) {
    return arg_value<bool>(payload, command, key);
}

Result<Value> arg_any(const Payload& payload, std::string_view command, std::string_view key) {
    return arg_value<Value>(payload, command, key);
}

Result<std::vector<std::string>> arg_text_list(const Payload& payload, std::string_view command, std::string_view key) {
    return arg_value<std::vector<std::string>>(payload, command, key);
}

}  // namespace zv::json
