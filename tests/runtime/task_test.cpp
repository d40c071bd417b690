/*
 * Checks the task runtime. spawn puts work on the worker pool and spawn_blocking on the blocking
 * pool. Each returns a JoinHandle whose join yields either the body's value or a JoinError
 * (panicked or cancelled) whose message names the task id. Fixtures and latches control timing.
 * SaturatedWorkers fills every worker so that the next task must wait, run on the joiner, or be
 * cancelled first. The other tests cover ids, nesting, dropped handles and release of captured
 * state.
 */
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/latch.hpp"
#include "runtime/task.hpp"

namespace zv::runtime {
namespace {

TEST(Task, JoinGivesTheBodysValue) {
    EXPECT_EQ(spawn([] { return std::string("fait"); }).join(), "fait");
    EXPECT_EQ(spawn_blocking([] { return 41 + 1; }).join(), 42);

    int touched = 0;
    // A body that returns nothing still gives a result with a value once it has run.
    auto done = spawn([&] { touched = 1; }).join();
    EXPECT_TRUE(done.has_value());
    EXPECT_EQ(touched, 1);
}

TEST(Task, IdsFollowEachOtherAcrossBothPools) {
    auto first = spawn([] {});
    auto second = spawn_blocking([] {});
    EXPECT_GE(first.id(), 1u);
    // Ids come from one counter shared by both pools, so a blocking task spawned right after a
    // worker task gets the next number.
    EXPECT_EQ(second.id(), first.id() + 1);
    std::move(first).join();
    std::move(second).join();
}

struct PanicCase {
    const char* name;
    // A plain function pointer, so the cases must use lambdas that capture nothing.
    void (*body)();
    // What follows "task N" in the join error.
    const char* expected_tail;
};

class TaskPanic : public testing::TestWithParam<PanicCase> {};

TEST_P(TaskPanic, JoinErrorNamesTheTaskAndItsMessage) {
    // Every body is run on both pools, so the message format is checked to be the same for each.
    for (bool blocking : {false, true}) {
        auto task = blocking ? spawn_blocking(GetParam().body) : spawn(GetParam().body);
        const TaskId id = task.id();
        auto outcome = std::move(task).join();
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error().kind(), JoinError::Kind::panicked);
        EXPECT_EQ(outcome.error().task_id(), id);
        EXPECT_EQ(outcome.error().message(), "task " + std::to_string(id) + GetParam().expected_tail);
    }
}

INSTANTIATE_TEST_SUITE_P(Bodies, TaskPanic,
                         testing::Values(PanicCase{"standard_exception", [] { throw std::runtime_error("boom"); },
                                                   " panicked with message \"boom\""},
                                         PanicCase{"text", [] { throw std::string("a \"b\"\\c\nd\te\x01"); },
                                                   " panicked with message \"a \\\"b\\\"\\\\c\\nd\\te\\u{1}\""},
                                         PanicCase{"c_text", [] { throw "échec"; }, " panicked with message \"échec\""},
                                         PanicCase{"not_utf8", [] { throw std::runtime_error("nom\xFF\xC3"); },
                                                   " panicked with message \"nom\xEF\xBF\xBD\xEF\xBF\xBD\""},
                                         PanicCase{"no_text", [] { throw 42; }, " panicked"}),
                         [](const testing::TestParamInfo<PanicCase>& sample) {
                             // The case name becomes the test's suffix, so a failure names the
                             // kind of thrown value.
                             return std::string(sample.param.name);
                         });

// Keeps every worker thread busy until released, so that the next task finds none free.
class SaturatedWorkers : public testing::Test {
protected:
    void SetUp() override {
        const std::size_t workers = worker_pool_capacity();
        // Counts one per worker plus one for the fixture itself. arrive_and_wait in SetUp supplies
        // the last count, so SetUp returns only when every worker is inside its task.
        all_busy_ = std::make_unique<Latch>(static_cast<std::ptrdiff_t>(workers) + 1);
        for (std::size_t index = 0; index < workers; ++index) {
            busy_.push_back(spawn([this] {
                all_busy_->count_down();
                release_.wait();
            }));
        }
        // Every worker now blocks on release_ until TearDown, so any task spawned in a test finds
        // no free worker.
        all_busy_->arrive_and_wait();
    }

    void TearDown() override {
        release_.count_down();
        for (auto& task : busy_) {
            EXPECT_TRUE(std::move(task).join().has_value());
        }
    }

    std::unique_ptr<Latch> all_busy_;
    Latch release_{1};
    std::vector<JoinHandle<void>> busy_;
};

TEST_F(SaturatedWorkers, AJoinerRunsATaskThatFoundNoFreeWorker) {
    // With every worker blocked, the task can only run when join runs it on the joining thread,
    // which this thread-id comparison proves.
    auto task = spawn([] { return std::this_thread::get_id(); });
    EXPECT_EQ(std::move(task).join(), std::this_thread::get_id());
}

TEST_F(SaturatedWorkers, ATaskCancelledBeforeItStartsNeverRuns) {
    bool ran = false;
    auto task = spawn([&] { ran = true; });
    const TaskId id = task.id();
    // The first cancel wins because the task has not started; the second finds it already finished
    // and returns false.
    EXPECT_TRUE(task.cancel());
    EXPECT_FALSE(task.cancel());
    EXPECT_TRUE(task.is_finished());

    auto outcome = std::move(task).join();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().kind(), JoinError::Kind::cancelled);
    EXPECT_EQ(outcome.error().message(), "task " + std::to_string(id) + " was cancelled");
    EXPECT_FALSE(ran);
}

TEST(BlockingPool, GrowsPastHungJobs) {
    Latch release(1);
    std::vector<JoinHandle<int>> hung;
    for (int index = 0; index < 3; ++index) {
        hung.push_back(spawn_blocking([&release, index] {
            release.wait();
            return index;
        }));
    }

    // Waits only on threads of the pool: a joiner never runs blocking work itself.
    auto next = spawn_blocking([] { return std::this_thread::get_id(); });
    // The three earlier jobs wait on a latch that is still closed, so this job completing proves
    // it ran on another thread of the pool. The inequality proves the joining thread did not run
    // it.
    auto ran_on = std::move(next).join();
    ASSERT_TRUE(ran_on.has_value());
    EXPECT_NE(*ran_on, std::this_thread::get_id());

    release.count_down();
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(std::move(hung[static_cast<std::size_t>(index)]).join(), index);
    }
}

TEST(Task, AWorkerTaskWaitsForItsBlockingWorkAndSeesItsFailure) {
    auto runner = spawn([] {
        auto work = spawn_blocking([]() -> int { throw std::runtime_error("disque plein"); });
        const TaskId work_id = work.id();
        auto outcome = std::move(work).join();
        // The blocking job's JoinError reaches the worker task as a value, so the worker task
        // itself succeeds and returns the message text.
        return outcome ? std::string("ok") : outcome.error().message() + " / " + std::to_string(work_id);
    });
    auto text = std::move(runner).join();
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find(" panicked with message \"disque plein\" / "), std::string::npos) << *text;
}

TEST(Task, ADroppedHandleLetsTheTaskRunOn) {
    // Shared with the task, so that a task that runs after the test gave up touches nothing freed.
    auto ran = std::make_shared<std::promise<void>>();
    auto done = ran->get_future();
    {
        // The handle is a temporary dropped at once; the future shows the body still ran.
        spawn([ran] { ran->set_value(); });
    }
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the task whose handle was dropped never ran";
}

TEST(Task, ReleasesWhatTheBodyCapturedWhenItEnds) {
    auto resource = std::make_shared<int>(5);
    std::weak_ptr<int> watch = resource;
    // The only owner is moved into the body, so once the task ends nothing keeps the int alive.
    auto task = spawn([owned = std::move(resource)] { return *owned; });
    EXPECT_EQ(std::move(task).join(), 5);
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace zv::runtime
