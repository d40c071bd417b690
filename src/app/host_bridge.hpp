#pragma once

// What a host runs: the program's start-up as its setup hook and the command table as its command
// dispatcher. Header-only on purpose: only the host programs include it, so the program's
// libraries never depend on a host.
//
//   zv::host::run_desktop(zv::app::host_application());

#include "app/command_table.hpp"
#include "app/program.hpp"
#include "app/setup.hpp"
#include "host/application.hpp"

#include <utility>

namespace zv::app {

// The configuration's update settings as the update commands use them.
inline commands::UpdateSource update_source_of(const host::Configuration& configuration) {
    commands::UpdateSource source;
    if (!configuration.updater.endpoints.empty()) source.endpoint = configuration.updater.endpoints.front();
    source.public_key = configuration.updater.public_key;
    source.ca_file = configuration.updater.ca_file;
    source.current_version = configuration.version_text;
    return source;
}

inline host::Application host_application() {
    host::SetupHook setup = [](const host::AppHandle& app) {
        return start_program(
            [app](std::string_view event, std::string_view payload_json) { app.emit(event, payload_json); },
            update_source_of(app.configuration()));
    };
    host::Dispatcher dispatcher = [](json::CommandCall& call) {
        // A name that is no command keeps its channel, so that the host answers "not found".
        if (!is_command_name(call.name)) {
            return false;
        }
        return enter_command(std::move(call));
    };
    return host::Application{std::move(setup), std::move(dispatcher), check_data_folder_before_start};
}

}  // namespace zv::app
