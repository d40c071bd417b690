/*
 * Runs posted tasks on the thread of one GLib main context. `post` appends a task under the mutex
 * and, when no wake-up is pending, attaches one idle source to the bound context. There, `drain`
 * takes the whole batch and runs each task through `run_guarded`. Each source holds its own
 * `shared_ptr` to the state, so a source that fires after the queue is destroyed still finds valid
 * state. By then `closed` is set and the tasks are cleared, so such a source runs nothing and
 * later posts are dropped.
 */
#include "host/ui_queue.hpp"

#include "host/glib_handles.hpp"

#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

namespace zv::host {

struct UiQueue::State {
    GMainContextPtr context;
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    bool wake_up_pending = false;
    bool closed = false;
};

namespace {

void run_guarded(const std::function<void()>& task) noexcept {
    try {
        task();
    } catch (const std::exception& error) {
        // Nothing may unwind into the main loop, which is C; a task that fails is a bug.
        std::fprintf(stderr, "zorvell: tâche de l'interface en échec : %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "zorvell: tâche de l'interface en échec\n");
    }
}

gboolean drain(gpointer data) noexcept {
    // `data` is a heap copy of the `shared_ptr` that the source owns; `release_state` deletes it
    // when the source is destroyed.
    auto& state = *static_cast<std::shared_ptr<UiQueue::State>*>(data);
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(state->mutex);
        // Swapping under the lock and then running outside it lets a task call `post` without
        // deadlocking. The cleared flag makes such a post attach a fresh source, which runs after
        // this batch.
        batch.swap(state->tasks);
        state->wake_up_pending = false;
    }
    for (const auto& task : batch) {
        run_guarded(task);
    }
    return G_SOURCE_REMOVE;
}

void release_state(gpointer data) noexcept { delete static_cast<std::shared_ptr<UiQueue::State>*>(data); }

}  // namespace

UiQueue::UiQueue(GMainContext* context) : state_(std::make_shared<State>()) {
    GMainContext* bound = context != nullptr ? context : g_main_context_default();
    state_->context.reset(g_main_context_ref(bound));
}

UiQueue::~UiQueue() {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->tasks.clear();
}

void UiQueue::post(std::function<void()> task) {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) {
        return;
    }
    state_->tasks.push_back(std::move(task));
    // One source serves every task posted before it fires: three posts give one `drain` running
    // all three, in order.
    if (state_->wake_up_pending) {
        return;
    }
    state_->wake_up_pending = true;
    GSourcePtr source(g_idle_source_new());
    g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
    g_source_set_callback(source.get(), drain, new std::shared_ptr<State>(state_), release_state);
    g_source_attach(source.get(), state_->context.get());
}

}  // namespace zv::host
