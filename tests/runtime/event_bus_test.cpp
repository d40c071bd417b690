/*
 * Checks EventBus. listen registers a callback under an event name and returns an id, and unlisten
 * removes it by that id. emit turns a value into JSON text; emit_json_text takes text that is
 * already written and checks it. The bus then calls that name's listeners in registration order on
 * the emitting thread. A listener that throws is reported in emit's result after the remaining
 * listeners have run. The bus may be used from several threads at once.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/event_bus.hpp"
#include "runtime/task.hpp"

namespace zv::runtime {
namespace {

using Calls = std::vector<std::string>;

TEST(EventBus, CallsTheListenersOfTheNameInRegistrationOrder) {
    EventBus bus;
    Calls calls;
    bus.listen("backup://progress",
               [&](const Event& event) { calls.push_back("first " + std::string(event.payload_json)); });
    bus.listen("sort://progress", [&](const Event&) { calls.push_back("other name"); });
    bus.listen("backup://progress", [&](const Event& event) { calls.push_back("second " + std::string(event.name)); });

    // The object's keys are written sorted, so total-then-done comes out as {"done":1,"total":3}.
    ASSERT_TRUE(bus.emit("backup://progress", {{"total", 3}, {"done", 1}}).has_value());
    EXPECT_EQ(calls, (Calls{R"(first {"done":1,"total":3})", "second backup://progress"}));
}

TEST(EventBus, PayloadForms) {
    EventBus bus;
    std::string received;
    bus.listen("e", [&](const Event& event) { received = event.payload_json; });

    // A plain string payload arrives as a JSON string, with its quotes.
    ASSERT_TRUE(bus.emit("e", "texte").has_value());
    EXPECT_EQ(received, R"("texte")");

    // Text already written keeps its own key order.
    const std::string progress = R"({"done":0,"total":2,"currentName":"a.jpg"})";
    ASSERT_TRUE(bus.emit_json_text("e", progress).has_value());
    EXPECT_EQ(received, progress);

    received = "untouched";
    // Bad JSON text and a string that is not UTF-8 are both refused before any listener runs, so
    // received keeps its marker.
    EXPECT_FALSE(bus.emit_json_text("e", "{not json").has_value());
    EXPECT_FALSE(bus.emit("e", std::string("nom\xFF")).has_value()) << "not UTF-8";
    EXPECT_EQ(received, "untouched");
}

// The listeners of a name are fixed when an emission starts. A listener added during it waits for
// the next emission, and one removed before its turn is skipped. In the trace, the first emit
// holds once and removed. once removes itself, adds "added later" and emits inner, and inner's
// listener removes removed, so removed never runs.
TEST(EventBus, AListenerMayEmitListenAndUnlistenDuringItsCall) {
    EventBus bus;
    Calls calls;
    ListenerId once = 0;
    once = bus.listen("outer", [&](const Event&) {
        calls.push_back("once");
        bus.unlisten(once);
        bus.listen("outer", [&](const Event&) { calls.push_back("added later"); });
        ASSERT_TRUE(bus.emit("inner", 1).has_value());
    });
    ListenerId removed_by_earlier = 0;
    bus.listen("inner", [&](const Event&) {
        calls.push_back("inner");
        bus.unlisten(removed_by_earlier);
    });
    removed_by_earlier = bus.listen("outer", [&](const Event&) { calls.push_back("removed"); });

    ASSERT_TRUE(bus.emit("outer", nullptr).has_value());
    EXPECT_EQ(calls, (Calls{"once", "inner"}))
        << "a listener added during an emission waits for the next; one removed is skipped";

    calls.clear();
    // once is gone, and the listener added during the first emission is now called.
    ASSERT_TRUE(bus.emit("outer", nullptr).has_value());
    EXPECT_EQ(calls, (Calls{"added later"}));
}

TEST(EventBus, ListenersRunOnTheEmittingThread) {
    EventBus bus;
    std::thread::id ran_on;
    bus.listen("raw://progress", [&](const Event&) { ran_on = std::this_thread::get_id(); });

    // The emitter runs on another thread and returns its own id, which is compared with the id the
    // listener recorded.
    auto emitter = spawn_blocking([&bus] {
        EXPECT_TRUE(bus.emit("raw://progress", 1).has_value());
        return std::this_thread::get_id();
    });
    auto emitted_on = std::move(emitter).join();
    ASSERT_TRUE(emitted_on.has_value());
    EXPECT_EQ(ran_on, *emitted_on);
}

TEST(EventBus, AFailingListenerIsReportedAndDoesNotStopTheOthers) {
    EventBus bus;
    bool later_called = false;
    bus.listen("e", [](const Event&) { throw std::runtime_error("écriture refusée"); });
    bus.listen("e", [&](const Event&) { later_called = true; });

    auto outcome = bus.emit("e", 1);
    ASSERT_FALSE(outcome.has_value());
    // The listener's exception message is kept behind the "event listener failed: " prefix.
    EXPECT_EQ(outcome.error().message, "event listener failed: écriture refusée");
    EXPECT_TRUE(later_called);
}

TEST(EventBus, UnlistenByIdOnly) {
    EventBus bus;
    int calls = 0;
    const ListenerId id = bus.listen("e", [&](const Event&) { ++calls; });
    // An unknown id and an id already removed both return false. Only the first removal of a real
    // id returns true.
    EXPECT_FALSE(bus.unlisten(id + 1));
    EXPECT_TRUE(bus.unlisten(id));
    EXPECT_FALSE(bus.unlisten(id));
    ASSERT_TRUE(bus.emit("e", 1).has_value());
    EXPECT_EQ(calls, 0);
}

// Four threads each emit 500 times while adding and removing their own listeners, so the permanent
// listener must count 4 × 500 = 2000 deliveries.
TEST(EventBus, ConcurrentEmittersAndListenersAreSafe) {
    EventBus bus;
    std::atomic<int> delivered{0};
    bus.listen("e", [&](const Event&) { delivered.fetch_add(1); });
    std::vector<JoinHandle<void>> tasks;
    for (int emitter = 0; emitter < 4; ++emitter) {
        tasks.push_back(spawn_blocking([&bus] {
            for (int round = 0; round < 500; ++round) {
                const ListenerId id = bus.listen("e", [](const Event&) {});
                EXPECT_TRUE(bus.emit("e", round).has_value());
                bus.unlisten(id);
            }
        }));
    }
    for (auto& task : tasks) {
        EXPECT_TRUE(std::move(task).join().has_value());
    }
    EXPECT_EQ(delivered.load(), 2000);
}

}  // namespace
}  // namespace zv::runtime
