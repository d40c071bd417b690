#pragma once

#include "host/app_handle.hpp"
#include "host/command_entry.hpp"

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace zv::host {

// Runs once on the UI thread, after the window exists and before the first command of the page
// is dispatched. An error is fatal.
using SetupHook = std::function<std::expected<void, std::string>(const AppHandle& app)>;

// Runs first, before the host makes or opens anything: a folder of its own, the display, the window.
// An error is fatal, worded as the setup hook's.
using StartCheck = std::function<std::expected<void, std::string>()>;

// How a failed setup hook (or start check) is told on the error stream, before its own text.
inline constexpr std::string_view kSetupFailure = "Failed to setup app: error encountered during setup hook: ";

// What the program gives a host: its setup and its dispatcher (see command_entry.hpp), and what it
// checks before the host starts.
struct Application {
    SetupHook setup;
    Dispatcher dispatcher;
    StartCheck check_before_start = {};
};

// No setup, and a dispatcher that answers only `ping`.
Application minimal_application();

// Runs the setup hook; a hook that throws fails with the exception's text.
std::expected<void, std::string> run_setup(const Application& application, const AppHandle& app);

// Runs the setup hook; on failure writes the setup message to the error stream and ends the
// process with exit code 101.
void run_setup_or_exit(const Application& application, const AppHandle& app);

// Runs the start check, when there is one; on failure ends the process as a failed setup does.
void check_before_start_or_exit(const Application& application);

}  // namespace zv::host
