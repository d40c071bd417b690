#pragma once

// Handing a link to the system's default handler for its scheme (browser, messaging or telephony
// application). The handler is reached through a child program started with an argument vector,
// never through a shell text, so nothing in the link is ever interpreted as a command.

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zv::platform {

// Starts a program (looked up on the search path) with its arguments, the program's name first,
// and waits for it to end. Succeeds when it exits with status 0; otherwise gives the error text:
// the system's message when it cannot be started, or a text naming its exit status or signal.
using ProcessLauncher = std::function<std::expected<void, std::string>(const std::vector<std::string>& argv)>;

// The launcher of the running system: posix_spawnp, standard input from /dev/null, a clean signal
// mask, then waitpid.
std::expected<void, std::string> spawn_and_wait(const std::vector<std::string>& argv);

// Replaces the process's launcher (an empty one restores spawn_and_wait) and gives back the one it
// replaced. Lets tests watch what would be started without starting anything.
ProcessLauncher install_process_launcher(ProcessLauncher launcher);

// Installs a launcher for the life of the object, then puts the previous one back.
class ScopedProcessLauncher {
public:
    explicit ScopedProcessLauncher(ProcessLauncher launcher)
        : previous_(install_process_launcher(std::move(launcher))) {}
    ~ScopedProcessLauncher() { install_process_launcher(std::move(previous_)); }
    ScopedProcessLauncher(const ScopedProcessLauncher&) = delete;
    ScopedProcessLauncher& operator=(const ScopedProcessLauncher&) = delete;

private:
    ProcessLauncher previous_;
};

// The opener's stand-in for test runs: while it lives, every program the opener would start is
// recorded instead (its last argument, the link or path handed over) and nothing is started.
// Records may be read from any thread.
class RecordingOpener {
public:
    RecordingOpener();
    RecordingOpener(const RecordingOpener&) = delete;
    RecordingOpener& operator=(const RecordingOpener&) = delete;

    // Every link handed over so far, oldest first.
    std::vector<std::string> opened() const;

private:
    struct Record {
        mutable std::mutex mutex;
        std::vector<std::string> links;
    };
    std::shared_ptr<Record> record_;
    ScopedProcessLauncher installed_;
};

// Opens the link with the default handler of its scheme and returns once the system's opener has
// handed it over; gives the launcher's error text on failure. The link is one argument, unchanged.
std::expected<void, std::string> open_with_default_handler(std::string_view link);

}  // namespace zv::platform
