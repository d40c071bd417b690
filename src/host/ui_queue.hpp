#pragma once

#include <functional>
#include <memory>

#include <glib.h>

namespace zv::host {

// Work handed to the UI thread: the thread that runs one GLib main context. `post` may be called
// from any thread; the tasks then run on the UI thread, one after the other, in the order in
// which they were posted. Posting never waits for the UI thread.
class UiQueue {
public:
    // Binds to `context`, or to the process's default main context when it is null.
    explicit UiQueue(GMainContext* context = nullptr);
    ~UiQueue();
    UiQueue(const UiQueue&) = delete;
    UiQueue& operator=(const UiQueue&) = delete;

    void post(std::function<void()> task);

    struct State;  // shared with the wake-up source, which may outlive the queue

private:
    std::shared_ptr<State> state_;
};

}  // namespace zv::host
