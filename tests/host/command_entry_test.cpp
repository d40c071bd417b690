/*
 * Tests CommandEntry, which routes named calls to a dispatcher or to host services, along with the
 * bridge protocol's JSON helpers. The fixture makes the test thread the UI thread: UiQueue posts
 * to a private GMainContext that the tests pump by hand. Calls made before open() are held in
 * order. Each call is answered exactly once, even when the handler answers twice, drops its
 * Responder or throws. Replies and events produced on worker threads arrive on the pumping thread.
 * Host services are checked against the permissions of the calling window.
 */
#include "host/command_entry.hpp"

#include "host/bridge_protocol.hpp"
#include "host/glib_handles.hpp"
#include "host/ui_queue.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace zv::host {
namespace {

// Records each envelope together with the thread that delivered it, so tests can check both the
// content and that delivery happened on the pumping thread.
struct RecordingSink final : EventSink {
    std::vector<std::string> envelopes;
    std::vector<std::thread::id> threads;
    void deliver(const std::string& envelope_json) override {
        envelopes.push_back(envelope_json);
        threads.push_back(std::this_thread::get_id());
    }
};

// calls counts how many times the reply callback ran, so a second answer would show up as 2 and
// not just overwrite reply.
struct Answer {
    std::optional<Reply> reply;
    std::thread::id thread;
    int calls = 0;
};

// A UI thread of its own: the test thread, pumping a private main context.
class CommandEntryTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, and context_ is declared before ui_, so
    // context_.get() is valid when UiQueue is built.
    CommandEntryTest()
        : context_(g_main_context_new()),
          ui_(std::make_shared<UiQueue>(context_.get())),
          sink_(std::make_shared<RecordingSink>()) {
        auto configuration = build_embedded_configuration();
        configuration_ = std::make_shared<const Configuration>(std::move(configuration.value()));
        app_ = std::make_unique<AppHandle>(configuration_, ui_, sink_);
    }

    // make_entry does not call open(), so calls made right after it are held;
    // CallsBeforeSetupWaitAndKeepTheirOrder relies on this.
    void make_entry(Dispatcher dispatcher, HostCommandTable host_commands = {}) {
        entry_ = std::make_unique<CommandEntry>(ui_, *app_, std::move(dispatcher), std::move(host_commands));
    }

    // Returns at once. The callback fills the Answer only when the reply is delivered through the
    // context, so callers must pump before checking it. The default origin is the one the
    // permission test names main_page.
    std::shared_ptr<Answer> call(std::string name, nlohmann::json args = nlohmann::json::object(),
                                 const CallOrigin& origin = {"main", true}) {
        auto answer = std::make_shared<Answer>();
        entry_->invoke(
            std::move(name), Payload(std::move(args)),
            [answer](Reply reply) {
                answer->reply = std::move(reply);
                answer->thread = std::this_thread::get_id();
                ++answer->calls;
            },
            origin);
        return answer;
    }

    // Meant for work posted from other threads. It never blocks on the context, sleeps 1 ms
    // between passes and gives up after 10 s, so a lost reply fails the following assertion
    // instead of hanging the test.
    void pump_until(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < until) {
            g_main_context_iteration(context_.get(), FALSE);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // With FALSE, g_main_context_iteration does not block and returns TRUE only when it dispatched
    // something. This drains what is already posted and nothing that other threads post later.
    void pump() {
        while (g_main_context_iteration(context_.get(), FALSE) == TRUE) {
        }
    }

    GMainContextPtr context_;
    std::shared_ptr<UiQueue> ui_;
    std::shared_ptr<RecordingSink> sink_;
    std::shared_ptr<const Configuration> configuration_;
    std::unique_ptr<AppHandle> app_;
    std::unique_ptr<CommandEntry> entry_;
};

// Names match exactly. "Ping" and "ping " are not found, and the error quotes the name as given,
// which is where the two spaces in "ping  not found" come from.
TEST_F(CommandEntryTest, MinimalDispatcherAnswersPingAndDeclinesTheRest) {
    make_entry(ping_only_dispatcher);
    entry_->open();
    const std::vector<std::pair<std::string, Reply>> cases{
        {"ping", Reply(R"("pong")")},
        {"Ping", std::unexpected(std::string("Command Ping not found"))},
        {"ping ", std::unexpected(std::string("Command ping  not found"))},
        {"list_projects", std::unexpected(std::string("Command list_projects not found"))},
    };
    for (const auto& [name, expected] : cases) {
        auto answer = call(name);
        pump();
        ASSERT_TRUE(answer->reply.has_value()) << name;
        EXPECT_EQ(*answer->reply, expected) << name;
        EXPECT_EQ(answer->calls, 1) << name;
    }
}

// Before open(), pumping dispatches nothing and no reply arrives. After open(), the held calls run
// in the order they were made, giving "a:1" then "b:2".
TEST_F(CommandEntryTest, CallsBeforeSetupWaitAndKeepTheirOrder) {
    std::vector<std::string> seen;
    make_entry([&](json::CommandCall& c) {
        seen.push_back(c.name + ":" + c.payload.json_value()->value("n", std::string()));
        c.reply.resolve("null");
        return true;
    });
    auto first = call("a", {{"n", "1"}});
    auto second = call("b", {{"n", "2"}});
    pump();
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(first->reply.has_value());
    entry_->open();
    pump();
    EXPECT_EQ(seen, (std::vector<std::string>{"a:1", "b:2"}));
    EXPECT_TRUE(first->reply.has_value() && second->reply.has_value());
}

// The Responder and a copy of the AppHandle move to a worker thread that emits an event and then
// resolves. The reply callback and the sink must both run on the test thread, which shows that
// both cross back through the UI queue. The payload text appears unchanged under "payload".
TEST_F(CommandEntryTest, AnswersFromAWorkerReachTheUiThread) {
    std::thread worker;
    make_entry([&](json::CommandCall& c) {
        worker = std::thread([responder = std::move(c.reply), app = *app_]() mutable {
            app.emit("backup://progress", R"({"done":1,"total":2,"currentName":"a"})");
            responder.resolve(R"({"ok":1})");
        });
        return true;
    });
    entry_->open();
    auto answer = call("run");
    worker.join();
    pump_until([&] { return answer->reply.has_value(); });
    ASSERT_TRUE(answer->reply.has_value());
    EXPECT_EQ(**answer->reply, R"({"ok":1})");
    EXPECT_EQ(answer->thread, std::this_thread::get_id());
    ASSERT_EQ(sink_->envelopes.size(), 1U);
    EXPECT_EQ(sink_->envelopes[0], R"({"event":"backup://progress","payload":{"done":1,"total":2,"currentName":"a"}})");
    EXPECT_EQ(sink_->threads[0], std::this_thread::get_id());
}

// Four threads each emit 200 events at the same time. next holds, for each thread, the i expected
// next, so each thread's events must arrive as 0, 1, 2 and so on with no gap. Events from
// different threads may interleave in any way.
TEST_F(CommandEntryTest, EventsFromManyThreadsKeepEachThreadsOrder) {
    make_entry(ping_only_dispatcher);
    constexpr int per_thread = 200;
    std::vector<std::thread> emitters;
    for (int t = 0; t < 4; ++t) {
        emitters.emplace_back([this, t] {
            for (int i = 0; i < per_thread; ++i) {
                app_->emit_value("sort://progress", {{"thread", t}, {"i", i}});
            }
        });
    }
    for (auto& emitter : emitters) {
        emitter.join();
    }
    pump_until([&] { return sink_->envelopes.size() == 4 * per_thread; });
    ASSERT_EQ(sink_->envelopes.size(), 4U * per_thread);
    std::vector<int> next(4, 0);
    for (const auto& envelope : sink_->envelopes) {
        const auto payload = nlohmann::json::parse(envelope)["payload"];
        const int thread = payload["thread"];
        EXPECT_EQ(payload["i"].get<int>(), next[static_cast<std::size_t>(thread)]++);
    }
}

// For "twice", only the first resolve ("1") reaches the callback. For "dropped", destroying the
// Responder unanswered produces an error reply. For "throws", the exception message becomes the
// error. The callback runs once in each case.
TEST_F(CommandEntryTest, EveryCallIsAnsweredExactlyOnce) {
    make_entry([](json::CommandCall& c) {
        if (c.name == "twice") {
            c.reply.resolve("1");
            c.reply.resolve("2");
            c.reply.reject("3");
        } else if (c.name == "dropped") {
            Responder lost = std::move(c.reply);  // goes out of scope unanswered
        } else if (c.name == "throws") {
            throw std::runtime_error("Base indisponible");
        }
        return true;
    });
    entry_->open();
    auto twice = call("twice");
    auto dropped = call("dropped");
    auto throws = call("throws");
    pump();
    EXPECT_EQ(twice->calls, 1);
    EXPECT_EQ(*twice->reply, Reply("1"));
    EXPECT_EQ(dropped->calls, 1);
    EXPECT_EQ(dropped->reply->error(), "La commande dropped s’est terminée sans réponse");
    EXPECT_EQ(throws->calls, 1);
    EXPECT_EQ(throws->reply->error(), "Base indisponible");
}

// Services are registered without a prefix and called as "host:<name>". window.set_title is
// registered but not granted to main, so it is not allowed. dialog.confirm is granted (see
// PermissionsOfTheWindow) but not registered, so it is not found. Any other window or origin is
// refused, plain ping included.
TEST_F(CommandEntryTest, HostServicesFollowThePermissions) {
    HostCommandTable services;
    services.commands.emplace_back("dialog.open", [](const nlohmann::json& args, Responder responder) {
        responder.resolve(nlohmann::json(args.value("title", "")).dump());
    });
    services.commands.emplace_back("window.set_title",
                                   [](const nlohmann::json&, Responder responder) { responder.resolve("null"); });
    make_entry(ping_only_dispatcher, std::move(services));
    // Host services answer even before setup: they need none of the core.
    struct Case {
        std::string name;
        CallOrigin origin;
        Reply expected;
    };
    const CallOrigin main_page{"main", true};
    const CallOrigin other_window{"other", true};
    const CallOrigin foreign_page{"main", false};
    const std::vector<Case> cases{
        {"host:dialog.open", main_page, Reply(R"("Choisir")")},
        {"host:window.set_title", main_page, std::unexpected(std::string("Command host:window.set_title not allowed"))},
        {"host:dialog.confirm", main_page, std::unexpected(std::string("Command host:dialog.confirm not found"))},
        {"host:dialog.open", other_window, std::unexpected(std::string("Command host:dialog.open not allowed"))},
        {"host:dialog.open", foreign_page, std::unexpected(std::string("Command host:dialog.open not allowed"))},
        {"ping", foreign_page, std::unexpected(std::string("Command ping not allowed"))},
    };
    for (const auto& c : cases) {
        auto answer = call(c.name, {{"title", "Choisir"}}, c.origin);
        pump();
        ASSERT_TRUE(answer->reply.has_value()) << c.name;
        EXPECT_EQ(*answer->reply, c.expected) << c.name << " from " << c.origin.window_label;
    }
}

// The cases share one flag and run in order, so watching_after shows that every refusal leaves the
// previous value in place. After true, a missing key, 0 and an array all keep true. false clears
// the flag, and the string "true" keeps it false.
TEST_F(CommandEntryTest, WatchCloseTakesOnlyABooleanWatching) {
    bool watching = false;
    HostCommandTable services;
    services.commands.emplace_back("window.watch_close", watch_close_command(watching));
    make_entry(ping_only_dispatcher, std::move(services));
    const Reply refused =
        std::unexpected(std::string("invalid args `watching` for command host:window.watch_close: a boolean expected"));
    struct Case {
        nlohmann::json args;
        Reply expected;
        bool watching_after;
    };
    const std::vector<Case> cases{
        {{{"watching", true}}, Reply("null"), true},
        {nlohmann::json::object(), refused, true},
        {{{"watching", 0}}, refused, true},
        {nlohmann::json::array({false}), refused, true},
        {{{"watching", false}}, Reply("null"), false},
        {{{"watching", "true"}}, refused, false},
    };
    for (const auto& c : cases) {
        auto answer = call("host:window.watch_close", c.args);
        pump();
        ASSERT_TRUE(answer->reply.has_value()) << c.args.dump();
        EXPECT_EQ(*answer->reply, c.expected) << c.args.dump();
        EXPECT_EQ(watching, c.watching_after) << c.args.dump();
    }
}

// An invocation needs an object with a string "cmd", and a missing "args" becomes an empty object.
// A reply's value is embedded raw, and its error becomes a JSON string with non-ASCII text kept
// unescaped.
TEST(BridgeProtocol, InvocationsAndEnvelopes) {
    const auto full = parse_invocation(R"({"cmd":"get_project","args":{"id":"p1"}})");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->name, "get_project");
    EXPECT_EQ(full->args, nlohmann::json({{"id", "p1"}}));
    const auto bare = parse_invocation(R"({"cmd":"ping"})");
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->args, nlohmann::json::object());
    for (const auto* bad : {"", "[]", R"({"args":{}})", R"({"cmd":5})", "{"}) {
        EXPECT_FALSE(parse_invocation(bad).has_value()) << bad;
    }
    EXPECT_EQ(reply_envelope(Reply("[1,2]")), R"({"ok":true,"value":[1,2]})");
    EXPECT_EQ(reply_envelope(std::unexpected(std::string("Échec « x »"))), R"({"ok":false,"error":"Échec « x »"})");
    EXPECT_EQ(event_envelope("app-update-progress", R"({"downloaded":1,"total":null})"),
              R"({"event":"app-update-progress","payload":{"downloaded":1,"total":null}})");
}

}  // namespace
}  // namespace zv::host
