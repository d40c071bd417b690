#pragma once

#include "host/command_entry.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// What travels between a page's bridge and its host, the same over both hosts: a call is the
// JSON text {"cmd": NAME, "args": VALUE}; its answer is {"ok": true, "value": VALUE} or
// {"ok": false, "error": TEXT}; an event is {"event": NAME, "payload": VALUE}.
namespace zv::host {

// Sent to a page that watches the close of its window when the user asks to close it.
inline constexpr std::string_view kCloseRequestedEvent = "zorvell://close-requested";

// Arrays and objects nest at most this deep in the text of a call, its own object included.
// Both hosts refuse a deeper call before anything of it is built: copying, comparing or writing
// out a value recurses in the JSON library, and a value nested thousands deep would exhaust the
// UI thread's stack (and end the process with any backup it runs).
inline constexpr std::size_t kMaxCallDepth = 64;

struct Invocation {
    std::string name;
    nlohmann::json args;  // an empty object when the call gives none
};

// Reads the text of a call; a refusal says in French what is wrong with it and where.
std::expected<Invocation, std::string> parse_invocation(std::string_view text);

std::string reply_envelope(const Reply& reply);

}  // namespace zv::host
