/*
 * Puts the catalogue connection behind its poisonable lock, takes that lock for commands, and
 * rolls back what a failed holder left open.
 */
#include "commands/app_state.hpp"

#include <sqlite3.h>

#include <utility>

namespace zv::commands {

AppState make_app_state(db::Connection connection) {
    db::ScratchFolder scratch = connection ? db::ScratchFolder::beside(*connection) : db::ScratchFolder();
    return AppState{std::make_shared<CatalogueLock>(std::move(connection), roll_back_open_transaction),
                    std::move(scratch)};
}

std::expected<CatalogueLock::Guard, std::string> lock_catalogue(const AppState& state) {
    auto held = state.catalogue->lock();
    if (!held) return std::unexpected(std::string(held.error().message()));
    return std::move(*held);
}

void roll_back_open_transaction(db::Connection& connection) noexcept {
    // SQLite reports autocommit as zero only inside an open transaction, so a connection with none
    // is left untouched.
    if (connection && sqlite3_get_autocommit(&*connection) == 0) {
        sqlite3_exec(&*connection, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

}  // namespace zv::commands
