#pragma once

// One entry of the command table, and the means by which each area of commands declares its own
// (src/app/entries/<area>.cpp): the name, how the command runs, the arguments it reads (keys,
// kinds, reading order) and its body.
//
// - synchronous: read, run and answered on the UI thread before the dispatcher returns;
// - asynchronous: moved whole into a background task, which answers when it ends;
// - managed: a long command, never called directly; the page starts it through
//   `start_managed_operation`, and the operation's runner (commands/long_command_runner.hpp) calls
//   the entry, which reads the arguments object of the operation in the declared order, calls the
//   body and turns the record it gives into the operation's outcome.
//
// The front end's contract is written from the same declarations: the argument kinds give the
// arguments, the body's return type gives the result.

#include "app/command_contract.hpp"
#include "app/command_runner.hpp"
#include "commands/long_command_runner.hpp"
#include "json/command_call.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

namespace zv::app {

enum class CommandKind { synchronous, asynchronous, managed };

struct CommandEntry {
    std::string_view name;
    CommandKind kind;
    // Reads the arguments, runs the body and gives the reply; null for a managed command.
    json::Reply (*handler)(const Invocation& call) = nullptr;
    // What the runner of a managed command's operation calls; its `run` is null for any other kind.
    // A managed command whose body this build lacks still reads its arguments, then ends its
    // operation with "Commande longue non disponible : {name}".
    commands::LongCommand long_command{};
    // The command's arguments and result as the front end types them.
    CommandShape (*shape)(std::string_view name, TypeScriptTypes& types) = nullptr;
};

inline constexpr auto kSynchronous = CommandKind::synchronous;
inline constexpr auto kAsynchronous = CommandKind::asynchronous;

namespace detail {

template <class Arg>
concept PageArgument = requires {
    Arg::key;
    Arg::optional;
};

template <class T>
struct outcome_value {
    using type = T;
};
template <class T>
struct outcome_value<std::expected<T, std::string>> {
    using type = T;
};

// The type of the value that a body gives, without its std::expected.
template <class Outcome>
using OutcomeValue = typename outcome_value<std::remove_cvref_t<Outcome>>::type;

// The front end's view of a command: the arguments read from the page's payload, and the result
// its body gives. When the body writes its own JSON text, the result's type is given as TypeScript
// (`Text`) or as the C++ type whose JSON that text is (`Result`). A short command's records keep
// the form the pages were written against, their optional keys marked as may-be-absent.
template <Key Text, class Result, auto Body, class... Args>
CommandShape shape_of(std::string_view /*name*/, TypeScriptTypes& types) {
    CommandShape shape;
    [[maybe_unused]] auto add = [&]<class Arg>() {
        if constexpr (PageArgument<Arg>) {
            shape.arguments.push_back(
                ArgumentShape{std::string(Arg::key), types.of<typename Arg::type>(), Arg::optional});
        }
    };
    (add.template operator()<Args>(), ...);
    if constexpr (Text.view().size() > 0) {
        shape.result = std::string(Text.view());
    } else if constexpr (!std::is_void_v<Result>) {
        shape.result = types.of<Result>();
    } else if constexpr (std::is_same_v<std::remove_cvref_t<decltype(Body)>, Unavailable>) {
        shape.result = "unknown";
    } else {
        shape.result = types.of<OutcomeValue<std::invoke_result_t<decltype(Body), typename Args::type...>>>();
    }
    return shape;
}

// A long command's arguments are those its entry reads from the operation's arguments object; its
// result is the record its body gives, which the page reads back from the operation's summary with
// every key present.
template <auto Body, class... Args>
CommandShape long_shape(std::string_view /*name*/, TypeScriptTypes& types) {
    CommandShape shape;
    (shape.arguments.push_back(ArgumentShape{std::string(Args::key), types.of<typename Args::type>(), Args::optional}),
     ...);
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(Body)>, Unavailable>) {
        shape.result = "unknown";
    } else {
        shape.result = types.of<
            OutcomeValue<std::invoke_result_t<decltype(Body), commands::LongCommandCall&, typename Args::type...>>>(
            Direction::written);
    }
    return shape;
}

}  // namespace detail

// A command that the page calls directly, declared by its body and its argument kinds in reading
// order.
template <auto Body, class... Args>
constexpr CommandEntry call(std::string_view name, CommandKind kind) {
    return CommandEntry{name, kind, &run_command<Body, Args...>, {}, &detail::shape_of<"", void, Body, Args...>};
}

// A command whose body writes its own JSON text, and the result's type as TypeScript names it.
template <Key Declared, auto Body, class... Args>
constexpr CommandEntry call_written(std::string_view name, CommandKind kind) {
    return CommandEntry{name, kind, &run_command<Body, Args...>, {}, &detail::shape_of<Declared, void, Body, Args...>};
}

// A command whose body writes its own JSON text, and the C++ type whose JSON that text is.
template <class Result, auto Body, class... Args>
constexpr CommandEntry call_written_as(std::string_view name, CommandKind kind) {
    return CommandEntry{name, kind, &run_command<Body, Args...>, {}, &detail::shape_of<"", Result, Body, Args...>};
}

// Whether a long command works on the operation's project.
enum class Project { optional, required };

// A long command, declared by its body and its argument kinds in reading order.
template <auto Body, class... Args>
constexpr CommandEntry managed(std::string_view name, Project project = Project::optional) {
    return CommandEntry{name, CommandKind::managed, nullptr,
                        commands::LongCommand{name, project == Project::required, &run_long<Body, Args...>},
                        &detail::long_shape<Body, Args...>};
}

}  // namespace zv::app
