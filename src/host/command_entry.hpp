#pragma once

#include "host/app_handle.hpp"
#include "json/command_call.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

// The one door from the page to the native core, the same in both hosts.
//
// A host turns every call of the page into `CommandEntry::invoke(name, payload, reply)` on the UI
// thread. Names beginning with "host:" are the host's own services (dialogs, window), checked
// against the window's permissions; every other name goes to the program's dispatcher, but only
// once setup has returned: calls that arrive earlier wait, in order.
//
// The dispatcher contract (what the program's dispatcher, src/app, fulfils):
//   bool dispatch(json::CommandCall& call)
// - called on the UI thread, one call at a time;
// - returns false to decline a name it does not know, leaving `call.reply` untouched: the entry
//   then answers "Command {name} not found";
// - returns true when it takes the call: it answers through `call.reply` exactly once, either
//   before returning or later from any thread (it may move the channel into a task).
// Whatever thread answers, the host delivers the answer on the UI thread.
namespace zv::host {

// The page's arguments. The hosts always hand over parsed JSON; raw bytes exist for callers that
// carry binary payloads, which a dispatcher must refuse for keyed arguments.
struct RawBytes {
    std::vector<std::uint8_t> bytes;
};
using Payload = std::variant<nlohmann::json, RawBytes>;

using Reply = json::Reply;
using ReplyFn = std::function<void(Reply)>;

class UiQueue;

// The host's name for the one reply channel of a call: move-only, usable from any thread, answered
// once; the entry delivers its answer on the UI thread.
using Responder = json::ReplyChannel;

using Dispatcher = std::function<bool(json::CommandCall& call)>;

// A host service: the name without its "host:" prefix, the page's arguments, the responder.
using HostCommand = std::function<void(const nlohmann::json& args, Responder responder)>;

struct HostCommandTable {
    std::vector<std::pair<std::string, HostCommand>> commands;
    const HostCommand* find(std::string_view name) const;
};

// The host service "window.watch_close", the same in both hosts: the page tells whether it handles
// the window's close request itself (`{"watching": true|false}`), which is stored in the flag and
// answered with null. Any other arguments are refused and leave the flag as it was. The flag must
// outlive the command table.
HostCommand watch_close_command(bool& page_watches_close);

// Where a call comes from: the window it was made in and whether the page is one of the
// program's own embedded pages.
struct CallOrigin {
    std::string window_label;
    bool embedded_page = false;
};

class CommandEntry {
public:
    CommandEntry(std::shared_ptr<UiQueue> ui, AppHandle app, Dispatcher dispatcher, HostCommandTable host_commands);
    CommandEntry(const CommandEntry&) = delete;
    CommandEntry& operator=(const CommandEntry&) = delete;

    // On the UI thread. `reply` is called exactly once, on the UI thread.
    void invoke(std::string name, Payload payload, ReplyFn reply, const CallOrigin& origin);

    // Setup has returned: the calls held until now are dispatched, in their order.
    void open();
    bool is_open() const noexcept { return open_; }

private:
    struct HeldCall {
        std::string name;
        Payload payload;
        Responder responder;
    };

    void run_host_command(std::string_view name, const Payload& payload, Responder responder,
                          const CallOrigin& origin) const;
    void dispatch(std::string name, Payload payload, Responder responder);

    std::shared_ptr<UiQueue> ui_;
    AppHandle app_;
    Dispatcher dispatcher_;
    HostCommandTable host_commands_;
    bool open_ = false;
    std::vector<HeldCall> held_;
};

// The answer the framework gives to a name that the dispatcher declines.
std::string command_not_found(std::string_view name);

// Answers `ping` with "pong" and declines every other name; stands in until the program's
// dispatcher is wired.
bool ping_only_dispatcher(json::CommandCall& call);

}  // namespace zv::host
