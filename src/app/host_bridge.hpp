#pragma once

// What a host runs: the program's start-up as its setup hook and the program's dispatcher as its
// command dispatcher. Header-only on purpose: only the host programs include it, so the program's
// libraries never depend on a host.
//
//   zv::host::run_desktop(zv::app::host_application());

#include "app/dispatch.hpp"
#include "app/program.hpp"
#include "host/application.hpp"

#include <string>
#include <utility>
#include <variant>

namespace zv::app {

inline json::Payload payload_from_host(host::Payload payload) {
    if (auto* bytes = std::get_if<host::RawBytes>(&payload)) {
        return json::Payload::bytes(std::string(bytes->bytes.begin(), bytes->bytes.end()));
    }
    return json::Payload::json(std::move(std::get<nlohmann::json>(payload)));
}

inline host::Application host_application() {
    host::SetupHook setup = [](const host::AppHandle& app) {
        return start_program([app](std::string_view event, std::string_view payload_json) { app.emit(event, payload_json); });
    };
    host::Dispatcher dispatcher = [](host::CommandCall& call) {
        // A name that is no command keeps its responder, so that the host answers "not found".
        if (!is_command_name(call.name)) {
            return false;
        }
        return enter_command(call.name, payload_from_host(std::move(call.payload)),
                             [responder = std::move(call.responder)](CommandReply reply) mutable {
                                 responder.answer(std::move(reply));
                             });
    };
    return host::Application{std::move(setup), std::move(dispatcher)};
}

}  // namespace zv::app
