#include "host/child_process.hpp"
#include "host/http_client.hpp"

#include "host/glib_handles.hpp"
#include "host/testhost/test_host.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <future>
#include <optional>
#include <regex>
#include <thread>

namespace zv::host {
namespace {

using namespace std::chrono_literals;
using test::http_request;
using test::HttpResponse;

// The test host program, started for one test with its own data folder.
class TestHostProcess {
public:
    TestHostProcess() : process_(ZV_TESTHOST_PROGRAM, {{"XDG_CONFIG_HOME", folder_.path().string()}}) {
        first_line_ = process_.read_line(30s).value_or("");
        std::smatch parts;
        static const std::regex line("^ZORVELL_TESTHOST (http://127\\.0\\.0\\.1:([0-9]+)) ([0-9a-f]{64})$");
        if (std::regex_match(first_line_, parts, line)) {
            origin_ = parts[1];
            port_ = std::stoi(parts[2]);
            token_ = parts[3];
        }
    }

    const std::string& first_line() const { return first_line_; }
    const std::string& origin() const { return origin_; }
    const std::string& token() const { return token_; }
    int port() const { return port_; }
    test::ChildProcess& process() { return process_; }

    HttpResponse invoke(const std::string& body) const {
        return http_request(port_, "POST", "/__zv/invoke", {{"X-Zorvell-Token", token_}}, body);
    }
    HttpResponse post(const std::string& target, const std::string& body) const {
        return http_request(port_, "POST", target, {{"X-Zorvell-Token", token_}}, body);
    }
    HttpResponse get(const std::string& target) const {
        return http_request(port_, "GET", target + (target.find('?') == std::string::npos ? "?" : "&") + "token=" + token_);
    }

private:
    test::TempDir folder_;
    test::ChildProcess process_;
    std::string first_line_;
    std::string origin_;
    std::string token_;
    int port_ = 0;
};

TEST(TestHostProgram, AnnouncesItselfAndStopsOnSignal) {
    for (const int stop : {SIGTERM, SIGINT}) {
        TestHostProcess host;
        ASSERT_FALSE(host.token().empty()) << host.first_line();
        EXPECT_EQ(host.invoke(R"({"cmd":"ping"})").status, 200);
        host.process().signal(stop);
        EXPECT_EQ(host.process().wait_exit(30s), std::optional<int>(0));
    }
    TestHostProcess first;
    TestHostProcess second;
    EXPECT_NE(first.token(), second.token());
}

TEST(TestHostProgram, RefusesWrongTokens) {
    TestHostProcess host;
    const std::string& token = host.token();
    const std::string shorter = token.substr(1);
    std::string flipped = token;
    flipped.back() = flipped.back() == 'a' ? 'b' : 'a';
    struct Case {
        std::string method;
        std::string target;
        std::map<std::string, std::string> headers;
    };
    const std::vector<Case> cases{
        {"POST", "/__zv/invoke", {}},
        {"POST", "/__zv/invoke", {{"X-Zorvell-Token", flipped}}},
        {"POST", "/__zv/invoke", {{"X-Zorvell-Token", shorter}}},
        {"POST", "/__zv/invoke?token=" + token, {}},
        {"GET", "/__zv/events", {}},
        {"GET", "/__zv/events?token=" + flipped, {}},
        {"GET", "/__zv/test/dialogs?token=", {}},
        {"GET", "/__zv/test/state?token=" + shorter, {}},
        {"POST", "/__zv/test/dialog", {{"X-Zorvell-Token", flipped}}},
        {"POST", "/__zv/test/close", {}},
    };
    for (const auto& c : cases) {
        const auto response = http_request(host.port(), c.method, c.target, c.headers, R"({"cmd":"ping"})");
        EXPECT_EQ(response.status, 403) << c.method << " " << c.target;
    }
    EXPECT_EQ(host.get("/__zv/test/state").body, R"({"destroyed":false})");
}

TEST(TestHostProgram, InvokesCommands) {
    TestHostProcess host;
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"({"cmd":"ping","args":{}})", R"({"ok":true,"value":"pong"})"},
        {R"({"cmd":"ping"})", R"({"ok":true,"value":"pong"})"},
        {R"({"cmd":"Ping","args":{}})", R"({"ok":false,"error":"Command Ping not found"})"},
        {R"({"cmd":"host:window.set_title","args":{"title":"x"}})",
         R"({"ok":false,"error":"Command host:window.set_title not allowed"})"},
    };
    for (const auto& [body, expected] : cases) {
        auto response = host.invoke(body);
        EXPECT_EQ(response.status, 200) << body;
        EXPECT_EQ(response.body, expected) << body;
        EXPECT_EQ(response.headers["content-type"], "application/json") << body;
    }
    EXPECT_EQ(host.invoke("not json").status, 400);
    EXPECT_EQ(host.invoke(R"({"args":{}})").status, 400);
}

TEST(TestHostProgram, RefusesOversizedBodies) {
    TestHostProcess host;
    const std::string body(81U * 1024U * 1024U, ' ');
    EXPECT_EQ(host.invoke(body).status, 413);
    EXPECT_EQ(host.invoke(R"({"cmd":"ping"})").status, 200);
}

TEST(TestHostProgram, ServesThePageUnderItsPolicy) {
    TestHostProcess host;
    for (const std::string& target : std::vector<std::string>{"/", "/?token=" + host.token(), "/settings", "/modules/portfolio"}) {
        auto page = http_request(host.port(), "GET", target);
        EXPECT_EQ(page.status, 200) << target;
        EXPECT_EQ(page.headers["content-type"], "text/html; charset=utf-8") << target;
        EXPECT_NE(page.body.find("<div id=\"root\"></div>"), std::string::npos) << target;
        const std::string policy = page.headers["content-security-policy"];
        EXPECT_TRUE(policy.starts_with("default-src 'self'; img-src 'self' data: " + host.origin() + ";")) << policy;
        EXPECT_NE(policy.find("script-src 'self' 'sha256-"), std::string::npos) << policy;
    }
    auto logo = http_request(host.port(), "GET", "/brand/logo.png");
    EXPECT_EQ(logo.status, 200);
    EXPECT_EQ(logo.headers["content-type"], "image/png");
    EXPECT_EQ(logo.headers.count("content-security-policy"), 0U);
    EXPECT_EQ(logo.body.substr(1, 3), "PNG");
    EXPECT_EQ(http_request(host.port(), "POST", "/", {}, "").status, 405);
    EXPECT_EQ(host.get("/__zv/unknown").status, 404);
}

TEST(TestHostProgram, CloseRequestReachesAWatchingPageOverEvents) {
    TestHostProcess host;
    test::EventStream events(host.port(), "/__zv/events?token=" + host.token());
    ASSERT_EQ(events.status(), 200);
    EXPECT_EQ(host.invoke(R"({"cmd":"host:window.watch_close","args":{"watching":true}})").body,
              R"({"ok":true,"value":null})");
    EXPECT_EQ(host.post("/__zv/test/close", "").status, 204);
    EXPECT_EQ(events.next_data(10s), std::optional<std::string>(R"({"event":"zorvell://close-requested","payload":null})"));
    EXPECT_EQ(host.get("/__zv/test/state").body, R"({"destroyed":false})");
    host.invoke(R"({"cmd":"host:window.destroy"})");
    EXPECT_EQ(host.get("/__zv/test/state").body, R"({"destroyed":true})");
}

TEST(TestHostProgram, CloseWithoutWatcherDestroysTheWindow) {
    TestHostProcess host;
    EXPECT_EQ(host.post("/__zv/test/close", "").status, 204);
    EXPECT_EQ(host.get("/__zv/test/state").body, R"({"destroyed":true})");
}

TEST(TestHostProgram, OpenDialogsTakeTheQueuedAnswers) {
    TestHostProcess host;
    for (const auto* answer : {R"("/photos/mariage")", R"(["/a.jpg","/b.jpg"])", "null"}) {
        EXPECT_EQ(host.post("/__zv/test/dialog", answer).status, 204) << answer;
    }
    for (const auto* refused : {"42", R"(["/a",1])", "{}", "not json"}) {
        EXPECT_EQ(host.post("/__zv/test/dialog", refused).status, 400) << refused;
    }
    const std::vector<std::pair<std::string, std::string>> opens{
        {R"({"title":"Dossier source","directory":true})", R"("/photos/mariage")"},
        {R"({"multiple":true,"filters":[{"name":"Images","extensions":["jpg"]}]})", R"(["/a.jpg","/b.jpg"])"},
        {R"({})", "null"},
        {R"({"title":"Sans réponse prévue"})", "null"},
    };
    nlohmann::json expected_options = nlohmann::json::array();
    for (const auto& [options, value] : opens) {
        const auto reply = host.invoke(R"({"cmd":"host:dialog.open","args":)" + options + "}");
        EXPECT_EQ(reply.body, R"({"ok":true,"value":)" + value + "}") << options;
        expected_options.push_back(nlohmann::json::parse(options));
    }
    EXPECT_EQ(nlohmann::json::parse(host.get("/__zv/test/dialogs").body), expected_options);
}

// In-process: the host runs on a thread of its own, as the UI thread; the dispatcher answers from
// a worker thread after emitting events there.
class InProcessTestHost {
public:
    explicit InProcessTestHost(Application application) : context_(g_main_context_new()) {
        std::promise<std::expected<std::string, std::string>> started;
        auto origin = started.get_future();
        thread_ = std::thread([this, &started, application = std::move(application)]() mutable {
            g_main_context_push_thread_default(context_.get());
            auto configuration = std::make_shared<const Configuration>(build_embedded_configuration().value());
            auto host = TestHost::start(std::move(application), "jeton", configuration);
            if (!host) {
                started.set_value(std::unexpected(host.error()));
            } else {
                started.set_value((*host)->origin());
                while (!stop_) {
                    g_main_context_iteration(context_.get(), TRUE);
                }
                host->reset();
            }
            g_main_context_pop_thread_default(context_.get());
        });
        outcome_ = origin.get();
    }

    ~InProcessTestHost() {
        stop_ = true;
        g_main_context_wakeup(context_.get());
        thread_.join();
    }

    const std::expected<std::string, std::string>& outcome() const { return outcome_; }
    int port() const { return test::port_of(*outcome_); }

private:
    GMainContextPtr context_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::expected<std::string, std::string> outcome_;
};

TEST(TestHostInProcess, EventsFromAWorkerArriveInOrder) {
    std::vector<std::thread> workers;
    std::mutex workers_mutex;
    std::optional<AppHandle> handle;  // kept by setup, which runs before the first call
    const SetupHook keep_handle = [&](const AppHandle& app) -> std::expected<void, std::string> {
        handle = app;
        return {};
    };
    Application application{keep_handle, [&](json::CommandCall& call) {
                                if (call.name != "run_backup") {
                                    return false;
                                }
                                std::lock_guard lock(workers_mutex);
                                workers.emplace_back([responder = std::move(call.reply), app = *handle]() mutable {
                                    for (int done = 1; done <= 3; ++done) {
                                        app.emit("backup://progress", R"({"done":)" + std::to_string(done) + "}");
                                    }
                                    responder.resolve(R"({"copied":3})");
                                });
                                return true;
                            }};
    {
        InProcessTestHost host(std::move(application));
        ASSERT_TRUE(host.outcome().has_value()) << host.outcome().error();
        test::EventStream events(host.port(), "/__zv/events?token=jeton");
        ASSERT_EQ(events.status(), 200);
        const auto reply = http_request(host.port(), "POST", "/__zv/invoke", {{"X-Zorvell-Token", "jeton"}},
                                        R"({"cmd":"run_backup","args":{}})");
        EXPECT_EQ(reply.body, R"({"ok":true,"value":{"copied":3}})");
        for (int done = 1; done <= 3; ++done) {
            EXPECT_EQ(events.next_data(10s),
                      R"({"event":"backup://progress","payload":{"done":)" + std::to_string(done) + "}}");
        }
    }
    for (auto& worker : workers) {
        worker.join();
    }
}

TEST(TestHostInProcess, FailedSetupIsReported) {
    Application application{[](const AppHandle&) -> std::expected<void, std::string> {
                                return std::unexpected(std::string("Dossier de données introuvable : /nulle/part"));
                            },
                            ping_only_dispatcher};
    InProcessTestHost host(std::move(application));
    ASSERT_FALSE(host.outcome().has_value());
    EXPECT_EQ(host.outcome().error(),
              "Failed to setup app: error encountered during setup hook: Dossier de données introuvable : /nulle/part");
}

TEST(TestHostToken, ComparesWholeTexts) {
    EXPECT_TRUE(same_token("abc", "abc"));
    EXPECT_FALSE(same_token("abd", "abc"));
    EXPECT_FALSE(same_token("ab", "abc"));
    EXPECT_FALSE(same_token("", "abc"));
    const std::string token = random_token();
    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{64}")));
}

TEST(DesktopProgram, WithoutADisplayEndsWithTheStartFailure) {
    test::TempDir folder;
    test::ChildProcess program(ZV_DESKTOP_PROGRAM,
                               {{"XDG_CONFIG_HOME", folder.path().string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(program.wait_exit(60s), std::optional<int>(101));
    EXPECT_TRUE(program.error_output().starts_with("erreur au lancement de l'application")) << program.error_output();
}

}  // namespace
}  // namespace zv::host
