/*
 * Builds the error texts that command running answers with: state not set up, a body this build
 * lacks, and a body that threw.
 */
#include "app/command_runner.hpp"

namespace zv::app {

std::string state_not_managed_message(std::string_view key, std::string_view command) {
    return "state not managed for field `" + std::string(key) + "` on command `" + std::string(command) +
           "`. You must call `.manage()` before using this command";
}

std::string unavailable_message(std::string_view command) {
    return "Commande indisponible dans cette version : " + std::string(command);
}

std::string body_failed_message(std::string_view command, std::string_view what) {
    std::string text = "La commande " + std::string(command) + " a échoué";
    // An empty text, which run_command passes for a non-standard thrown value, drops the colon
    // part.
    if (!what.empty()) {
        text += " : " + std::string(what);
    }
    return text;
}

}  // namespace zv::app
