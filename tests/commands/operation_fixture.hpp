#pragma once

// A running application for the operation tests: a catalogue made by the migration in a temporary
// folder, behind its lock, with an event bus; and the means to wait for what its tasks do.

#include "commands/app_state.hpp"
#include "commands/long_command_runner.hpp"
#include "db/operations.hpp"
#include "json/value.hpp"
#include "runtime/event_bus.hpp"
#include "support/temp_dir.hpp"

#include <condition_variable>
#include <functional>
#include <optional>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zv::commands::test {

class Application {
public:
    // The catalogue holds the projects "p1" and "p2".
    Application();

    AppContext context() { return AppContext{state, events}; }

    // Runs SQL under the catalogue lock (ignoring poison); a failure throws.
    void exec(std::string_view sql);
    // Column 0 of the first row of a query, as SQLite's quote() writes it; "none" without row.
    std::string quoted(std::string_view query);

    zv::test::TempDir dir;
    AppState state;
    // Lives as long as the process, as the application's bus does: an operation task still removes
    // its listeners after its last event, when the test may already be over.
    runtime::EventBus& events;
};

// Records the events of the given names and lets a test wait for one of them.
class EventLog {
public:
    EventLog(runtime::EventBus& events, std::initializer_list<std::string_view> names);
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    struct Entry {
        std::string name;
        json::Value payload;
    };

    // Waits, without limit, for an event whose payload has `id` as its "id"; gives it.
    Entry wait_for_id(std::string_view id);
    std::vector<Entry> entries();
    // The payloads recorded so far, in the order they came.
    std::vector<json::Value> payloads();

private:
    runtime::EventBus& events_;
    std::vector<runtime::ListenerId> ids_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Entry> entries_;
};

// The end of an operation started in the background: "operation://finished" or
// "operation://persistence-error".
class OperationEnds : public EventLog {
public:
    explicit OperationEnds(runtime::EventBus& events);
};

// Starts a long command of the command table as a managed operation of the project (or of none),
// waits for its end and gives the row stored for it. A refused start, an end other than
// "operation://finished" or a row that cannot be read throws.
db::ManagedOperation run_managed_to_end(Application& app, OperationEnds& ends, std::string_view request_id,
                                        std::string_view command, const json::Value& arguments,
                                        std::optional<std::string> project = "p1");

// A stand-in for a long command's body, with or without the operation's arguments object. An
// empty one stands for a body that this build lacks.
using LongCommandBody = std::function<db::OperationOutcome(LongCommandCall& call)>;
using LongCommandBodyWithArguments =
    std::function<db::OperationOutcome(LongCommandCall& call, const json::Value& arguments)>;

// Puts a stand-in in place of a long command's entry for the life of the test (the entry's need of
// a project is kept), then puts back what it replaced. `find_long_command` finds the stand-ins
// first, then the command table's entries.
class ScopedBody {
public:
    ScopedBody(std::string_view command, LongCommandBody body);
    ScopedBody(std::string_view command, LongCommandBodyWithArguments body);
    ~ScopedBody();
    ScopedBody(const ScopedBody&) = delete;
    ScopedBody& operator=(const ScopedBody&) = delete;

private:
    std::string command_;
    std::optional<LongCommandBodyWithArguments> replaced_;
};

// The long commands as the operation tests see them: the stand-ins, then the command table.
const LongCommand* find_long_command(std::string_view name);

// Poisons the catalogue lock as a holder that fails inside it would.
void poison(CatalogueLock& catalogue);

}  // namespace zv::commands::test
