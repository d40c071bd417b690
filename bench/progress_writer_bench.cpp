// The cost of one progress emission on the thread that emits it (a long command's worker), through
// the event bus and the operation's progress writer: when the 250 ms spacing drops the payload
// (nearly every emission of a fast tool), when the catalogue is busy, and when the payload is stored.

#include "commands/app_state.hpp"
#include "commands/progress_writer.hpp"
#include "db/connection.hpp"
#include "db/migrations.hpp"
#include "db/operations.hpp"
#include "records/progress.hpp"
#include "runtime/clock.hpp"
#include "runtime/event_bus.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace zv;

const std::string kPayload = R"({"done":41,"total":1200,"currentName":"IMG_0042.CR3"})";

// A migrated catalogue in a temporary folder with one running operation, and its progress listeners.
class RunningOperation {
public:
    static std::optional<RunningOperation> make(std::string& error) {
        std::string pattern = (std::filesystem::temp_directory_path() / "zv-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            error = "mkdtemp failed";
            return std::nullopt;
        }
        RunningOperation made(pattern);
        if (!made.open(error)) return std::nullopt;
        return made;
    }

    RunningOperation(RunningOperation&& other) noexcept
        : folder_(std::exchange(other.folder_, {})),
          state_(std::move(other.state_)),
          events_(std::move(other.events_)),
          operation_id_(std::move(other.operation_id_)),
          listeners_(std::move(other.listeners_)) {}
    RunningOperation& operator=(RunningOperation&&) = delete;

    ~RunningOperation() {
        if (events_) commands::remove_progress_listeners(*events_, listeners_);
        state_.catalogue.reset();
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

    runtime::EventBus& events() { return *events_; }
    commands::CatalogueLock& catalogue() { return *state_.catalogue; }

private:
    explicit RunningOperation(std::filesystem::path folder)
        : folder_(std::move(folder)), events_(std::make_unique<runtime::EventBus>()) {}

    bool open(std::string& error) {
        const auto file = folder_ / "zorvell.db";
        sqlite3* handle = nullptr;
        const int opened = sqlite3_open_v2(file.c_str(), &handle,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        db::Connection connection(handle);
        if (opened != SQLITE_OK) {
            error = "cannot open the catalogue";
            return false;
        }
        if (auto migrated = db::migrate_catalogue(*connection, file); !migrated) {
            error = migrated.error();
            return false;
        }
        auto created =
            db::create_managed_operation(*connection, "bench", "run_backup", json::Value::object(), std::nullopt);
        if (!created || !db::mark_operation_running(*connection, created->operation.id)) {
            error = created ? "cannot start the operation" : created.error();
            return false;
        }
        operation_id_ = created->operation.id;
        state_ = commands::make_app_state(std::move(connection));
        listeners_ = commands::register_progress_listeners(*events_, state_.catalogue, operation_id_);
        return true;
    }

    std::filesystem::path folder_;
    commands::AppState state_;
    std::unique_ptr<runtime::EventBus> events_;
    std::string operation_id_;
    std::vector<runtime::ListenerId> listeners_;
};

void emit(RunningOperation& operation) {
    static_cast<void>(operation.events().emit_json_text(records::kBackupProgressEvent, kPayload));
}

// A running operation for one benchmark; the benchmark is skipped with the reason when none can be made.
std::optional<RunningOperation> running_operation(benchmark::State& state) {
    std::string error;
    auto operation = RunningOperation::make(error);
    if (!operation) state.SkipWithError(error.c_str());
    return operation;
}

// Emits once per iteration, the clock moved on by the full spacing before each emission.
void emit_after_each_spacing(benchmark::State& state, RunningOperation& operation) {
    runtime::ManualClock clock;
    const runtime::ScopedClockOverride use_clock(clock);
    for (auto _ : state) {
        clock.advance(250ms);
        emit(operation);
    }
}

// The common case: the last write was less than 250 ms ago, so the payload is dropped.
void bm_emission_within_the_spacing(benchmark::State& state) {
    auto operation = running_operation(state);
    if (!operation) return;
    emit(*operation);
    for (auto _ : state) emit(*operation);
}
BENCHMARK(bm_emission_within_the_spacing);

// The spacing has passed but another thread holds the catalogue: dropped without waiting.
void bm_emission_while_the_catalogue_is_busy(benchmark::State& state) {
    auto operation = running_operation(state);
    if (!operation) return;
    std::latch holding(1);
    std::latch done(1);
    std::thread holder([&] {
        auto held = operation->catalogue().lock_ignoring_poison();
        holding.count_down();
        done.wait();
    });
    holding.wait();
    emit_after_each_spacing(state, *operation);
    done.count_down();
    holder.join();
}
BENCHMARK(bm_emission_while_the_catalogue_is_busy);

// Every emission stored: the full spacing has passed before each one.
void bm_emission_stored(benchmark::State& state) {
    auto operation = running_operation(state);
    if (!operation) return;
    emit_after_each_spacing(state, *operation);
}
BENCHMARK(bm_emission_stored);

}  // namespace

BENCHMARK_MAIN();
