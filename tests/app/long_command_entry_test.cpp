/*
 * Checks how run_long turns a JSON argument object into the typed parameters of a long command's
 * body. Each long_arg reader takes one key, in the order the readers are listed, and the body runs
 * only once every reader has succeeded. A recording body stores what it was given in the shared
 * `received` and counts its runs in `body_runs`, which the fixture resets before each test.
 * Failures are compared by their whole message, which names the first unreadable key. The last
 * test walks the command table and holds every managed long command to the same
 * first-argument-first rule.
 */
#include "app/command_runner.hpp"
#include "app/command_table.hpp"
#include "json/value.hpp"
#include "runtime/event_bus.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zv::app::test {
namespace {

using json::Value;

// What the recording bodies below were given.
struct Received {
    std::string folder;
    // Stays empty when photoRequirements is absent or null, as the second test checks.
    std::optional<records::PhotoRequirements> requirements;
    std::vector<records::AlbumChapter> chapters;
    bool vertical = false;
};
// These are globals because the body is a plain function given as a template argument and cannot
// reach a test object; the fixture constructor resets both for each test.
Received received;
int body_runs = 0;

// The parameters after the call match the reader order in kRecorded. The body records them and
// returns a value, so the outcome counts as a success.
db::OperationOutcome record_arguments(commands::LongCommandCall& /*call*/, std::string folder,
                                      std::optional<records::PhotoRequirements> requirements,
                                      std::vector<records::AlbumChapter> chapters, bool vertical) {
    ++body_runs;
    received = Received{std::move(folder), requirements, std::move(chapters), vertical};
    return Value{{"ran", true}};
}

// Readers apply left to right. Each reader's key names its parameter in error messages, for
// example `Paramètre folder invalide : ...`.
constexpr auto kRecorded =
    &run_long<&record_arguments, long_arg::text<"folder">, long_arg::photo_requirements<"photoRequirements">,
              long_arg::album_chapters<"chapters">, long_arg::flag<"vertical">>;

class LongCommandEntry : public ::testing::Test {
protected:
    LongCommandEntry() {
        body_runs = 0;
        received = {};
    }

    db::OperationOutcome run(db::OperationOutcome (*entry)(commands::LongCommandCall&, const Value&),
                             std::string_view arguments) {
        // The command name given here is the one reported when a body is unavailable, as the
        // kUnavailable test shows.
        const commands::LongCommandContext context{"check_delivery", app_, "op-1", "p1"};
        commands::LongCommandCall call(context);
        return entry(call, Value::parse(arguments));
    }

    // A command of the table, run without a catalogue: only its reading of the arguments is looked at.
    db::OperationOutcome run_table_entry(std::string_view command, std::string_view arguments) {
        return commands::run_long_command(app_, "op-1", "p1", find_long_command(command), Value::parse(arguments));
    }

    runtime::EventBus events_;
    // Built from events_, so events_ must stay declared above it for member order to construct it
    // first.
    commands::AppContext app_{commands::AppState{}, events_};
};

TEST_F(LongCommandEntry, TheBodyGetsEveryArgumentTypedInItsOrder) {
    // No reader takes the trailing "x" key, and the call still succeeds. The chapters arrive both
    // as a [name, files] pair and as a {name, files} object.
    const auto outcome = run(
        kRecorded, R"({"folder":"/in","photoRequirements":{"minLongEdge":2000,"minShortEdge":1200},)"
                   R"("chapters":[["Soirée",["/in/a.jpg"]],{"name":"Église","files":[]}],"vertical":true,"x":[1]})");
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(received.folder, "/in");
    ASSERT_TRUE(received.requirements);
    EXPECT_EQ(received.requirements->min_long_edge, 2000u);
    EXPECT_EQ(received.chapters, (std::vector<records::AlbumChapter>{{"Soirée", {"/in/a.jpg"}}, {"Église", {}}}));
    EXPECT_TRUE(received.vertical);
}

TEST_F(LongCommandEntry, AbsentOrNullPhotoRequirementsMeanNone) {
    // The empty text leaves the key out entirely and the other sends an explicit null. Both must
    // reach the body as no requirements.
    for (const char* requirements : {"", R"("photoRequirements":null,)"}) {
        const std::string arguments =
            std::string(R"({"folder":"/in",)") + requirements + R"("chapters":[],"vertical":false})";
        ASSERT_TRUE(run(kRecorded, arguments)) << arguments;
        EXPECT_FALSE(received.requirements) << arguments;
    }
}

TEST_F(LongCommandEntry, TheFirstUnreadableArgumentIsTheOutcomeAndTheBodyNeverRuns) {
    // Several cases hold more than one bad key. In {"folder":12,"chapters":5} only folder is
    // reported, because reading stops at the first failure.
    const struct {
        const char* arguments;
        const char* error;
    } cases[] = {
        {"{}", "Paramètre folder invalide : invalid type: null, expected a string"},
        {R"({"folder":12,"chapters":5})", "Paramètre folder invalide : invalid type: integer `12`, expected a string"},
        {R"({"folder":"/in","photoRequirements":"HD","chapters":5})",
         "Paramètre photoRequirements invalide : invalid type: string \"HD\", expected struct PhotoRequirements"},
        {R"({"folder":"/in","photoRequirements":{},"chapters":[]})",
         "Paramètre photoRequirements invalide : missing field `minLongEdge`"},
        {R"({"folder":"/in","chapters":5,"vertical":1})",
         "Paramètre chapters invalide : invalid type: integer `5`, expected a sequence"},
        {R"({"folder":"/in","chapters":[],"vertical":"true"})",
         "Paramètre vertical invalide : invalid type: string \"true\", expected a boolean"},
    };
    for (const auto& c : cases) {
        const auto outcome = run(kRecorded, c.arguments);
        ASSERT_FALSE(outcome) << c.arguments;
        EXPECT_EQ(outcome.error(), c.error) << c.arguments;
    }
    // Checked after all the cases, so a body run in any single case fails the test.
    EXPECT_EQ(body_runs, 0);
}

TEST_F(LongCommandEntry, ACommandWithoutItsBodyReadsItsArgumentsThenSaysSo) {
    // With kUnavailable as the body, the arguments are still read first. Bad arguments therefore
    // win over the unavailable message, as the second check shows.
    constexpr auto without_body = &run_long<kUnavailable, long_arg::text<"folder">>;
    EXPECT_EQ(run(without_body, R"({"folder":"/f"})").error(), "Commande longue non disponible : check_delivery");
    EXPECT_EQ(run(without_body, "{}").error(), "Paramètre folder invalide : invalid type: null, expected a string");
}

// Every long command reads its arguments before anything else, in the table's declared order, so
// that a malformed request always reports its first fault.
TEST_F(LongCommandEntry, EveryLongCommandOfTheTableReadsItsFirstArgumentFirst) {
    TypeScriptTypes types;
    for (const CommandEntry& entry : command_table()) {
        // Only managed entries are long commands. Sending {} leaves every key null, so the first
        // argument in the entry's shape must be the one reported.
        if (entry.kind != CommandKind::managed) continue;
        const CommandShape shape = entry.shape(entry.name, types);
        ASSERT_FALSE(shape.arguments.empty()) << entry.name;
        const auto outcome = run_table_entry(entry.name, "{}");
        ASSERT_FALSE(outcome) << entry.name;
        EXPECT_TRUE(outcome.error().starts_with("Paramètre " + shape.arguments.front().key + " invalide : "))
            << entry.name << ": " << outcome.error();
    }
    // In the first export_album case chapters is 5 as well, yet sourceFolder comes earlier and is
    // reported. In the second case dest is absent, but chapters is reported, so chapters is read
    // before dest.
    const struct {
        const char* command;
        const char* arguments;
        const char* error;
    } cases[] = {
        {"export_album", R"({"chapters":5,"dest":"/out"})",
         "Paramètre sourceFolder invalide : invalid type: null, expected a string"},
        {"export_album", R"({"sourceFolder":"/in","chapters":5})",
         "Paramètre chapters invalide : invalid type: integer `5`, expected a sequence"},
        {"export_before_after", R"({"before":"b","after":"a","dest":"d","layout":"square","vertical":1})",
         "Paramètre vertical invalide : invalid type: integer `1`, expected a boolean"},
        {"run_backup", R"({"source":"/card","destinations":"/disk"})",
         "Paramètre destinations invalide : invalid type: string \"/disk\", expected a sequence"},
        {"analyze_brand", R"({"folder":"/f"})",
         "Paramètre profile invalide : invalid type: null, expected struct BrandProfile"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run_table_entry(c.command, c.arguments).error(), c.error) << c.command;
    }
}

}  // namespace
}  // namespace zv::app::test
