#include "host/bridge_protocol.hpp"

#include <utility>

namespace zv::host {

std::expected<Invocation, std::string> parse_invocation(std::string_view text) {
    nlohmann::json call = nlohmann::json::parse(text, nullptr, false);
    if (call.is_discarded() || !call.is_object()) {
        return std::unexpected(std::string("Appel invalide : un objet JSON est attendu"));
    }
    const auto name = call.find("cmd");
    if (name == call.end() || !name->is_string()) {
        return std::unexpected(std::string("Appel invalide : `cmd` doit être un texte"));
    }
    Invocation invocation{name->get<std::string>(), nlohmann::json::object()};
    if (const auto args = call.find("args"); args != call.end()) {
        invocation.args = std::move(*args);
    }
    return invocation;
}

std::string reply_envelope(const Reply& reply) {
    if (reply) {
        return R"({"ok":true,"value":)" + *reply + "}";
    }
    return R"({"ok":false,"error":)" +
           nlohmann::json(reply.error()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}";
}

}  // namespace zv::host
