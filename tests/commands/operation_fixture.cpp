#include "operation_fixture.hpp"

#include "app/command_table.hpp"
#include "commands/operations.hpp"
#include "db/connection.hpp"
#include "db/migrations.hpp"
#include "db/statement.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

namespace zv::commands::test {
namespace {

// A stand-in is never erased, only emptied: an operation still running after its test keeps a
// valid name.
struct StandIn {
    // The entry handed out by find_long_command; its name views the map's own key string, which
    // stays put because map nodes do not move and none is erased.
    LongCommand entry;
    std::optional<LongCommandBodyWithArguments> body;  // none: the command table's entry holds
};

// Guards the map and each StandIn in it; it is held only to look up or swap, never while a body
// runs.
std::mutex stand_ins_mutex;
std::map<std::string, StandIn, std::less<>>& stand_ins() {
    // Allocated once and never deleted, so no destructor runs on it at exit.
    static auto* all = new std::map<std::string, StandIn, std::less<>>();
    return *all;
}

db::OperationOutcome run_stand_in(LongCommandCall& call, const json::Value& arguments) {
    LongCommandBodyWithArguments body;
    {
        std::lock_guard lock(stand_ins_mutex);
        const auto found = stand_ins().find(call.context().command);
        if (found != stand_ins().end() && found->second.body) body = *found->second.body;
    }
    // An absent body, or an installed but empty std::function, both leave `body` empty and give
    // the unavailable-command error.
    if (!body) return std::unexpected(long_command_unavailable_message(call.context().command));
    return body(call, arguments);
}

// Puts `body` in place for `command` and gives what was there.
std::optional<LongCommandBodyWithArguments> put_stand_in(std::string_view command,
                                                         std::optional<LongCommandBodyWithArguments> body) {
    std::lock_guard lock(stand_ins_mutex);
    auto found = stand_ins().find(command);
    if (found == stand_ins().end()) {
        const LongCommand* real = app::find_long_command(command);
        if (real == nullptr) throw std::invalid_argument("not a long command: " + std::string(command));
        // Emplaced before the entry is built so that the entry's name can view the key owned by
        // the map rather than the caller's string_view.
        found = stand_ins().emplace(std::string(command), StandIn{}).first;
        found->second.entry = LongCommand{found->first, real->requires_project, &run_stand_in};
    }
    // The previous body is returned so the caller can restore it; nested ScopedBody objects for
    // one command restore in reverse order.
    return std::exchange(found->second.body, std::move(body));
}

db::Connection open_migrated_catalogue(const std::filesystem::path& file) {
    sqlite3* handle = nullptr;
    // SQLITE_OPEN_NOMUTEX gives the connection no serialising mutex of its own; the catalogue lock
    // is what keeps threads apart.
    const int opened = sqlite3_open_v2(
        file.c_str(), &handle,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
        nullptr);
    // Wrapped before the result is checked, so a handle set by a failed open is already in the
    // connection when the throw happens.
    db::Connection connection(handle);
    if (opened != SQLITE_OK) throw std::runtime_error("cannot open " + file.string());
    if (auto on = db::execute_batch(*connection, "PRAGMA foreign_keys = 1"); !on) {
        throw std::runtime_error(db::error_text(on.error()));
    }
    if (auto migrated = db::migrate_catalogue(*connection, file); !migrated) {
        throw std::runtime_error(migrated.error());
    }
    return connection;
}

// Kept reachable until the process ends, so that leak checkers see no leak.
runtime::EventBus& process_lifetime_bus() {
    // Each Application gets a new bus; the mutex covers Applications built on several threads at
    // once.
    static auto* buses = new std::vector<std::unique_ptr<runtime::EventBus>>();
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    return *buses->emplace_back(std::make_unique<runtime::EventBus>());
}

}  // namespace

// Members are initialised in declaration order: `dir` comes before `state`, so the temporary
// folder exists when the catalogue file is opened in it.
Application::Application()
    : state(make_app_state(open_migrated_catalogue(dir / "zorvell.db"))), events(process_lifetime_bus()) {
    exec(R"sql(
        INSERT INTO projects(id,name,created_at,updated_at,status) VALUES
            ('p1','Mariage A','2024-01-01T10:00:00+01:00','2024-01-01T10:00:00+01:00','active'),
            ('p2','Mariage B','2024-01-02T10:00:00+01:00','2024-01-02T10:00:00+01:00','active');
    )sql");
}

void Application::exec(std::string_view sql) {
    // Ignores poison so that setup and inspection SQL still runs in tests that poison the lock.
    auto connection = state.catalogue->lock_ignoring_poison();
    if (auto ran = db::execute_batch(database(connection), sql); !ran) {
        throw std::runtime_error(std::string(sql) + " -> " + db::error_text(ran.error()));
    }
}

std::string Application::quoted(std::string_view query) {
    auto connection = state.catalogue->lock_ignoring_poison();
    // Wrapping the query as a scalar subquery inside quote() turns any column type into SQL
    // literal text, so a count reads as 0 and the text running reads as 'running', quotes
    // included.
    auto statement = db::Statement::prepare(database(connection), "SELECT quote((" + std::string(query) + "))");
    if (!statement) throw std::runtime_error(db::error_text(statement.error()));
    auto value = db::query_optional_row(*statement, db::first_column_text);
    if (!value) throw std::runtime_error(db::error_text(value.error()));
    return value->value_or("none");
}

EventLog::EventLog(runtime::EventBus& events, std::initializer_list<std::string_view> names) : events_(events) {
    for (const auto name : names) {
        // The listener captures `this`, which is why copying is deleted: the log must stay at one
        // address until the destructor removes its listeners.
        ids_.push_back(events_.listen(name, [this](const runtime::Event& event) {
            {
                std::lock_guard lock(mutex_);
                entries_.push_back({std::string(event.name), json::Value::parse(event.payload_json)});
            }
            // Notified after the mutex is released, so a woken waiter can take it at once.
            arrived_.notify_all();
        }));
    }
}

EventLog::~EventLog() {
    for (const auto id : ids_) events_.unlisten(id);
}

EventLog::Entry EventLog::wait_for_id(std::string_view id) {
    std::unique_lock lock(mutex_);
    const auto has_id = [&](const Entry& entry) {
        return entry.payload.is_object() && entry.payload.value("id", std::string()) == id;
    };
    // Searches every recorded entry, so an end that arrived before the call is found too; without
    // a match the call never returns.
    arrived_.wait(lock, [&] { return std::ranges::any_of(entries_, has_id); });
    return *std::ranges::find_if(entries_, has_id);
}

std::vector<EventLog::Entry> EventLog::entries() {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<json::Value> EventLog::payloads() {
    std::vector<json::Value> payloads;
    // entries() returns a copy taken under the lock, so moving payloads out of it leaves the log
    // unchanged.
    for (Entry& entry : entries()) payloads.push_back(std::move(entry.payload));
    return payloads;
}

OperationEnds::OperationEnds(runtime::EventBus& events)
    : EventLog(events, {kOperationFinishedEvent, kOperationPersistenceErrorEvent}) {}

db::ManagedOperation run_managed_to_end(Application& app, OperationEnds& ends, std::string_view request_id,
                                        std::string_view command, const json::Value& arguments,
                                        std::optional<std::string> project) {
    auto started = start_managed_operation(app.context(), &app::find_long_command, request_id, command, arguments,
                                           std::move(project));
    if (!started) throw std::runtime_error(started.error());
    // The earliest recorded end event whose payload carries this operation's id.
    const std::string end = ends.wait_for_id(started->id).name;
    if (end != kOperationFinishedEvent) throw std::runtime_error("the operation ended with " + end);
    auto stored = get_managed_operation(app.state, started->id);
    if (!stored) throw std::runtime_error(stored.error());
    return *stored;
}

ScopedBody::ScopedBody(std::string_view command, LongCommandBodyWithArguments body)
    : command_(command), replaced_(put_stand_in(command, std::move(body))) {}

ScopedBody::ScopedBody(std::string_view command, LongCommandBody body)
    : ScopedBody(command,
                 body ? LongCommandBodyWithArguments(
                            [body = std::move(body)](LongCommandCall& call, const json::Value&) { return body(call); })
                      : LongCommandBodyWithArguments{}) {}

// Restoring an absent body makes lookups fall back to the table, while the entry stays valid for
// any operation still running.
ScopedBody::~ScopedBody() { put_stand_in(command_, std::move(replaced_)); }

const LongCommand* find_long_command(std::string_view name) {
    {
        std::lock_guard lock(stand_ins_mutex);
        const auto found = stand_ins().find(name);
        if (found != stand_ins().end() && found->second.body) return &found->second.entry;
    }
    return app::find_long_command(name);
}

void poison(CatalogueLock& catalogue) {
    // On a thread of its own, as a task that fails would; the test thread never holds the lock.
    std::thread([&catalogue] {
        try {
            // The exception leaves this scope while the guard is alive; the check after the join
            // confirms that this poisoned the lock.
            auto connection = catalogue.lock_ignoring_poison();
            throw std::runtime_error("échec pendant l'écriture");
        } catch (const std::runtime_error&) {
        }
    }).join();
    if (!catalogue.is_poisoned()) throw std::logic_error("the catalogue lock should be poisoned");
}

}  // namespace zv::commands::test
