#pragma once

// The application state that every command body and every operation task shares: the one catalogue
// connection of the process behind its one lock, the scratch folder beside it, and the event bus
// through which the core tells the front end (and its own listeners) what happened.

#include "db/connection.hpp"
#include "db/scratch.hpp"
#include "runtime/event_bus.hpp"
#include "runtime/poison_mutex.hpp"

#include <expected>
#include <memory>
#include <string>

namespace zv::commands {

// The catalogue lock. A holder that fails while it holds it leaves it poisoned; clearing the poison
// first rolls back a transaction that the failed holder left open.
using CatalogueLock = runtime::PoisonMutex<db::Connection>;

struct AppState {
    // Shared by every taker; operation tasks keep their own reference, and the pending results only
    // a weak one.
    std::shared_ptr<CatalogueLock> catalogue;
    // Where SQLite's own files go besides the catalogue; reached without the catalogue lock.
    db::ScratchFolder scratch;
};

// The catalogue connection of a held lock.
inline sqlite3& database(const CatalogueLock::Guard& held) { return **held; }

// Takes the catalogue lock for a command; a poisoned lock is refused with "poisoned lock: another
// task failed inside", since what a failed holder left cannot be trusted.
std::expected<CatalogueLock::Guard, std::string> lock_catalogue(const AppState& state);

// Puts the opened, migrated catalogue connection behind the catalogue lock.
AppState make_app_state(db::Connection connection);

// Rolls back the transaction left open on the connection, if any. A failed holder's half-written
// changes must never be committed by the next holder.
void roll_back_open_transaction(db::Connection& connection) noexcept;

// What a command receives from the application. Cheap to copy into a task; the event bus lives as
// long as the process.
struct AppContext {
    AppState state;
    runtime::EventBus& events;
};

}  // namespace zv::commands
