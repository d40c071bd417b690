#pragma once

#include "host/application.hpp"
#include "host/configuration.hpp"

#include <expected>
#include <memory>
#include <string>
#include <vector>

// The loopback test host: the same command entry and the same embedded page as the desktop
// program, behind an HTTP server bound to 127.0.0.1 that demands a per-run token.
//
//   GET  /, any page route, the assets        the embedded front end (`/?token=T` arms its bridge)
//   POST /__zv/invoke                         {"cmd", "args"} → {"ok", "value"} | {"ok", "error"}
//   GET  /__zv/events?token=T                 server-sent events {"event", "payload"}
//   POST /__zv/test/dialog                    queues the answer of the next open dialog
//   GET  /__zv/test/dialogs?token=T           the options of every open dialog so far
//   POST /__zv/test/close                     the user asks to close the window
//   GET  /__zv/test/state?token=T             {"destroyed": bool}
//   GET  /__zv/test/opened?token=T            every link handed to the system's opener, which
//                                             under this host records them and opens nothing
// POST requests carry the token in the header X-Zorvell-Token. A wrong or repeated token gets 403,
// and so does any request whose Host is not 127.0.0.1:PORT or whose Origin, when given, is not
// the host's own. A body of unusable length is refused at once (400, 411 or 413).
namespace zv::host {

class TestHostServer;

class TestHost {
public:
    // Builds the host on the calling thread's default main context, runs the application's setup
    // and starts listening on a free port of 127.0.0.1.
    static std::expected<std::unique_ptr<TestHost>, std::string> start(
        Application application, std::string token, std::shared_ptr<const Configuration> configuration);
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // "http://127.0.0.1:PORT"
    const std::string& origin() const noexcept;
    const std::string& token() const noexcept;

private:
    TestHost() = default;
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// 64 hexadecimal digits from the system's random source.
std::string random_token();

// True when both texts are equal; the time taken does not depend on where they differ.
bool same_token(std::string_view given, std::string_view expected) noexcept;

// The test host program: prints "ZORVELL_TESTHOST ORIGIN TOKEN" as its first line and serves
// until SIGTERM or SIGINT, then exits with code 0; exits with 101 on a fatal start-up error.
// Options give the update server under test; without them the test host checks no server at all:
//   --update-endpoint URL   the release manifest's HTTPS address
//   --update-key KEY        the base64 text of the minisign public-key file
//   --update-ca FILE        the certificate authority of that server
[[noreturn]] void run_testhost(Application application, const std::vector<std::string>& options = {});

}  // namespace zv::host
