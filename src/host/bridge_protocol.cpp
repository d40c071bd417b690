/*
 * Parses the page's call text into an `Invocation` and formats the reply sent back. A call is read
 * with a bounded nesting depth, must be a JSON object with a string `cmd`, and takes `args` as
 * given, defaulting to an empty object; every refusal starts with the same French prefix. A reply
 * becomes {"ok":true,"value":...} or {"ok":false,"error":...}.
 */
#include "host/bridge_protocol.hpp"

#include "json/messages.hpp"
#include "json/text_reader.hpp"
#include "text/failure.hpp"

#include <utility>

namespace zv::host {
namespace {

constexpr std::string_view kRefusalPrefix = "Appel invalide : ";

// The whole text as one JSON value, nested at most `max_call_depth` deep. The reader builds
// without recursion and stops at the first bracket past the limit.
json::TextResult<nlohmann::json> read_call(std::string_view text) {
    json::TextReader reader(text, kMaxCallDepth);
    auto call = ZV_TRY(reader.read_any());
    // Text left after the value is refused, so a call is never read from only the front of its
    // text.
    ZV_TRY(reader.finish());
    return call;
}

}  // namespace

std::expected<Invocation, std::string> parse_invocation(std::string_view text) {
    auto read = read_call(text);
    if (!read) {
        return std::unexpected(std::string(kRefusalPrefix) +
                               json::text_fault_in_french(read.error(), text, kMaxCallDepth));
    }
    nlohmann::json& call = *read;
    if (!call.is_object()) {
        return std::unexpected(std::string(kRefusalPrefix) + "un objet JSON est attendu");
    }
    const auto name = call.find("cmd");
    if (name == call.end() || !name->is_string()) {
        return std::unexpected(std::string(kRefusalPrefix) + "`cmd` doit être un texte");
    }
    Invocation invocation{name->get<std::string>(), nlohmann::json::object()};
    if (const auto args = call.find("args"); args != call.end()) {
        // `args` of any JSON type, null included, is moved in as is; only its absence gives {}.
        invocation.args = std::move(*args);
    }
    return invocation;
}

std::string reply_envelope(const Reply& reply) {
    if (reply) {
        // The value text goes in unparsed, so a successful reply must already hold one complete
        // JSON value.
        return R"({"ok":true,"value":)" + *reply + "}";
    }
    // The error is escaped as a JSON string, with invalid UTF-8 replaced, so any message gives a
    // well-formed envelope.
    return R"({"ok":false,"error":)" +
           nlohmann::json(reply.error()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}";
}

}  // namespace zv::host
