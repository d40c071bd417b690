#pragma once

#include "host/app_handle.hpp"
#include "host/command_entry.hpp"

#include <expected>
#include <functional>
#include <string>

namespace zv::host {

// Runs once on the UI thread, after the window exists and before the first command of the page
// is dispatched. An error is fatal.
using SetupHook = std::function<std::expected<void, std::string>(const AppHandle& app)>;

// What the program gives a host: its setup and its dispatcher (see command_entry.hpp).
struct Application {
    SetupHook setup;
    Dispatcher dispatcher;
};

// No setup, and a dispatcher that answers only `ping`.
Application minimal_application();

// Runs the setup hook; a hook that throws fails with the exception's text.
std::expected<void, std::string> run_setup(const Application& application, const AppHandle& app);

// Runs the setup hook; on failure writes the setup message to the error stream and ends the
// process with exit code 101.
void run_setup_or_exit(const Application& application, const AppHandle& app);

}  // namespace zv::host
