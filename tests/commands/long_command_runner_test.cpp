/*
 * Exercises run_long_command: exact name lookup, the project needed by the catalogue scan, a
 * command without a body, the context handed to a body, and failures inside the blocking pool.
 * Each test swaps in a body with test::ScopedBody; count_runs_of keeps such bodies alive in
 * bodies_ until the fixture ends. The run helper looks the command up by name, parses the JSON
 * arguments, and always uses operation id "op-1", with project "p1" unless given.
 */
#include "operation_fixture.hpp"

#include "commands/long_command_runner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace zv::commands {
namespace {

using json::Value;
using ::testing::MatchesRegex;

using WorkOutcome = std::expected<Value, std::string>;

class LongCommandRunner : public ::testing::Test {
protected:
    db::OperationOutcome run(std::string_view command, std::string_view arguments,
                             std::optional<std::string> project = "p1") {
        // test::find_long_command gives the lookup result for the name; a name it does not match
        // passes on whatever that result is.
        return run_long_command(app_.context(), "op-1", std::move(project), test::find_long_command(command),
                                Value::parse(arguments));
    }

    // Installs, for `command`, a body that counts its runs and gives {"ran": true}.
    void count_runs_of(std::string_view command) {
        // The body bumps runs_ before entering the pool, so runs_ counts calls that reached the
        // body, including any whose work later fails.
        bodies_.emplace_back(std::make_unique<test::ScopedBody>(command, [this](LongCommandCall& call) {
            ++runs_;
            return call.in_blocking_pool([]() -> WorkOutcome { return Value{{"ran", true}}; });
        }));
    }

    test::Application app_;
    std::atomic<int> runs_{0};
    std::vector<std::unique_ptr<test::ScopedBody>> bodies_;
};

TEST_F(LongCommandRunner, NamesAreMatchedExactly) {
    // A trailing space, another case, an unknown name and an empty name are all refused with the
    // same text.
    for (const char* command : {"run_backup ", "Run_backup", "ping", ""}) {
        EXPECT_EQ(run(command, "{}").error(), "Commande longue non autorisée") << command;
    }
    // A null command is refused with the same text as an unknown name.
    EXPECT_EQ(run_long_command(app_.context(), "op-1", "p1", nullptr, Value::object()).error(),
              "Commande longue non autorisée");
}

TEST_F(LongCommandRunner, TheCatalogueScanNeedsAProjectBeforeAnything) {
    count_runs_of("scan_media_folder");
    // Without a project the scan is refused before its body runs, whether or not a folder is
    // given; the later check that runs_ is 1 proves neither refused call reached it.
    EXPECT_EQ(run("scan_media_folder", "{}", std::nullopt).error(), "Projet requis pour le catalogue");
    EXPECT_EQ(run("scan_media_folder", R"({"folder":"/f"})", std::nullopt).error(), "Projet requis pour le catalogue");
    EXPECT_EQ(run("scan_media_folder", R"({"folder":"/f"})"), (Value{{"ran", true}}));
    EXPECT_EQ(runs_.load(), 1);
}

TEST_F(LongCommandRunner, ACommandWithoutBodyEndsWithItsUnavailableText) {
    const test::ScopedBody no_body("plan_album", test::LongCommandBody{});
    // An empty body makes the command unavailable, and the text names it.
    EXPECT_EQ(run("plan_album", R"({"folder":"/f"})").error(), "Commande longue non disponible : plan_album");
}

TEST_F(LongCommandRunner, TheBodyReceivesItsContextAndItsResultIsTheOutcomeUnchanged) {
    const test::ScopedBody body("find_duplicates", [](LongCommandCall& call, const Value& arguments) {
        const auto& context = call.context();
        return call.in_blocking_pool([&]() -> WorkOutcome {
            return Value::array({Value{{"operation", context.operation_id},
                                       {"project", context.project_id.value_or("none")},
                                       {"command", context.command},
                                       {"folder", arguments.at("folder")}}});
        });
    });
    // The projectId in the arguments is ignored: the body sees the run's project, p1.
    EXPECT_EQ(run("find_duplicates", R"({"folder":"/f","projectId":"p2"})"),
              Value::parse(R"([{"command":"find_duplicates","folder":"/f","operation":"op-1","project":"p1"}])"))
        << "the project comes from the operation, never from the arguments";
}

TEST_F(LongCommandRunner, BlockingWorkThatFailsGivesTheRuntimeTextWithoutPrefix) {
    const test::ScopedBody body("find_hero_shots", [](LongCommandCall& call) {
        return call.in_blocking_pool([]() -> WorkOutcome { throw std::runtime_error("décodage"); });
    });
    // An exception thrown in the pool becomes "task N panicked with message ..." with its text as
    // is and no extra prefix.
    EXPECT_THAT(run("find_hero_shots", R"({"folder":"/f"})").error(),
                MatchesRegex(R"(task [0-9]+ panicked with message "décodage")"));

    const test::ScopedBody twice("score_portfolio", [](LongCommandCall& call) {
        // The first result is discarded; only the second entry into the pool matters.
        static_cast<void>(call.in_blocking_pool([]() -> WorkOutcome { return Value(); }));
        return call.in_blocking_pool([]() -> WorkOutcome { return Value(); });
    });
    // A second blocking task in one command escapes run_long_command as std::logic_error instead
    // of becoming an error result.
    EXPECT_THROW(run("score_portfolio", R"({"folder":"/f"})"), std::logic_error)
        << "a command's work is one blocking task; a second one is a fault of the command";
}

}  // namespace
}  // namespace zv::commands
