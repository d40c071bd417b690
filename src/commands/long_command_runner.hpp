#pragma once

// The one place where a long command runs. The runner checks the name against the long commands,
// reads the command's arguments in its fixed order, and calls the command's body, which makes its
// quick checks on the runner's task, hands all of its file, picture and sound work to exactly one
// task of the blocking pool, and records its outcome once that task has ended.

#include "commands/app_state.hpp"
#include "db/operations.hpp"
#include "json/value.hpp"
#include "records/long_commands.hpp"
#include "runtime/task.hpp"

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace zv::commands {

inline constexpr std::string_view long_command_refused_message = "Commande longue non autorisée";
inline constexpr std::string_view project_required_message = "Projet requis pour le catalogue";

// "Commande longue non disponible : {name}", for a long command whose body this build lacks.
std::string long_command_unavailable_message(std::string_view command);

// What the runner hands a command besides its arguments.
struct LongCommandContext {
    AppContext app;  // the catalogue state, and the event bus for "<area>://progress" events
    std::string operation_id;
    std::optional<std::string> project_id;
};

template <class T>
inline constexpr bool is_text_outcome = false;
template <class T>
inline constexpr bool is_text_outcome<std::expected<T, std::string>> = true;

// One run of one long command, as its body sees it.
class LongCommandCall {
public:
    LongCommandCall(const LongCommandContext& context, const records::LongCommandArgs& args)
        : context_(context), args_(args) {}
    LongCommandCall(const LongCommandCall&) = delete;
    LongCommandCall& operator=(const LongCommandCall&) = delete;

    const LongCommandContext& context() const { return context_; }
    const records::LongCommandArgs& args() const { return args_; }

    // Runs `work` (giving std::expected<T, std::string>) as the call's one blocking-pool task and
    // waits for it; the catalogue lock must not be held meanwhile. A task that throws or is
    // cancelled gives the runtime's text of that failure ("task 7 panicked with message \"…\""),
    // without prefix. A second blocking task in one call is a programming error (std::logic_error).
    template <class Work>
    auto in_blocking_pool(Work&& work) -> std::invoke_result_t<std::decay_t<Work>&> {
        using Outcome = std::invoke_result_t<std::decay_t<Work>&>;
        static_assert(is_text_outcome<Outcome>, "the blocking work gives std::expected<T, std::string>");
        if (std::exchange(blocking_task_spawned_, true)) {
            throw std::logic_error("a long command runs its work as one blocking task");
        }
        auto joined = runtime::spawn_blocking(std::forward<Work>(work)).join();
        if (!joined) {
            return std::unexpected(joined.error().message());
        }
        return std::move(*joined);
    }

private:
    const LongCommandContext& context_;
    const records::LongCommandArgs& args_;
    bool blocking_task_spawned_ = false;
};

// A command's body: gives its result as a JSON value, or its error text. A body that throws ends
// its runner abnormally, which the operation turns into an internal-error outcome.
using LongCommandBody = std::function<db::OperationOutcome(LongCommandCall&)>;

// The bodies of the long commands, filled at start-up by the areas that own them. Process-wide and
// never destroyed; read by every runner.
class LongCommandBodies {
public:
    static LongCommandBodies& instance();

    // `command` must be one of the long commands (std::invalid_argument otherwise). Replaces the body
    // installed before, and gives it back.
    LongCommandBody install(std::string_view command, LongCommandBody body);
    void uninstall(std::string_view command);
    // The body of that command; empty when none is installed.
    LongCommandBody find(std::string_view command) const;

private:
    LongCommandBodies() = default;

    mutable std::shared_mutex mutex_;
    std::map<std::string, LongCommandBody, std::less<>> bodies_;
};

// Runs one long command for an operation and gives its outcome. Every refusal and failure is an
// error-text outcome: "Commande longue non autorisée", "Projet requis pour le catalogue",
// "Paramètre {} invalide : {}" (the first unreadable argument; nothing else runs), the unavailable
// text, or the body's own.
db::OperationOutcome run_long_command(const AppContext& app, std::string operation_id,
                                      std::optional<std::string> project_id, std::string_view command,
                                      const json::Value& arguments);

}  // namespace zv::commands
