#include "commands/long_command_runner.hpp"

#include <mutex>

namespace zv::commands {

std::string long_command_unavailable_message(std::string_view command) {
    return "Commande longue non disponible : " + std::string(command);
}

LongCommandBodies& LongCommandBodies::instance() {
    // Never destroyed: a detached runner may still look a body up while the process ends.
    static auto* bodies = new LongCommandBodies();
    return *bodies;
}

LongCommandBody LongCommandBodies::install(std::string_view command, LongCommandBody body) {
    if (records::find_long_command(command) == nullptr) {
        throw std::invalid_argument("not a long command: " + std::string(command));
    }
    std::unique_lock lock(mutex_);
    auto& slot = bodies_[std::string(command)];
    return std::exchange(slot, std::move(body));
}

void LongCommandBodies::uninstall(std::string_view command) {
    std::unique_lock lock(mutex_);
    if (const auto found = bodies_.find(command); found != bodies_.end()) {
        bodies_.erase(found);
    }
}

LongCommandBody LongCommandBodies::find(std::string_view command) const {
    std::shared_lock lock(mutex_);
    const auto found = bodies_.find(command);
    return found != bodies_.end() ? found->second : LongCommandBody{};
}

db::OperationOutcome run_long_command(const AppContext& app, std::string operation_id,
                                      std::optional<std::string> project_id, std::string_view command,
                                      const json::Value& arguments) {
    const records::LongCommandSpec* declared = records::find_long_command(command);
    if (declared == nullptr) {
        return std::unexpected(std::string(long_command_refused_message));
    }
    if (declared->requires_project && !project_id) {
        return std::unexpected(std::string(project_required_message));
    }
    auto args = records::read_long_command_args(*declared, arguments);
    if (!args) {
        return std::unexpected(std::move(args.error()));
    }
    const LongCommandBody body = LongCommandBodies::instance().find(command);
    if (!body) {
        return std::unexpected(long_command_unavailable_message(command));
    }
    const LongCommandContext context{app, std::move(operation_id), std::move(project_id)};
    LongCommandCall call(context, *args);
    return body(call);
}

}  // namespace zv::commands
