/*
 * Builds the text for a long command that cannot run, and runs one long command for an operation.
 * A missing entry or run function is refused first, then a command that needs a project but has
 * none. Otherwise the context and a call over it go to the entry.
 */
#include "commands/long_command_runner.hpp"

namespace zv::commands {

std::string long_command_unavailable_message(std::string_view command) {
    return "Commande longue non disponible : " + std::string(command);
}

db::OperationOutcome run_long_command(const AppContext& app, std::string operation_id,
                                      std::optional<std::string> project_id, const LongCommand* command,
                                      const json::Value& arguments) {
    if (command == nullptr || command->run == nullptr) {
        return std::unexpected(std::string(kLongCommandRefusedMessage));
    }
    if (command->requires_project && !project_id) {
        return std::unexpected(std::string(kProjectRequiredMessage));
    }
    // The call keeps a reference to this context, so both stay on this frame until run returns.
    const LongCommandContext context{command->name, app, std::move(operation_id), std::move(project_id)};
    LongCommandCall call(context);
    return command->run(call, arguments);
}

}  // namespace zv::commands
