#pragma once

// The values that setup hands over for the rest of the process, and the typed store in which the
// commands find them.

#include "commands/app_state.hpp"
#include "commands/app_update.hpp"
#include "core/path_guard.hpp"
#include "platform/native_fs.hpp"
#include "runtime/poison_mutex.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zv::app {

// The pinned data folder and the held lock file. While they are open no other instance can take
// the lock, and no folder of the data folder's path can be swapped for a link behind our back.
// The program never releases them: the system does when the process ends.
struct InstanceLock {
    core::OutputRoot directories;
    platform::Handle lock_file;
};

// The slot in which the update check keeps what it found for the install command, and where the
// updates come from. Shared by every task of the two update commands; created empty by setup.
struct PendingUpdate {
    using Slot = commands::UpdateSlot;
    std::shared_ptr<Slot> found = std::make_shared<Slot>();
    // None while the host named no update source.
    std::shared_ptr<const commands::UpdateSource> source;
};

// One value per type, found by its type. Setup fills it on the UI thread before the first command
// is dispatched; a value, once kept, is never replaced or dropped while the store lives, so a
// reference found here stays valid for as long as the store does.
class ManagedState {
public:
    // Keeps the first value of its type; a later one of the same type is dropped. Gives whether
    // this one was kept.
    template <class T>
    bool manage(T value) {
        const std::lock_guard guard(mutex_);
        auto& slot = std::get<std::unique_ptr<T>>(values_);
        if (slot) {
            return false;
        }
        slot = std::make_unique<T>(std::move(value));
        return true;
    }

    // The value of that type, or null while none was handed over.
    template <class T>
    T* find() const {
        const std::lock_guard guard(mutex_);
        return std::get<std::unique_ptr<T>>(values_).get();
    }

private:
    mutable std::mutex mutex_;
    std::tuple<std::unique_ptr<InstanceLock>, std::unique_ptr<PendingUpdate>, std::unique_ptr<commands::AppState>>
        values_;
};

}  // namespace zv::app
