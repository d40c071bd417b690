#pragma once

// The one place where a long command runs. The runner takes the command's entry of the command
// table, refuses what the operation cannot run, and calls the entry, which reads the command's
// arguments in their fixed order and calls its body. The body makes its quick checks on the
// runner's task, hands all of its file, picture and sound work to exactly one task of the blocking
// pool, and records its outcome once that task has ended.

#include "commands/app_state.hpp"
#include "db/operations.hpp"
#include "json/value.hpp"
#include "runtime/task.hpp"

#include <expected>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace zv::commands {

inline constexpr std::string_view kLongCommandRefusedMessage = "Commande longue non autorisée";
inline constexpr std::string_view kProjectRequiredMessage = "Projet requis pour le catalogue";

// "Commande longue non disponible : {name}", for a long command whose body this build lacks.
std::string long_command_unavailable_message(std::string_view command);

// What the runner hands a command besides its arguments.
struct LongCommandContext {
    std::string_view command;
    AppContext app;  // the catalogue state, and the event bus for "<area>://progress" events
    std::string operation_id;
    std::optional<std::string> project_id;
};

template <class T>
inline constexpr bool kIsTextOutcome = false;
template <class T>
inline constexpr bool kIsTextOutcome<std::expected<T, std::string>> = true;

// What a long command's body gives: its record (which the runner writes as the operation's
// result, the JSON the page reads back), or its error text.
template <class Record>
using LongOutcome = std::expected<Record, std::string>;

// One run of one long command, as its body sees it.
class LongCommandCall {
public:
    explicit LongCommandCall(const LongCommandContext& context) : context_(context) {}
    LongCommandCall(const LongCommandCall&) = delete;
    LongCommandCall& operator=(const LongCommandCall&) = delete;

    const LongCommandContext& context() const { return context_; }

    // Runs `work` (giving std::expected<T, std::string>) as the call's one blocking-pool task and
    // waits for it; the catalogue lock must not be held meanwhile. A task that throws or is
    // cancelled gives the runtime's text of that failure ("task 7 panicked with message \"…\""),
    // without prefix. A second blocking task in one call is a programming error (std::logic_error).
    template <class Work>
    auto in_blocking_pool(Work&& work) -> std::invoke_result_t<std::decay_t<Work>&> {
        using Outcome = std::invoke_result_t<std::decay_t<Work>&>;
        static_assert(kIsTextOutcome<Outcome>, "the blocking work gives std::expected<T, std::string>");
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
    bool blocking_task_spawned_ = false;
};

// A long command as the operation sees it: its entry of the command table.
struct LongCommand {
    std::string_view name;
    // The command works on the operation's project and refuses to run without one before it reads
    // any argument.
    bool requires_project = false;
    // Reads the arguments in the command's order (the first unreadable one is the outcome, "Paramètre
    // {} invalide : {}", and nothing else runs), then runs the body. A body that throws ends its
    // runner abnormally, which the operation turns into an internal-error outcome.
    db::OperationOutcome (*run)(LongCommandCall& call, const json::Value& arguments) = nullptr;
};

// The long command of that exact name (case-sensitive), or null for any other name.
using LongCommandLookup = const LongCommand* (*)(std::string_view name);

// Runs one long command for an operation and gives its outcome. Every refusal and failure is an
// error-text outcome: "Commande longue non autorisée" (no command), "Projet requis pour le
// catalogue", the first unreadable argument's text, the unavailable text, or the body's own.
db::OperationOutcome run_long_command(const AppContext& app, std::string operation_id,
                                      std::optional<std::string> project_id, const LongCommand* command,
                                      const json::Value& arguments);

}  // namespace zv::commands
