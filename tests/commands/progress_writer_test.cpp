/*
 * Checks the progress writer: listeners registered on the nine progress event names copy each
 * event's JSON text into the progress_json column of a running operation. The fixture creates a
 * managed operation, marks it running, registers the listeners, and removes them again on
 * destruction. All of this runs on a manual clock that moves only when a test advances it. The
 * tests cover a 250 ms throttle, payloads dropped without waiting when the catalogue lock is held
 * or poisoned, a failed write that does not start the throttle, the event names that are stored,
 * and an ended operation keeping its last progress.
 */
#include "operation_fixture.hpp"

#include "commands/progress_writer.hpp"
#include "db/operations.hpp"
#include "records/progress.hpp"
#include "runtime/clock.hpp"
#include "runtime/latch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace zv::commands {
namespace {

using namespace std::chrono_literals;
using json::Value;

// For example, payload(3) gives {"done":3,"total":100,"currentName":"IMG_3.jpg"}. The distinct
// names make each stored payload identifiable.
std::string payload(int done) {
    return R"({"done":)" + std::to_string(done) + R"(,"total":100,"currentName":"IMG_)" + std::to_string(done) +
           R"(.jpg"})";
}

// A running operation whose nine progress listeners are registered, on a clock that moves only
// when the test moves it.
class ProgressWriting : public ::testing::Test {
protected:
    // Members initialize in declaration order. The clock override is therefore active before the
    // application is built, and operation_id_ is set before the listeners that need it are
    // registered.
    ProgressWriting()
        : operation_id_(running_operation()),
          listeners_(register_progress_listeners(app_.events, app_.state.catalogue, operation_id_)) {}

    // A test that already removed its listeners clears listeners_, so this removal then has
    // nothing to do.
    ~ProgressWriting() override { remove_progress_listeners(app_.events, listeners_); }

    // The emit result is discarded. Without a name argument, the backup progress event is used.
    void emit(std::string_view text, std::string_view name = records::kBackupProgressEvent) {
        static_cast<void>(app_.events.emit_json_text(name, text));
    }

    // Throws instead of asserting because it runs inside the constructor's initializer list.
    std::string running_operation() {
        auto connection = app_.state.catalogue->lock();
        auto created =
            db::create_managed_operation(database(*connection), "req", "run_backup", Value::object(), std::nullopt);
        if (!created) throw std::runtime_error(created.error());
        if (!db::mark_operation_running(database(*connection), created->operation.id)) {
            throw std::runtime_error("the operation does not run");
        }
        return created->operation.id;
    }

    std::string stored() {
        // The column comes back in SQL-quoted form, which is why the expectations wrap payloads
        // with quoted().
        return app_.quoted("SELECT progress_json FROM operations WHERE id='" + operation_id_ + "'");
    }
    static std::string quoted(const std::string& text) { return "'" + text + "'"; }

    runtime::ManualClock clock_;
    runtime::ScopedClockOverride use_clock_{clock_};
    test::Application app_;
    std::string operation_id_;
    std::vector<runtime::ListenerId> listeners_;
};

TEST_F(ProgressWriting, AtMostOnePayloadIsStoredEvery250Milliseconds) {
    // 100 payloads 1 ms apart: the clock reaches 100 ms, still short of the interval after payload
    // 0.
    for (int done = 0; done < 100; ++done) {
        emit(payload(done));
        clock_.advance(1ms);
    }
    EXPECT_EQ(stored(), quoted(payload(0))) << "a burst stores its first payload only";

    // 100 + 149 = 249 ms after payload 0 was stored.
    clock_.advance(149ms);
    emit(payload(100));
    EXPECT_EQ(stored(), quoted(payload(0))) << "249 ms after the stored one";
    clock_.advance(1ms);
    emit(payload(101));
    EXPECT_EQ(stored(), quoted(payload(101))) << "exactly 250 ms is enough";
}

TEST_F(ProgressWriting, APayloadMeetingABusyCatalogueIsDroppedWithoutWaiting) {
    emit(payload(1));
    clock_.advance(250ms);
    {
        auto held_here = app_.state.catalogue->lock();
        emit(payload(2));  // a command emitting while it holds the lock itself must not wait forever
    }
    EXPECT_EQ(stored(), quoted(payload(1)));

    // The latches guarantee the other thread already holds the lock when payload 3 is emitted, and
    // keep holding it until emit returns.
    runtime::Latch holding(1);
    runtime::Latch release(1);
    std::thread holder([&] {
        auto held_elsewhere = app_.state.catalogue->lock();
        holding.count_down();
        release.wait();
    });
    holding.wait();
    emit(payload(3));  // returns although another thread holds the lock
    release.count_down();
    holder.join();
    EXPECT_EQ(stored(), quoted(payload(1)));

    // No clock advance is needed here: the last write was payload 1 at 0 ms and the clock already
    // stands at 250 ms.
    emit(payload(4));
    EXPECT_EQ(stored(), quoted(payload(4))) << "dropped payloads did not move the last write";

    clock_.advance(250ms);
    // The poison is cleared after emitting only so that stored() can read the table again.
    test::poison(*app_.state.catalogue);
    emit(payload(5));
    ASSERT_TRUE(app_.state.catalogue->clear_poison());
    EXPECT_EQ(stored(), quoted(payload(4))) << "a poisoned catalogue takes no progress";
}

TEST_F(ProgressWriting, APayloadThatCannotBeStoredLetsTheNextOneTryAtOnce) {
    // The 65,536-character name makes the write fail. Because the failed write does not start the
    // interval, payload 1 is stored at the same instant.
    const std::string too_large = R"({"done":1,"total":1,"currentName":")" + std::string(65'536, 'x') + R"("})";
    emit(too_large);
    emit(payload(1));
    EXPECT_EQ(stored(), quoted(payload(1)));
}

TEST_F(ProgressWriting, TheNineProgressEventsAreStoredAndNoOther) {
    for (const auto name : records::kProgressEventNames) {
        // Each name gets 250 ms first, so the throttle cannot hide a listener that is missing.
        clock_.advance(250ms);
        const std::string text = R"({"done":1,"total":2,"currentName":")" + std::string(name) + R"("})";
        emit(text, name);
        EXPECT_EQ(stored(), quoted(text)) << name;
    }
    clock_.advance(250ms);
    // These two names are not among the nine progress events and must not reach the column.
    emit(payload(7), "scan://progress");
    emit(payload(7), "operation://finished");
    EXPECT_NE(stored(), quoted(payload(7)));

    remove_progress_listeners(app_.events, listeners_);
    listeners_.clear();
    emit(payload(8));
    EXPECT_NE(stored(), quoted(payload(8))) << "removed listeners are no longer called";
}

TEST_F(ProgressWriting, AnOperationThatHasEndedKeepsItsLastProgress) {
    emit(payload(1));
    {
        auto connection = app_.state.catalogue->lock();
        ASSERT_TRUE(db::finish_managed_operation(database(*connection), operation_id_, Value::object()).has_value());
    }
    clock_.advance(250ms);
    // Enough time has passed, yet the payload is ignored because the operation is no longer
    // running.
    emit(payload(2));
    EXPECT_EQ(stored(), quoted(payload(1)));
}

}  // namespace
}  // namespace zv::commands
