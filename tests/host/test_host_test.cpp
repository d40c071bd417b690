/*
 * Checks the test host program and nearby pieces from outside and from inside. TestHostProcess
 * launches the program as a child with a temporary config folder, reads its announcement line for
 * origin, port and token, and sends calls through the http_client helpers; each test makes its own
 * and drops it at scope end. InProcessTestHost instead runs TestHost on a thread turning its own
 * GLib main context, so a test can supply the dispatcher and emit events from worker threads. The
 * remaining tests call parse_invocation, same_token and random_token directly, or start the
 * desktop program without a display to check how it fails.
 */
#include "host/child_process.hpp"
#include "host/http_client.hpp"

#include "host/bridge_protocol.hpp"
#include "host/glib_handles.hpp"
#include "host/testhost/test_host.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <future>
#include <optional>
#include <regex>
#include <thread>

namespace zv::host {
namespace {

using namespace std::chrono_literals;
using test::http_request;
using test::HttpResponse;

// The test host program, started for one test with its own data folder; through `launcher` (a
// program and its first arguments, the test host's path following them) when one is given.
class TestHostProcess {
public:
    // folder_ is declared before process_, and that declaration order is what makes the temporary
    // folder exist before the program starts with XDG_CONFIG_HOME pointing at it.
    explicit TestHostProcess(std::vector<std::string> launcher = {})
        : process_(launcher.empty() ? ZV_TESTHOST_PROGRAM : launcher.front(),
                   {{"XDG_CONFIG_HOME", folder_.path().string()}}, launched_arguments(launcher)) {
        // Blocks up to 30 s for the first output line; no line leaves it empty.
        first_line_ = process_.read_line(30s).value_or("");
        std::smatch parts;
        // The line holds the origin, its port and a 64-hex-digit token; when it does not match,
        // token_ stays empty and port_ 0, which tests check before going on.
        static const std::regex kLine("^ZORVELL_TESTHOST (http://127\\.0\\.0\\.1:([0-9]+)) ([0-9a-f]{64})$");
        if (std::regex_match(first_line_, parts, kLine)) {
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
    // GET requests carry the token in the query: "/__zv/test/state" becomes
    // "/__zv/test/state?token=…", while a target that already has a query gets "&token=…" instead.
    HttpResponse get(const std::string& target) const {
        return http_request(port_, "GET",
                            target + (target.find('?') == std::string::npos ? "?" : "&") + "token=" + token_);
    }

private:
    // With launcher {"/usr/bin/prlimit", "--fsize=N"}, prlimit runs with arguments {"--fsize=N",
    // test host path}; without a launcher the test host runs with none.
    static std::vector<std::string> launched_arguments(const std::vector<std::string>& launcher) {
        if (launcher.empty()) return {};
        std::vector<std::string> arguments(launcher.begin() + 1, launcher.end());
        arguments.emplace_back(ZV_TESTHOST_PROGRAM);
        return arguments;
    }

    test::TempDir folder_;
    test::ChildProcess process_;
    std::string first_line_;
    std::string origin_;
    std::string token_;
    int port_ = 0;
};

TEST(TestHostProgram, AnnouncesItselfAndStopsOnSignal) {
    // Each stop signal gets a fresh host, which must answer a call first and then exit with status
    // 0 within 30 s.
    for (const int stop : {SIGTERM, SIGINT}) {
        TestHostProcess host;
        ASSERT_FALSE(host.token().empty()) << host.first_line();
        EXPECT_EQ(host.invoke(R"({"cmd":"ping"})").status, 200);
        host.process().signal(stop);
        EXPECT_EQ(host.process().wait_exit(30s), std::optional<int>(0));
    }
    TestHostProcess first;
    TestHostProcess second;
    // Two hosts running at once must announce different tokens.
    EXPECT_NE(first.token(), second.token());
}

TEST(TestHostProgram, RefusesWrongTokens) {
    TestHostProcess host;
    const std::string& token = host.token();
    const std::string shorter = token.substr(1);
    std::string flipped = token;
    // Setting the last character to b when it is a, and to a otherwise, always yields a different
    // token of the same length.
    flipped.back() = flipped.back() == 'a' ? 'b' : 'a';
    struct Case {
        std::string method;
        std::string target;
        std::map<std::string, std::string> headers;
    };
    // Every case lacks the token its route needs: none, a changed one, one character short, an
    // empty query token, or for POST a token only in the query, which is refused in place of the
    // header.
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
    // The refused close request did not act: the window is still there.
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
    // Command names match by case, and a known command the page may not call still answers 200
    // with ok false rather than an HTTP error.
    for (const auto& [body, expected] : cases) {
        auto response = host.invoke(body);
        EXPECT_EQ(response.status, 200) << body;
        EXPECT_EQ(response.body, expected) << body;
        EXPECT_EQ(response.headers["content-type"], "application/json") << body;
    }
    // Text that is not JSON, and JSON without cmd, are refused at the HTTP level with 400.
    EXPECT_EQ(host.invoke("not json").status, 400);
    EXPECT_EQ(host.invoke(R"({"args":{}})").status, 400);
}

// A session may limit the size of the files that a program writes: a draft that would grow the
// catalogue past the limit fails as on a full disk, and the program goes on serving.
TEST(TestHostProgram, ADraftPastTheFileSizeLimitFailsAndTheProgramGoesOn) {
    // 4 MiB, passed through prlimit as the file size limit of the host program.
    constexpr std::size_t limit_bytes = 4U * 1024U * 1024U;
    TestHostProcess host({"/usr/bin/prlimit", "--fsize=" + std::to_string(limit_bytes)});
    ASSERT_FALSE(host.token().empty()) << host.first_line();
    const auto save = [&](std::string_view key, std::size_t letters) {
        return host.invoke(R"({"cmd":"save_workspace_draft","args":{"workspaceKey":")" + std::string(key) +
                           R"(","moduleName":"album","expectedRevision":0,"contentJson":"{\"a\":\")" +
                           std::string(letters, 'x') + R"(\"}"}})");
    };
    // The draft carries 8 MiB of letters, twice the limit, so it cannot be written; the answer is
    // still 200, with the storage error inside.
    const auto grown = save("grand", 2 * limit_bytes);
    EXPECT_EQ(grown.status, 200);
    EXPECT_EQ(grown.body, R"({"ok":false,"error":"database or disk is full"})");
    EXPECT_EQ(host.invoke(R"({"cmd":"ping"})").body, R"({"ok":true,"value":"pong"})");
    // A small draft afterwards succeeds as revision 1, so the failed write left the catalogue
    // usable.
    const auto small = save("petit", 10);
    EXPECT_TRUE(small.body.starts_with(R"({"ok":true,"value":{"documentVersion":1,"revision":1,)")) << small.body;
}

TEST(TestHostProgram, RefusesOversizedBodies) {
    TestHostProcess host;
    // 81 MiB of spaces, refused with 413; the ping afterwards shows the refusal did not stop the
    // host.
    const std::string body(81U * 1024U * 1024U, ' ');
    EXPECT_EQ(host.invoke(body).status, 413);
    EXPECT_EQ(host.invoke(R"({"cmd":"ping"})").status, 200);
}

// nested_arrays(3) gives "[[[]]]".
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A call nested far past the limit once overflowed the UI thread's stack while its arguments were
// copied, and the process died with whatever it was running.
TEST(TestHostProgram, RefusesDeeplyNestedCallsAndKeepsServing) {
    TestHostProcess host;
    // 100000 levels, far past the 64 the parser allows, sent through two different commands.
    const std::string deep = nested_arrays(100000);
    const std::vector<std::string> calls{
        R"({"cmd":"start_managed_operation","args":{"requestId":"r1","command":"run_backup","args":{"x":)" + deep +
            "}}}",
        R"({"cmd":"host:dialog.open","args":{"filters":)" + deep + "}}",
    };
    for (const auto& call : calls) {
        const auto reply = host.invoke(call);
        EXPECT_EQ(reply.status, 400) << call.substr(0, 40);
        EXPECT_TRUE(reply.body.starts_with(
            R"({"ok":false,"error":"Appel invalide : tableaux et objets imbriqués sur plus de 64 niveaux (ligne 1, colonne )"))
            << reply.body;
    }
    EXPECT_EQ(host.invoke(R"({"cmd":"ping"})").body, R"({"ok":true,"value":"pong"})");
    // An empty dialog log shows no dialog was opened for the refused call.
    EXPECT_EQ(host.get("/__zv/test/dialogs").body, "[]");
}

// A page of another site reaching the loopback port names its own host or origin; a repeated
// token header leaves open which one counts.
TEST(TestHostProgram, RefusesForeignHostsOriginsAndRepeatedTokens) {
    TestHostProcess host;
    const std::string own_host = "127.0.0.1:" + std::to_string(host.port());
    const std::string& token = host.token();
    // A header value carrying a line end adds a second header line of the same name.
    const auto twice = [](const std::string& value, const std::string& name) {
        return value + "\r\n" + name + ": " + value;
    };
    struct Case {
        std::string method;
        std::string target;
        std::map<std::string, std::string> headers;
        int status;
    };
    // The first two cases are accepted controls: the host's own origin, and a plain page GET. A
    // Host in the map replaces the one request_text would add, so each case sends exactly the Host
    // it names.
    const std::vector<Case> cases{
        {"POST", "/__zv/invoke", {{"X-Zorvell-Token", token}, {"Origin", host.origin()}}, 200},
        {"GET", "/", {}, 200},
        {"POST",
         "/__zv/invoke",
         {{"X-Zorvell-Token", token}, {"Host", "localhost:" + std::to_string(host.port())}},
         403},
        {"POST", "/__zv/invoke", {{"X-Zorvell-Token", token}, {"Host", "127.0.0.1"}}, 403},
        {"POST",
         "/__zv/invoke",
         {{"X-Zorvell-Token", token}, {"Host", "zorvell.example:" + std::to_string(host.port())}},
         403},
        {"POST", "/__zv/invoke", {{"X-Zorvell-Token", token}, {"Host", twice(own_host, "Host")}}, 403},
        {"POST", "/__zv/invoke", {{"X-Zorvell-Token", token}, {"Origin", "http://zorvell.example"}}, 403},
        {"POST", "/__zv/invoke", {{"X-Zorvell-Token", token}, {"Origin", "null"}}, 403},
        {"POST", "/__zv/invoke", {{"X-Zorvell-Token", token}, {"Origin", twice(host.origin(), "Origin")}}, 403},
        {"POST", "/__zv/invoke", {{"X-Zorvell-Token", twice(token, "X-Zorvell-Token")}}, 403},
        {"GET", "/", {{"Host", "zorvell.example"}}, 403},
        {"GET",
         "/__zv/test/state?token=" + token,
         {{"Origin", "http://localhost:" + std::to_string(host.port())}},
         403},
    };
    for (const auto& c : cases) {
        const auto response = http_request(host.port(), c.method, c.target, c.headers, R"({"cmd":"ping"})");
        EXPECT_EQ(response.status, c.status) << c.method << " " << c.target << " " << testing::PrintToString(c.headers);
    }
}

// A length the body never reaches, or one that cannot be a length, once left the connection
// waiting for ever.
TEST(TestHostProgram, RefusesUnusableBodyLengthsAtOnce) {
    TestHostProcess host;
    // Each request declares this length with an empty body, so a host waiting for the bytes would
    // hit the client's 30 s timeout and give status 0. Values too large to use give 413; a sign or
    // a second Content-Length line gives 400.
    const std::vector<std::pair<std::string, int>> lengths{
        {"83886081", 413}, {"999999999999999999999999", 413}, {"-5", 400}, {"+5", 400}, {"5\r\nContent-Length: 7", 400},
    };
    for (const auto& [length, status] : lengths) {
        const auto response = http_request(host.port(), "POST", "/__zv/invoke",
                                           {{"X-Zorvell-Token", host.token()}, {"Content-Length", length}}, "");
        EXPECT_EQ(response.status, status) << length;
    }
    // The host still serves after all five refusals.
    EXPECT_EQ(host.invoke(R"({"cmd":"ping"})").status, 200);
}

TEST(TestHostProgram, RecordsOpenedLinksInsteadOfOpeningThem) {
    TestHostProcess host;
    EXPECT_EQ(host.get("/__zv/test/opened").body, "[]");
    // Each link is recorded and answered with null instead of being opened; the log below lists
    // them in call order.
    for (const auto* url : {"tel:+33612345678", "sms:"}) {
        const auto reply = host.invoke(R"({"cmd":"open_message_link","args":{"url":")" + std::string(url) + R"("}})");
        EXPECT_EQ(reply.body, R"({"ok":true,"value":null})") << url;
    }
    EXPECT_EQ(host.get("/__zv/test/opened").body, R"(["tel:+33612345678","sms:"])");
}

TEST(TestHostProgram, ServesThePageUnderItsPolicy) {
    TestHostProcess host;
    for (const std::string& target :
         std::vector<std::string>{"/", "/?token=" + host.token(), "/settings", "/modules/portfolio"}) {
        auto page = http_request(host.port(), "GET", target);
        EXPECT_EQ(page.status, 200) << target;
        EXPECT_EQ(page.headers["content-type"], "text/html; charset=utf-8") << target;
        EXPECT_NE(page.body.find("<div id=\"root\"></div>"), std::string::npos) << target;
        const std::string policy = page.headers["content-security-policy"];
        // The policy must start with an image source list holding the host's own origin, and allow
        // scripts by hash.
        EXPECT_TRUE(policy.starts_with("default-src 'self'; img-src 'self' data: " + host.origin() + ";")) << policy;
        EXPECT_NE(policy.find("script-src 'self' 'sha256-"), std::string::npos) << policy;
    }
    auto logo = http_request(host.port(), "GET", "/brand/logo.png");
    EXPECT_EQ(logo.status, 200);
    EXPECT_EQ(logo.headers["content-type"], "image/png");
    // Only the page carries the policy header; the logo does not.
    EXPECT_EQ(logo.headers.count("content-security-policy"), 0U);
    // Bytes 1 to 3 of a PNG file's signature are the letters PNG.
    EXPECT_EQ(logo.body.substr(1, 3), "PNG");
    // POST on the page route gives 405, and an unknown internal route 404.
    EXPECT_EQ(http_request(host.port(), "POST", "/", {}, "").status, 405);
    EXPECT_EQ(host.get("/__zv/unknown").status, 404);
}

TEST(TestHostProgram, CloseRequestReachesAWatchingPageOverEvents) {
    TestHostProcess host;
    test::EventStream events(host.port(), "/__zv/events?token=" + host.token());
    ASSERT_EQ(events.status(), 200);
    // With a watcher registered, a close request becomes an event on the stream instead of
    // destroying the window.
    EXPECT_EQ(host.invoke(R"({"cmd":"host:window.watch_close","args":{"watching":true}})").body,
              R"({"ok":true,"value":null})");
    EXPECT_EQ(host.post("/__zv/test/close", "").status, 204);
    EXPECT_EQ(events.next_data(10s),
              std::optional<std::string>(R"({"event":"zorvell://close-requested","payload":null})"));
    EXPECT_EQ(host.get("/__zv/test/state").body, R"({"destroyed":false})");
    // The window goes only once the page asks for it after the event.
    host.invoke(R"({"cmd":"host:window.destroy"})");
    EXPECT_EQ(host.get("/__zv/test/state").body, R"({"destroyed":true})");
}

TEST(TestHostProgram, CloseWithoutWatcherDestroysTheWindow) {
    TestHostProcess host;
    // No watcher: the close request destroys the window at once.
    EXPECT_EQ(host.post("/__zv/test/close", "").status, 204);
    EXPECT_EQ(host.get("/__zv/test/state").body, R"({"destroyed":true})");
}

TEST(TestHostProgram, OpenDialogsTakeTheQueuedAnswers) {
    TestHostProcess host;
    // Three answers are queued in order; each later dialog.open takes the next one.
    for (const auto* answer : {R"("/photos/mariage")", R"(["/a.jpg","/b.jpg"])", "null"}) {
        EXPECT_EQ(host.post("/__zv/test/dialog", answer).status, 204) << answer;
    }
    // The accepted answers above are a string, an array of strings and null; a number, an array
    // holding a number, an object and non-JSON are refused with 400.
    for (const auto* refused : {"42", R"(["/a",1])", "{}", "not json"}) {
        EXPECT_EQ(host.post("/__zv/test/dialog", refused).status, 400) << refused;
    }
    // The fourth open finds the queue empty and gets null.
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
    // The host logs each dialog's options in call order; comparing parsed JSON makes key order and
    // spacing irrelevant.
    EXPECT_EQ(nlohmann::json::parse(host.get("/__zv/test/dialogs").body), expected_options);
}

std::size_t open_descriptors(pid_t pid) {
    const auto folder = std::filesystem::path("/proc") / std::to_string(pid) / "fd";
    // Counts entries in /proc/PID/fd, one per descriptor the process holds.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// More connections than the usual limit of 1,024 descriptors: each closed one must give its
// socket back, whether its client ends a kept-alive connection or leaves an event stream.
TEST(TestHostProgram, FreesTheSocketOfEveryConnectionItsClientCloses) {
    TestHostProcess host;
    // A first answered call before counting puts what the host opens for serving into the
    // baseline.
    ASSERT_EQ(host.invoke(R"({"cmd":"ping"})").status, 200);
    const std::size_t before = open_descriptors(host.process().pid());
    std::size_t answered = 0;
    // Each round's client closes its own side after reading the Content-Length body, leaving the
    // host to notice the end.
    for (int round = 0; round < 1500; ++round) {
        const auto reply = test::http_request_kept_alive(host.port(), "POST", "/__zv/invoke",
                                                         {{"X-Zorvell-Token", host.token()}}, R"({"cmd":"ping"})");
        answered += reply.body == R"({"ok":true,"value":"pong"})" ? 1U : 0U;
    }
    EXPECT_EQ(answered, 1500U);
    for (int round = 0; round < 300; ++round) {
        // The stream is destroyed at the end of each round, closing the client side right after
        // its head was read.
        const test::EventStream events(host.port(), "/__zv/events?token=" + host.token());
        ASSERT_EQ(events.status(), 200);
    }
    // The host closes its side as it notices each client's end: wait for it, within a bound.
    constexpr std::size_t margin = 8;
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (open_descriptors(host.process().pid()) > before + margin && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_LE(open_descriptors(host.process().pid()), before + margin);
    // The host still answers after all those connections.
    EXPECT_EQ(host.invoke(R"({"cmd":"ping"})").body, R"({"ok":true,"value":"pong"})");
}

// In-process: the host runs on a thread of its own, as the UI thread; the dispatcher answers from
// a worker thread after emitting events there.
class InProcessTestHost {
public:
    // started lives in this frame; the thread uses it only up to set_value, and the constructor
    // waits on its future, so it is alive for every use.
    explicit InProcessTestHost(Application application) : context_(g_main_context_new()) {
        std::promise<std::expected<std::string, std::string>> started;
        auto origin = started.get_future();
        thread_ = std::thread([this, &started, application = std::move(application)]() mutable {
            // Pushed for the host's whole life and popped only after the host is destroyed, so the
            // host runs with this context as the thread default.
            g_main_context_push_thread_default(context_.get());
            auto configuration = std::make_shared<const Configuration>(build_embedded_configuration().value());
            auto host = TestHost::start(std::move(application), "jeton", configuration);
            if (!host) {
                started.set_value(std::unexpected(host.error()));
            } else {
                // The origin is reported only when start succeeded, which releases the waiting
                // constructor.
                started.set_value((*host)->origin());
                while (!stop_) {
                    // Blocks until some source is ready; the destructor's wakeup makes it return
                    // so stop_ is seen.
                    g_main_context_iteration(context_.get(), TRUE);
                }
                // Destroys the host on its own thread, before the context stops being the default.
                host->reset();
            }
            g_main_context_pop_thread_default(context_.get());
        });
        // Blocks until the thread reports the origin or the error.
        outcome_ = origin.get();
    }

    ~InProcessTestHost() {
        // stop_ is set before the wakeup so the woken iteration sees it; join then waits for the
        // host's teardown.
        stop_ = true;
        g_main_context_wakeup(context_.get());
        thread_.join();
    }

    const std::expected<std::string, std::string>& outcome() const { return outcome_; }
    // Requires outcome() to hold an origin.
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
    // run_backup is handled on a new worker thread that emits three progress events and then
    // resolves the call; other names return false.
    Application application{keep_handle, [&](json::CommandCall& call) {
                                if (call.name != "run_backup") {
                                    return false;
                                }
                                std::lock_guard lock(workers_mutex);
                                // The reply is moved out of the call so the worker can answer
                                // after the dispatcher has returned.
                                workers.emplace_back([responder = std::move(call.reply), app = *handle]() mutable {
                                    for (int done = 1; done <= 3; ++done) {
                                        app.emit("backup://progress", R"({"done":)" + std::to_string(done) + "}");
                                    }
                                    responder.resolve(R"({"copied":3})");
                                });
                                return true;
                            }};
    {
        // The host lives in this block, so it is torn down before the workers are joined below.
        InProcessTestHost host(std::move(application));
        ASSERT_TRUE(host.outcome().has_value()) << host.outcome().error();
        test::EventStream events(host.port(), "/__zv/events?token=jeton");
        ASSERT_EQ(events.status(), 200);
        // The reply comes only after the worker's three emits, so the events should already be on
        // the stream in the order 1, 2, 3.
        const auto reply = http_request(host.port(), "POST", "/__zv/invoke", {{"X-Zorvell-Token", "jeton"}},
                                        R"({"cmd":"run_backup","args":{}})");
        EXPECT_EQ(reply.body, R"({"ok":true,"value":{"copied":3}})");
        for (int done = 1; done <= 3; ++done) {
            EXPECT_EQ(events.next_data(10s),
                      R"({"event":"backup://progress","payload":{"done":)" + std::to_string(done) + "}}");
        }
    }
    // Workers may still be finishing after resolve; each is joined before the vectors leave scope.
    for (auto& worker : workers) {
        worker.join();
    }
}

// A client that never reads once made the host keep every event for it, without bound.
TEST(TestHostInProcess, DisconnectsAnEventClientThatStopsReading) {
    std::vector<std::thread> workers;
    std::mutex workers_mutex;
    // Each flood event carries 256 KiB; 128 of them make 32 MiB for a client that reads none.
    const std::string large_payload = "\"" + std::string(256U * 1024U, 'x') + "\"";
    std::optional<AppHandle> handle;  // kept by setup, which runs before the first call
    const SetupHook keep_handle = [&](const AppHandle& app) -> std::expected<void, std::string> {
        handle = app;
        return {};
    };
    Application application{
        keep_handle, [&](json::CommandCall& call) {
            // note emits one small event on the calling thread and answers at once.
            if (call.name == "note") {
                handle->emit("note://added", "1");
                call.reply.resolve("null");
                return true;
            }
            if (call.name != "flood") {
                return false;
            }
            std::lock_guard lock(workers_mutex);
            // large_payload is captured by reference; it outlives the workers, which are joined
            // before the test returns.
            workers.emplace_back([responder = std::move(call.reply), app = *handle, &large_payload]() mutable {
                for (int event = 0; event < 128; ++event) {
                    app.emit("flood://progress", large_payload);
                }
                responder.resolve("null");
            });
            return true;
        }};
    {
        InProcessTestHost host(std::move(application));
        ASSERT_TRUE(host.outcome().has_value()) << host.outcome().error();
        const auto call = [&](const std::string& name) {
            return http_request(host.port(), "POST", "/__zv/invoke", {{"X-Zorvell-Token", "jeton"}},
                                R"({"cmd":")" + name + R"("})")
                .body;
        };
        // This stream reads its head and then nothing until closed_by_server, so the host's output
        // to it backs up.
        test::EventStream stalled(host.port(), "/__zv/events?token=jeton");
        ASSERT_EQ(stalled.status(), 200);
        EXPECT_EQ(call("flood"), R"({"ok":true,"value":null})");
        EXPECT_TRUE(stalled.closed_by_server(30s));

        // A new client connected after the drop still receives events.
        test::EventStream reading(host.port(), "/__zv/events?token=jeton");
        ASSERT_EQ(reading.status(), 200);
        EXPECT_EQ(call("note"), R"({"ok":true,"value":null})");
        EXPECT_EQ(reading.next_data(10s), std::optional<std::string>(R"({"event":"note://added","payload":1})"));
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
    // The setup failure must reach outcome() with the host's prefixes added, and no origin.
    ASSERT_FALSE(host.outcome().has_value());
    EXPECT_EQ(host.outcome().error(),
              "Failed to setup app: error encountered during setup hook: Dossier de données introuvable : /nulle/part");
}

// Both hosts read a call through this one function.
TEST(BridgeProtocol, SaysWhatIsWrongWithACall) {
    // with_args wraps a text as the args of a ping call, so the expected columns count from the
    // start of the whole call.
    const auto with_args = [](const std::string& args) { return R"({"cmd":"ping","args":)" + args + "}"; };
    const std::vector<std::pair<std::string, std::string>> cases{
        {"not json", "Appel invalide : texte JSON mal formé (ligne 1, colonne 2)"},
        {"", "Appel invalide : texte JSON mal formé (ligne 1, colonne 0)"},
        {R"({"cmd":"ping"} x)", "Appel invalide : texte JSON mal formé (ligne 1, colonne 16)"},
        {with_args("\"\xff\""), "Appel invalide : le texte n’est pas de l’UTF-8 valide (ligne 1, colonne 23)"},
        {with_args("{\n\"a\":\"\xc3\x28\"}"),
         "Appel invalide : le texte n’est pas de l’UTF-8 valide (ligne 2, colonne 6)"},
        {with_args(R"("\ud800")"),
         "Appel invalide : un échappement \\u désigne une moitié de paire UTF-16 sans l’autre (ligne 1, colonne 29)"},
        {with_args(R"("\udc00\ud800")"),
         "Appel invalide : un échappement \\u désigne une moitié de paire UTF-16 sans l’autre (ligne 1, colonne 28)"},
        {with_args("1e400"), "Appel invalide : nombre hors des limites représentables (ligne 1, colonne 26)"},
        {with_args(nested_arrays(64)),
         "Appel invalide : tableaux et objets imbriqués sur plus de 64 niveaux (ligne 1, colonne 85)"},
        {"[1]", "Appel invalide : un objet JSON est attendu"},
        {R"({"args":{}})", "Appel invalide : `cmd` doit être un texte"},
    };
    for (const auto& [call, expected] : cases) {
        const auto invocation = parse_invocation(call);
        ASSERT_FALSE(invocation.has_value()) << call;
        EXPECT_EQ(invocation.error(), expected) << call;
    }
    // The call's own object is the first of the 64 levels.
    const auto deepest = parse_invocation(with_args(nested_arrays(63)));
    ASSERT_TRUE(deepest.has_value()) << deepest.error();
    EXPECT_EQ(deepest->args, nlohmann::json::parse(nested_arrays(63)));
    // A number below the smallest double reads as 0.0, a surrogate pair escape decodes to one
    // character, and a repeated key keeps its last value.
    const auto unusual = parse_invocation(with_args(R"({"a":1e-400,"b":"\ud83d\ude00","c":1,"c":2})"));
    ASSERT_TRUE(unusual.has_value()) << unusual.error();
    EXPECT_EQ(unusual->args, nlohmann::json::parse(R"({"a":0.0,"b":"😀","c":2})"));
}

TEST(TestHostToken, ComparesWholeTexts) {
    // Only equal whole texts match: a differing last character, a prefix and the empty text all
    // fail.
    EXPECT_TRUE(same_token("abc", "abc"));
    EXPECT_FALSE(same_token("abd", "abc"));
    EXPECT_FALSE(same_token("ab", "abc"));
    EXPECT_FALSE(same_token("", "abc"));
    const std::string token = random_token();
    // A fresh token is 64 lowercase hex digits.
    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{64}")));
}

// A folder whose path is exactly `bytes` long below `base`, made.
std::filesystem::path made_folder_of_length(const std::filesystem::path& base, std::size_t bytes) {
    std::filesystem::path path = base;
    while (path.native().size() < bytes) {
        const std::size_t left = bytes - path.native().size();
        // Each step adds a separator and a name; above 101 bytes left the name leaves at least 2,
        // so the last step never needs an empty name. From a 20-byte base toward 465, four
        // 100-byte names reach 424, then 41 left gives a 40-byte name that reaches 465.
        path /= std::string(left <= 101 ? left - 1 : std::min<std::size_t>(100, left - 3), 'd');
    }
    std::filesystem::create_directories(path);
    return path;
}

// The data folder's length is checked before the program makes anything beside it (the web view's
// folder) or opens a display: past the catalogue's room, and past what a path may hold once the
// web view's folder is named after it, the program stops with the catalogue's reason.
TEST(DesktopProgram, ADataFolderTooLongForTheCatalogueStopsItBeforeAnythingIsMade) {
    const std::string_view identifier = "/com.karndel.zorvell";
    // 465 is above the reported 449-byte room; 4088 and 4094 come close to the 4096-byte limit of
    // a whole path on Linux.
    for (const std::size_t data_folder_bytes : {std::size_t{465}, std::size_t{4088}, std::size_t{4094}}) {
        test::TempDir folder;
        // The program's identifier goes below XDG_CONFIG_HOME, so subtracting its length makes the
        // data folder exactly data_folder_bytes long.
        const auto roaming = made_folder_of_length(folder.path(), data_folder_bytes - identifier.size());
        test::ChildProcess program(ZV_DESKTOP_PROGRAM,
                                   {{"XDG_CONFIG_HOME", roaming.string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
        EXPECT_EQ(program.wait_exit(60s), std::optional<int>(101)) << data_folder_bytes;
        EXPECT_EQ(program.error_output(),
                  "Failed to setup app: error encountered during setup hook: Initialisation de la base impossible : "
                  "chemin du dossier de données trop long pour le catalogue (" +
                      std::to_string(data_folder_bytes) + " octets ; 449 au plus)\n")
            << data_folder_bytes;
        // An empty roaming folder shows nothing was made beside the data folder before the stop.
        EXPECT_TRUE(std::filesystem::is_empty(roaming)) << data_folder_bytes;
    }
}

TEST(DesktopProgram, WithoutADisplayEndsWithTheStartFailure) {
    test::TempDir folder;
    test::ChildProcess program(ZV_DESKTOP_PROGRAM,
                               {{"XDG_CONFIG_HOME", folder.path().string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    // Exit status 101 with the launch error first on standard error, since no display can be
    // opened.
    EXPECT_EQ(program.wait_exit(60s), std::optional<int>(101));
    EXPECT_TRUE(program.error_output().starts_with("erreur au lancement de l'application")) << program.error_output();
}

}  // namespace
}  // namespace zv::host
