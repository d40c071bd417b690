#include "operation_fixture.hpp"

#include "commands/operations.hpp"
#include "db/connection.hpp"
#include "db/migrations.hpp"
#include "db/statement.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <thread>

namespace zv::commands::test {
namespace {

db::Connection open_migrated_catalogue(const std::filesystem::path& file) {
    sqlite3* handle = nullptr;
    const int opened = sqlite3_open_v2(
        file.c_str(), &handle,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
        nullptr);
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
    static auto* buses = new std::vector<std::unique_ptr<runtime::EventBus>>();
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    return *buses->emplace_back(std::make_unique<runtime::EventBus>());
}

}  // namespace

Application::Application()
    : state(make_app_state(open_migrated_catalogue(dir / "zorvell.db"))), events(process_lifetime_bus()) {
    exec(R"sql(
        INSERT INTO projects(id,name,created_at,updated_at,status) VALUES
            ('p1','Mariage A','2024-01-01T10:00:00+01:00','2024-01-01T10:00:00+01:00','active'),
            ('p2','Mariage B','2024-01-02T10:00:00+01:00','2024-01-02T10:00:00+01:00','active');
    )sql");
}

void Application::exec(std::string_view sql) {
    auto connection = state.catalogue->lock_ignoring_poison();
    if (auto ran = db::execute_batch(database(connection), sql); !ran) {
        throw std::runtime_error(std::string(sql) + " -> " + db::error_text(ran.error()));
    }
}

std::string Application::quoted(std::string_view query) {
    auto connection = state.catalogue->lock_ignoring_poison();
    auto statement = db::Statement::prepare(database(connection), "SELECT quote((" + std::string(query) + "))");
    if (!statement) throw std::runtime_error(db::error_text(statement.error()));
    auto value = db::query_optional_row(*statement, db::first_column_text);
    if (!value) throw std::runtime_error(db::error_text(value.error()));
    return value->value_or("none");
}

EventLog::EventLog(runtime::EventBus& events, std::initializer_list<std::string_view> names) : events_(events) {
    for (const auto name : names) {
        ids_.push_back(events_.listen(name, [this](const runtime::Event& event) {
            {
                std::lock_guard lock(mutex_);
                entries_.push_back({std::string(event.name), json::Value::parse(event.payload_json)});
            }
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
    arrived_.wait(lock, [&] { return std::ranges::any_of(entries_, has_id); });
    return *std::ranges::find_if(entries_, has_id);
}

std::vector<EventLog::Entry> EventLog::entries() {
    std::lock_guard lock(mutex_);
    return entries_;
}

OperationEnds::OperationEnds(runtime::EventBus& events)
    : EventLog(events, {operation_finished_event, operation_persistence_error_event}) {}

ScopedBody::ScopedBody(std::string_view command, LongCommandBody body)
    : command_(command), replaced_(LongCommandBodies::instance().install(command, std::move(body))) {}

ScopedBody::~ScopedBody() {
    if (replaced_) {
        LongCommandBodies::instance().install(command_, std::move(replaced_));
    } else {
        LongCommandBodies::instance().uninstall(command_);
    }
}

void poison(CatalogueLock& catalogue) {
    // On a thread of its own, as a task that fails would; the test thread never holds the lock.
    std::thread([&catalogue] {
        try {
            auto connection = catalogue.lock_ignoring_poison();
            throw std::runtime_error("échec pendant l'écriture");
        } catch (const std::runtime_error&) {
        }
    }).join();
    if (!catalogue.is_poisoned()) throw std::logic_error("the catalogue lock should be poisoned");
}

}  // namespace zv::commands::test
