/*
 * Writes the page's TypeScript contract from the command table. Every entry's shape function and
 * the progress events first run against one shared TypeScriptTypes, which gathers each record it
 * meets as an interface. Only then is the text written: the interfaces, then each command's kind,
 * argument object and result type keyed by name, then the progress events' payloads, then the
 * managed command names as both a type and an array, all in table order.
 */
#include "app/command_contract.hpp"

#include "app/command_table.hpp"
#include "app/page_events.hpp"
#include "commands/app_update.hpp"
#include "records/progress.hpp"

#include <utility>

namespace zv::app {
namespace {

struct NamedShape {
    std::string_view name;
    CommandKind kind;
    CommandShape shape;
};

// A value outside the three named kinds falls past the switch and is written as "managed".
std::string_view kind_text(CommandKind kind) {
    switch (kind) {
        case CommandKind::synchronous: return "synchronous";
        case CommandKind::asynchronous: return "asynchronous";
        case CommandKind::managed: return "managed";
    }
    return "managed";
}

std::string argument_object(const NamedShape& command) {
    // A copy, so adding projectId leaves the entry's own shape unchanged.
    std::vector<ArgumentShape> arguments = command.shape.arguments;
    if (command.kind == CommandKind::managed) {
        // The launch sets the operation's project; a page may name it.
        arguments.push_back(ArgumentShape{"projectId", "string | null", true});
    }
    if (arguments.empty()) {
        return "Record<string, never>";
    }
    // For instance, key "source" of type "string", not optional, gives "{ source: string; }"; an
    // optional key writes "?:" instead.
    std::string text = "{ ";
    for (const ArgumentShape& argument : arguments) {
        text += argument.key + (argument.optional ? "?: " : ": ") + argument.type + "; ";
    }
    return text + "}";
}

struct NamedEvent {
    std::string_view name;
    std::string payload;
};

// The progress events that the page may follow: those of the long commands, and the update
// download's.
std::vector<NamedEvent> progress_events(TypeScriptTypes& types) {
    std::vector<NamedEvent> events;
    for (const std::string_view name : records::kProgressEventNames) {
        // Every long command's event shares one payload type, taken in the written direction so
        // that no key is marked as may-be-absent.
        events.push_back(NamedEvent{name, types.of<records::ProgressPayload>(Direction::written)});
    }
    events.push_back(NamedEvent{kUpdateProgressEvent, types.of<commands::UpdateProgress>(Direction::written)});
    return events;
}

std::string interfaces(const TypeScriptTypes& types) {
    std::string text;
    for (const auto& [name, body] : types.interfaces()) {
        text.append("export interface ").append(name).append(" {\n").append(body).append("}\n\n");
    }
    return text;
}

}  // namespace

// Keeps only the members and drops the tag and the read flag; the map's ordering writes the
// interfaces sorted by name.
std::map<std::string, std::string, std::less<>> TypeScriptTypes::interfaces() const {
    std::map<std::string, std::string, std::less<>> written;
    for (const auto& [name, written_from] : interfaces_) {
        written.emplace(name, written_from.members);
    }
    return written;
}

std::string write_command_contract() {
    TypeScriptTypes types;
    std::vector<NamedShape> commands;
    // All shapes must be taken before the interfaces are written: a record first met as written is
    // rewritten with its optional members once a later command reads it.
    for (const CommandEntry& entry : command_table()) {
        commands.push_back(NamedShape{entry.name, entry.kind, entry.shape(entry.name, types)});
    }
    // Progress events add interfaces too, so they are also gathered before the interfaces are
    // written.
    const std::vector<NamedEvent> events = progress_events(types);

    std::string text =
        "// Written from the core's command table by tools/command_contract.cpp at every build; edit the\n"
        "// entries of the commands (src/app/entries/), never this file.\n\n";
    text += interfaces(types);
    text += "export const COMMAND_KINDS = {\n";
    for (const NamedShape& command : commands) {
        text += "  " + std::string(command.name) + ": \"" + std::string(kind_text(command.kind)) + "\",\n";
    }
    text += "} as const;\n\n";
    text += "export interface CommandArguments {\n";
    for (const NamedShape& command : commands) {
        text += "  " + std::string(command.name) + ": " + argument_object(command) + ";\n";
    }
    text += "}\n\n";
    text += "export interface CommandResults {\n";
    for (const NamedShape& command : commands) {
        text += "  " + std::string(command.name) + ": " + command.shape.result + ";\n";
    }
    text += "}\n\n";
    text += "/** The progress events that the page may follow, by name, and their payloads. */\n";
    text += "export interface ProgressEvents {\n";
    for (const NamedEvent& event : events) {
        text += "  \"" + std::string(event.name) + "\": " + event.payload + ";\n";
    }
    text += "}\n\n";
    text += "export type CommandName = keyof typeof COMMAND_KINDS;\n";
    // Maps each name to itself when its kind is "managed" and to never otherwise, then indexes by
    // every name, which leaves the union of the managed names.
    text +=
        "export type ManagedCommandName = {\n"
        "  [N in CommandName]: (typeof COMMAND_KINDS)[N] extends \"managed\" ? N : never;\n"
        "}[CommandName];\n\n";
    text += "/** The long commands: never called directly, always started as managed operations. */\n";
    text += "export const MANAGED_COMMANDS: readonly ManagedCommandName[] = [\n";
    for (const NamedShape& command : commands) {
        if (command.kind == CommandKind::managed) {
            text += "  \"" + std::string(command.name) + "\",\n";
        }
    }
    text += "];\n";
    return text;
}

}  // namespace zv::app
