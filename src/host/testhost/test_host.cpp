/*
 * Starts the loopback test host and runs it as a program. TestHost::start wires the queue on the
 * thread-default main context, the server, the application handle and the command entry together,
 * runs the application's setup, opens the entry and only then listens, so no request reaches a
 * host whose setup has not run. run_testhost builds the configuration, prints the origin and a
 * fresh random token, and runs the main loop until a termination signal. random_token and
 * same_token make and check that token.
 */
#include "host/testhost/test_host.hpp"

#include "host/fatal.hpp"
#include "host/testhost/test_host_server.hpp"
#include "host/ui_queue.hpp"

#include <glib-unix.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string_view>

namespace zv::host {

// Members are destroyed in reverse order, so entry goes before the app it holds by reference, and
// the queue and server references are dropped after both.
struct TestHost::Parts {
    std::shared_ptr<const Configuration> configuration;
    std::string token;
    std::shared_ptr<UiQueue> ui;
    std::shared_ptr<TestHostServer> server;
    std::unique_ptr<AppHandle> app;
    std::unique_ptr<CommandEntry> entry;
};

std::expected<std::unique_ptr<TestHost>, std::string> TestHost::start(
    Application application, std::string token, std::shared_ptr<const Configuration> configuration) {
    std::unique_ptr<TestHost> host(new TestHost());
    auto parts = std::make_unique<Parts>();
    parts->configuration = std::move(configuration);
    parts->token = std::move(token);
    GMainContextPtr context(g_main_context_ref_thread_default());
    parts->ui = std::make_shared<UiQueue>(context.get());
    parts->server = std::make_shared<TestHostServer>(*parts->configuration, parts->token);
    parts->app = std::make_unique<AppHandle>(parts->configuration, parts->ui, parts->server);
    parts->entry = std::make_unique<CommandEntry>(parts->ui, *parts->app, std::move(application.dispatcher),
                                                  parts->server->host_commands());
    parts->server->attach(*parts->entry, *parts->app);
    // On a failure here or at listen, parts is destroyed with the locals and no TestHost is
    // returned, so origin() and token() only ever run with parts_ set.
    if (auto setup = run_setup(application, *parts->app); !setup) {
        return std::unexpected(std::string(kSetupFailure) + setup.error());
    }
    parts->entry->open();
    if (auto listening = parts->server->listen(); !listening) {
        return std::unexpected("erreur au lancement de l'application : " + listening.error());
    }
    host->parts_ = std::move(parts);
    return host;
}

TestHost::~TestHost() = default;

const std::string& TestHost::origin() const noexcept { return parts_->server->origin(); }

const std::string& TestHost::token() const noexcept { return parts_->token; }

std::string random_token() {
    std::array<unsigned char, 32> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may fill fewer bytes than asked; the loop resumes where it stopped. An
        // interrupted call is retried, any other error ends the process with code 101.
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            fatal_start_error("erreur au lancement de l'application : source aléatoire indisponible");
        }
        filled += static_cast<std::size_t>(got);
    }
    constexpr std::string_view digits = "0123456789abcdef";
    std::string token;
    // Each byte gives two digits, high nibble first: 0xa7 becomes "a7", so 32 bytes give 64
    // characters.
    for (const unsigned char byte : bytes) {
        token += digits[byte >> 4U];
        token += digits[byte & 0xfU];
    }
    return token;
}

bool same_token(std::string_view given, std::string_view expected) noexcept {
    // Only the length check returns early, so timing shows the length but not where the contents
    // differ.
    if (given.size() != expected.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i) {
        // difference stays 0 only if every byte pair matched; any mismatched bit sets it.
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    }
    return difference == 0;
}

namespace {

gboolean quit_loop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    // Continue keeps the signal source installed for later signals.
    return G_SOURCE_CONTINUE;
}

// The update options of the command line, applied to the configuration.
// Without them the test host has no update endpoint at all: a test never reaches the maker's server.
void apply_update_options(Configuration& configuration, const std::vector<std::string>& options) {
    // Cleared first, so without --update-endpoint the configuration has no endpoint at all.
    configuration.updater.endpoints.clear();
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string& name = options[i];
        // Options come in name/value pairs; a trailing name, as the last of "--update-key K
        // --update-ca", has no value and ends the process with code 101.
        if (i + 1 >= options.size()) fatal_start_error("option sans valeur : " + name);
        const std::string& value = options[++i];
        if (name == "--update-endpoint") {
            // Replaces rather than appends: a repeated --update-endpoint keeps only its last
            // value, as do the other two options.
            configuration.updater.endpoints = {value};
        } else if (name == "--update-key") {
            configuration.updater.public_key = value;
        } else if (name == "--update-ca") {
            configuration.updater.ca_file = value;
        } else {
            fatal_start_error("option inconnue : " + name);
        }
    }
}

}  // namespace

void run_testhost(Application application, const std::vector<std::string>& options) {
    // A client that goes away must not end the process through a write on its socket.
    std::signal(SIGPIPE, SIG_IGN);
    Configuration built = build_configuration_on_large_stack();
    apply_update_options(built, options);
    auto configuration = std::make_shared<const Configuration>(std::move(built));
    // A failed start, setup or listen included, ends the process with code 101 and its message.
    auto host = TestHost::start(std::move(application), random_token(), configuration);
    if (!host) {
        fatal_start_error(host.error());
    }
    // Flushed at once: with standard output on a pipe the line would otherwise stay buffered, and
    // whoever waits for this first line would keep waiting.
    std::printf("ZORVELL_TESTHOST %s %s\n", (*host)->origin().c_str(), (*host)->token().c_str());
    std::fflush(stdout);
    GMainLoopPtr loop(g_main_loop_new(nullptr, FALSE));
    // Both signals go to the default main context, the one this loop runs, so SIGTERM or SIGINT
    // just stops the loop.
    g_unix_signal_add(SIGTERM, quit_loop, loop.get());
    g_unix_signal_add(SIGINT, quit_loop, loop.get());
    g_main_loop_run(loop.get());
    // end_process never returns, so host and loop are never destroyed; the system releases what
    // they hold.
    end_process(0);
}

}  // namespace zv::host
