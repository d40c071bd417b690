/*
 * Tests how commands are run and answered. run_command turns an exception thrown by a command body
 * into an error reply that names the command. When the body threw while holding the catalogue
 * lock, the lock is left poisoned so later commands see it. ReplyChannel delivers exactly one
 * answer whether it is answered twice, dropped unanswered, moved or released. forward_page_events
 * passes the core's named events to a page callback with their payload text unchanged and leaves
 * out names that are not page events.
 */
#include "app_fixture.hpp"

#include "app/command_runner.hpp"
#include "app/page_events.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zv::app::test {
namespace {

// The body throws before taking any lock, so the runner must turn the exception into error text
// and leave shared state usable.
std::expected<std::int64_t, std::string> throws_outside_any_lock(std::int64_t) { throw std::runtime_error("kaput"); }

// The guard returned by lock() is still in scope when the exception leaves, so the failure happens
// with the catalogue held.
std::expected<void, std::string> throws_inside_catalogue_lock(const commands::AppState& state) {
    const auto held = state.catalogue->lock();
    throw std::runtime_error("disque disparu");
}

TEST(CommandRunner, ABodyThatThrowsIsAnsweredWithAnErrorAndTheProcessGoesOn) {
    Studio studio;
    const auto payload = json_payload(R"({"n":1})");
    const Invocation boom{"boom", payload, studio.context};
    // The argument list binds the integer field n to the body's parameter. The payload {"n":1}
    // satisfies it, so the error can only come from the throw.
    const auto outside = run_command<&throws_outside_any_lock, arg::integer<"n">>(boom);
    EXPECT_EQ(outside.error(), "La commande boom a échoué : kaput");
    // A later command still succeeds, which shows a throw outside any lock leaves nothing
    // poisoned.
    EXPECT_EQ(studio.call("get_studio_settings").has_value(), true);

    // Failing while holding the catalogue leaves it poisoned: what the body half wrote is not trusted.
    const Invocation inside{"inside", payload, studio.context};
    const auto failed_inside = run_command<&throws_inside_catalogue_lock, arg::state>(inside);
    EXPECT_EQ(failed_inside.error(), "La commande inside a échoué : disque disparu");
    // The later command gets the poisoned-lock error instead of reading the catalogue.
    EXPECT_EQ(studio.call("get_studio_settings").error(), "poisoned lock: another task failed inside");
}

TEST(ReplyChannelTest, AnswersExactlyOnceOnEveryPath) {
    {
        Answers answers;
        json::ReplyChannel reply("c", answers.delivery());
        reply.answer(std::string("1"));
        // The second answer is ignored: the count stays at one and the first value is the one
        // delivered.
        reply.answer(std::string("2"));
        EXPECT_EQ(answers.count(), 1u);
        EXPECT_EQ(answers.wait(), CommandReply(std::string("1")));
    }
    {
        Answers answers;
        { json::ReplyChannel forgotten("c", answers.delivery()); }
        ASSERT_EQ(answers.count(), 1u);
        EXPECT_EQ(answers.wait().error(), "La commande c s’est terminée sans réponse");
    }
    {
        Answers answers;
        json::ReplyChannel first("c", answers.delivery());
        // After the move only second delivers. The moved-from first must send nothing when
        // destroyed, or the count would be two.
        json::ReplyChannel second = std::move(first);
        second.answer(std::string("null"));
        EXPECT_EQ(answers.count(), 1u);
    }
    {
        Answers answers;
        {
            json::ReplyChannel declined("c", answers.delivery());
            // release() gives up the duty to answer, so destruction sends nothing, not even the
            // unanswered error.
            declined.release();
        }
        EXPECT_EQ(answers.count(), 0u);
    }
}

TEST(PageEvents, TheCoresEventsReachThePageUnchanged) {
    runtime::EventBus bus;
    std::vector<std::pair<std::string, std::string>> delivered;
    const auto ids = forward_page_events(
        bus, [&](std::string_view name, std::string_view payload) { delivered.emplace_back(name, payload); });
    ASSERT_TRUE(bus.emit_json_text("backup://progress", R"({"done":1,"total":2,"currentName":"a.jpg"})"));
    ASSERT_TRUE(bus.emit_json_text("operation://finished", R"({"id":"o"})"));
    ASSERT_TRUE(bus.emit_json_text("app-update-progress", R"({"downloaded":10,"total":null})"));
    // The emit succeeds, but the name is not a page event, so it is absent from the expected list.
    ASSERT_TRUE(bus.emit_json_text("internal://event", R"({})"));
    const std::vector<std::pair<std::string, std::string>> expected{
        {"backup://progress", R"({"done":1,"total":2,"currentName":"a.jpg"})"},
        {"operation://finished", R"({"id":"o"})"},
        {"app-update-progress", R"({"downloaded":10,"total":null})"},
    };
    EXPECT_EQ(delivered, expected);
    // One subscription id comes back for each entry in kPageEventNames.
    EXPECT_EQ(ids.size(), kPageEventNames.size());
}

}  // namespace
}  // namespace zv::app::test
