#pragma once

#include "host/command_entry.hpp"

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// What travels between a page's bridge and its host, the same over both hosts: a call is the
// JSON text {"cmd": NAME, "args": VALUE}; its answer is {"ok": true, "value": VALUE} or
// {"ok": false, "error": TEXT}; an event is {"event": NAME, "payload": VALUE}.
namespace zv::host {

// Sent to a page that watches the close of its window when the user asks to close it.
inline constexpr std::string_view close_requested_event = "zorvell://close-requested";

struct Invocation {
    std::string name;
    nlohmann::json args;  // an empty object when the call gives none
};

std::expected<Invocation, std::string> parse_invocation(std::string_view text);

std::string reply_envelope(const Reply& reply);

}  // namespace zv::host
