/*
 * Keeps finished operations' outcomes that still await storing in one process-wide map keyed by
 * operation id, under its own mutex. `snapshot` filters the entries by the calling application's
 * catalogue. `refuse_pending_persistence` turns a non-empty snapshot into a refusal naming one of
 * them.
 */
#include "commands/pending_results.hpp"

#include <utility>

namespace zv::commands {

PendingResultRegistry& PendingResultRegistry::instance() {
    // Never destroyed: a detached operation task may still reach it while the process ends.
    static auto* registry = new PendingResultRegistry();
    return *registry;
}

std::vector<SharedPendingResult> PendingResultRegistry::snapshot(const AppState& state) {
    std::vector<SharedPendingResult> entries;
    std::lock_guard lock(mutex_);
    // Entries whose catalogue is gone are purged only here, on each snapshot; `insert` and
    // `remove` leave them in place.
    std::erase_if(entries_, [](const auto& entry) { return entry.second->catalogue.expired(); });
    for (const auto& [id, entry] : entries_) {
        // The catalogues are compared by pointer, so a live entry of another application stays in
        // the map but is left out of this snapshot.
        if (entry->catalogue.lock() == state.catalogue) {
            entries.push_back(entry);
        }
    }
    return entries;
}

void PendingResultRegistry::insert(const std::string& operation_id, SharedPendingResult entry) {
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(operation_id, std::move(entry));
}

void PendingResultRegistry::remove(std::string_view operation_id) {
    std::lock_guard lock(mutex_);
    if (const auto found = entries_.find(operation_id); found != entries_.end()) {
        entries_.erase(found);
    }
}

std::expected<void, std::string> refuse_pending_persistence(const AppState& state) {
    const auto pending = PendingResultRegistry::instance().snapshot(state);
    if (pending.empty()) {
        return {};
    }
    // The map is ordered by id, so `front()` is the pending entry with the smallest operation id.
    return std::unexpected("OPERATION_PERSISTENCE_PENDING: résultat non enregistré (" + pending.front()->record.id +
                           "). Réessayer son enregistrement dans le centre des opérations avant tout nouveau "
                           "traitement.");
}

}  // namespace zv::commands
