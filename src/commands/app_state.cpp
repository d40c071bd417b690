#include "commands/app_state.hpp"

#include <sqlite3.h>

#include <utility>

namespace zv::commands {

AppState make_app_state(db::Connection connection) {
    return AppState{std::make_shared<CatalogueLock>(std::move(connection), roll_back_open_transaction)};
}

void roll_back_open_transaction(db::Connection& connection) noexcept {
    if (connection && sqlite3_get_autocommit(&*connection) == 0) {
        sqlite3_exec(&*connection, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

}  // namespace zv::commands
