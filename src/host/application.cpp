#include "host/application.hpp"

#include "host/fatal.hpp"

#include <exception>

namespace zv::host {

Application minimal_application() {
    return Application{[](const AppHandle&) { return std::expected<void, std::string>(); }, ping_only_dispatcher};
}

std::expected<void, std::string> run_setup(const Application& application, const AppHandle& app) {
    if (!application.setup) {
        return {};
    }
    try {
        return application.setup(app);
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

void run_setup_or_exit(const Application& application, const AppHandle& app) {
    const auto outcome = run_setup(application, app);
    if (!outcome) {
        fatal_start_error("Failed to setup app: error encountered during setup hook: " + outcome.error());
    }
}

}  // namespace zv::host
