/*
 * Carries every call of a page to the right handler and guarantees the answer reaches the page's
 * reply function on the UI thread. `invoke` first wraps the reply in a `Responder` that posts its
 * answer to the `UiQueue`, then refuses pages that are not embedded, sends "host:" names through
 * the window's permissions to the `HostCommandTable`, and hands every other name to the program's
 * dispatcher. Until `open` runs, dispatcher calls wait in `held_`; host commands never wait. Every
 * refusal and failure, including an exception from the dispatcher, answers through the same
 * responder.
 */
#include "host/command_entry.hpp"
#include "text/fill.hpp"

#include "host/ui_queue.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace zv::host {

using text::fill;
namespace {

constexpr std::string_view kHostCommandPrefix = "host:";

std::string command_not_allowed(std::string_view name) { return fill("Command {} not allowed", {name}); }

// Whatever thread answers, the page's reply function runs on the UI thread.
Responder answered_on_ui_thread(std::string name, std::shared_ptr<UiQueue> ui, ReplyFn deliver) {
    // The responder's callback may run on any thread; it only posts, so `deliver` always runs on
    // the UI thread, and each posted task holds its own copy of `deliver` and the moved reply.
    return Responder(std::move(name), [ui = std::move(ui), deliver = std::move(deliver)](Reply reply) {
        ui->post([deliver, reply = std::move(reply)] { deliver(reply); });
    });
}

// Raw bytes are copied byte for byte into a string for the program's payload; anything else must
// be the JSON alternative, whose value is moved on.
json::Payload program_payload(Payload payload) {
    if (auto* raw = std::get_if<RawBytes>(&payload)) {
        return json::Payload::bytes(std::string(raw->bytes.begin(), raw->bytes.end()));
    }
    return json::Payload::json(std::move(std::get<nlohmann::json>(payload)));
}

}  // namespace

std::string command_not_found(std::string_view name) { return fill("Command {} not found", {name}); }

bool ping_only_dispatcher(json::CommandCall& call) {
    if (call.name != "ping") {
        return false;
    }
    // `resolve` takes JSON text, so the answer is the JSON string pong, quotes included.
    call.reply.resolve(R"("pong")");
    return true;
}

const HostCommand* HostCommandTable::find(std::string_view name) const {
    // A linear search over the table; when two entries share a name, the first one wins.
    const auto found = std::ranges::find(commands, name, &std::pair<std::string, HostCommand>::first);
    return found == commands.end() ? nullptr : &found->second;
}

HostCommand watch_close_command(bool& page_watches_close) {
    return [&page_watches_close](const nlohmann::json& args, Responder responder) {
        // Arguments that are not an object are treated as if `watching` were missing.
        const auto watching = args.is_object() ? args.find("watching") : args.end();
        if (watching == args.end() || !watching->is_boolean()) {
            responder.reject("invalid args `watching` for command host:window.watch_close: a boolean expected");
            return;
        }
        page_watches_close = watching->get<bool>();
        responder.resolve("null");
    };
}

CommandEntry::CommandEntry(std::shared_ptr<UiQueue> ui, AppHandle app, Dispatcher dispatcher,
                           HostCommandTable host_commands)
    : ui_(std::move(ui)),
      app_(std::move(app)),
      dispatcher_(std::move(dispatcher)),
      host_commands_(std::move(host_commands)) {}

void CommandEntry::invoke(std::string name, Payload payload, ReplyFn reply, const CallOrigin& origin) {
    // The responder is built before any check, so every refusal below also reaches the page on the
    // UI thread.
    Responder responder = answered_on_ui_thread(name, ui_, std::move(reply));
    if (!origin.embedded_page) {
        // Only the program's own pages reach the core and the host.
        responder.reject(command_not_allowed(name));
        return;
    }
    // Host services are served even before `open`, and bypass the held queue.
    if (name.starts_with(kHostCommandPrefix)) {
        run_host_command(std::string_view(name).substr(kHostCommandPrefix.size()), payload, std::move(responder),
                         origin);
        return;
    }
    if (!open_) {
        held_.push_back(HeldCall{std::move(name), std::move(payload), std::move(responder)});
        return;
    }
    dispatch(std::move(name), std::move(payload), std::move(responder));
}

void CommandEntry::open() {
    open_ = true;
    std::vector<HeldCall> held;
    // Swapping the queue out before dispatching means a call that arrives while the held ones run
    // is dispatched at once (`open_` is already true) instead of being appended to a vector under
    // iteration; a second `open` finds nothing held.
    held.swap(held_);
    for (auto& call : held) {
        dispatch(std::move(call.name), std::move(call.payload), std::move(call.responder));
    }
}

void CommandEntry::run_host_command(std::string_view name, const Payload& payload, Responder responder,
                                    const CallOrigin& origin) const {
    // The responder keeps the name it was made with, so refusals show the full name with its
    // "host:" prefix, while `name` here is the name without it.
    const std::string full_name = responder.command();
    // Permission is checked before existence: an unknown name the window may not call is answered
    // "not allowed", not "not found".
    if (!app_.configuration().allows(origin.window_label, name)) {
        responder.reject(command_not_allowed(full_name));
        return;
    }
    const HostCommand* command = host_commands_.find(name);
    if (command == nullptr) {
        responder.reject(command_not_found(full_name));
        return;
    }
    // A host service only ever gets parsed JSON; raw bytes are refused here.
    const auto* args = std::get_if<nlohmann::json>(&payload);
    if (args == nullptr) {
        responder.reject(fill("invalid args for command {}: a JSON object is expected", {full_name}));
        return;
    }
    try {
        (*command)(*args, std::move(responder));
    } catch (...) {
        // The responder was moved into the command and has answered while unwinding.
    }
}

void CommandEntry::dispatch(std::string name, Payload payload, Responder responder) {
    json::CommandCall call{std::move(name), program_payload(std::move(payload)), std::move(responder)};
    bool handled = false;
    try {
        // A `std::exception` answers with its own message; anything else answers with a generic
        // French failure that names the command.
        handled = dispatcher_(call);
    } catch (const std::exception& error) {
        call.reply.reject(error.what());
        return;
    } catch (...) {
        call.reply.reject(fill("La commande {} a échoué", {call.name}));
        return;
    }
    if (!handled) {
        call.reply.reject(command_not_found(call.name));
    }
}

}  // namespace zv::host
