/*
 * Runs an application's optional hooks and turns their failures into text; a hook that throws a
 * `std::exception` is reported with its message. The `_or_exit` forms send any failure to
 * `fatal_start_error` with the `kSetupFailure` prefix, which the start check shares.
 */
#include "host/application.hpp"

#include "host/fatal.hpp"

#include <exception>
#include <string>

namespace zv::host {

Application minimal_application() {
    // The setup always succeeds and the start check is left empty, which `run_hook` treats as
    // success.
    return Application{[](const AppHandle&) { return std::expected<void, std::string>(); }, ping_only_dispatcher, {}};
}

namespace {

// A hook that throws fails with the exception's text.
template <typename Hook, typename... Args>
std::expected<void, std::string> run_hook(const Hook& hook, const Args&... args) {
    // An unset hook counts as success, so an application may leave either one empty.
    if (!hook) {
        return {};
    }
    try {
        return hook(args...);
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

void exit_unless_done(const std::expected<void, std::string>& outcome) {
    if (!outcome) {
        fatal_start_error(std::string(kSetupFailure) + outcome.error());
    }
}

}  // namespace

std::expected<void, std::string> run_setup(const Application& application, const AppHandle& app) {
    return run_hook(application.setup, app);
}

void run_setup_or_exit(const Application& application, const AppHandle& app) {
    exit_unless_done(run_setup(application, app));
}

void check_before_start_or_exit(const Application& application) {
    exit_unless_done(run_hook(application.check_before_start));
}

}  // namespace zv::host
