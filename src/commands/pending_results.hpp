#pragma once

// Outcomes of finished operations that could not be stored in the catalogue. They wait in memory,
// never on disk, until a retry stores them; meanwhile no new long command starts and no update is
// installed, so that the user cannot lose a result by closing or updating the program.

#include "commands/app_state.hpp"
#include "db/operations.hpp"

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zv::commands {

struct PendingResult {
    // The operation as the front end is shown it: status error, the persistence message, and
    // `persistence_error` true.
    db::ManagedOperation record;
    // What a retry stores, unchanged.
    db::OperationOutcome outcome;
    // The catalogue of the application whose task made the entry; the entry is dead once it is gone.
    std::weak_ptr<CatalogueLock> catalogue;
};

using SharedPendingResult = std::shared_ptr<const PendingResult>;

// The process-wide registry, created on first use and never destroyed. Its own mutex is always
// taken after the catalogue lock, never before it.
class PendingResultRegistry {
public:
    static PendingResultRegistry& instance();

    // The entries of that application's catalogue, after dropping the dead ones. A snapshot keeps
    // its entries alive even once they leave the registry.
    std::vector<SharedPendingResult> snapshot(const AppState& state);
    // Replaces an entry with the same operation id.
    void insert(const std::string& operation_id, SharedPendingResult entry);
    void remove(std::string_view operation_id);

private:
    PendingResultRegistry() = default;

    std::mutex mutex_;
    std::map<std::string, SharedPendingResult, std::less<>> entries_;
};

// Fails with "OPERATION_PERSISTENCE_PENDING: résultat non enregistré ({id}). Réessayer son
// enregistrement dans le centre des opérations avant tout nouveau traitement." while an outcome of
// this application waits to be stored. Callers hold the catalogue lock.
std::expected<void, std::string> refuse_pending_persistence(const AppState& state);

}  // namespace zv::commands
