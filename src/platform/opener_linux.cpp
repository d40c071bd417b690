/*
 * Starts the default link handler on Linux by spawning xdg-open with an argument vector and
 * waiting for it to exit. A process-wide launcher slot, guarded by one mutex, decides what
 * open_with_default_handler runs: when empty it runs spawn_and_wait, otherwise the installed
 * function, such as RecordingOpener's recorder. spawn_and_wait sets the child's signals and
 * standard input through SpawnSetup, spawns the child and waits through interrupted calls. It then
 * turns the wait status into success or an error text.
 */
#include "platform/opener.hpp"

#include "platform/io_error.hpp"
#include "text/failure.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace zv::platform {

namespace {

// posix_spawn attributes and file actions, released on every path out.
class SpawnSetup {
public:
    // A failed init leaves its flag false, so the destructor skips destroying it and prepare
    // reports ENOMEM.
    SpawnSetup() {
        attributes_ready_ = posix_spawnattr_init(&attributes_) == 0;
        actions_ready_ = posix_spawn_file_actions_init(&actions_) == 0;
    }
    ~SpawnSetup() {
        if (actions_ready_) posix_spawn_file_actions_destroy(&actions_);
        if (attributes_ready_) posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // The child starts with no blocked signal and with the default handling of the signals that
    // this process may ignore (an ignored SIGPIPE would otherwise carry over into the handler), and
    // reads nothing from our standard input.
    int prepare() {
        if (!attributes_ready_ || !actions_ready_) return ENOMEM;
        sigset_t none;
        sigset_t defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGCHLD);
        // Each setter returns an errno-style code, which is handed up unchanged so spawn_and_wait
        // can turn it into text.
        if (const int set = posix_spawnattr_setsigmask(&attributes_, &none); set != 0) return set;
        if (const int set = posix_spawnattr_setsigdefault(&attributes_, &defaults); set != 0) return set;
        // The mask and defaults set above take effect only when these flags are set.
        const short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (const int set = posix_spawnattr_setflags(&attributes_, flags); set != 0) return set;
        return posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }

    const posix_spawnattr_t* attributes() const { return &attributes_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }

private:
    posix_spawnattr_t attributes_{};
    posix_spawn_file_actions_t actions_{};
    bool attributes_ready_ = false;
    bool actions_ready_ = false;
};

std::expected<int, std::string> wait_for_child(pid_t child) {
    int status = 0;
    // A signal arriving during the wait gives EINTR, and retrying keeps the child from being left
    // unreaped.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(error_text(IoError::last_os()));
    }
    return status;
}

// Example: xdg-open exiting with 3 gives "xdg-open a échoué (code de sortie 3)"; if killed by
// signal 9, the text names signal 9.
std::expected<void, std::string> judge_exit(const std::string& program, int status) {
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        if (code == 0) return {};
        return std::unexpected(program + " a échoué (code de sortie " + std::to_string(code) + ")");
    }
    if (WIFSIGNALED(status)) {
        return std::unexpected(program + " interrompu par le signal " + std::to_string(WTERMSIG(status)));
    }
    return std::unexpected(program + " terminé de façon inattendue");
}

std::mutex& launcher_mutex() {
    static std::mutex mutex;
    return mutex;
}

ProcessLauncher& installed_launcher() {
    static ProcessLauncher launcher;
    return launcher;
}

ProcessLauncher current_launcher() {
    std::lock_guard lock(launcher_mutex());
    // The launcher is copied under the lock and called after the lock is released. A long-running
    // child therefore never blocks install_process_launcher, and a launcher replaced meanwhile
    // still finishes its call.
    return installed_launcher() ? installed_launcher() : ProcessLauncher(spawn_and_wait);
}

}  // namespace

std::expected<void, std::string> spawn_and_wait(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) {
        return std::unexpected(error_text(IoError::from_os(EINVAL)));
    }
    // posix_spawnp takes non-const char pointers, so the arguments are copied into strings owned
    // here. The pointer vector ends with the null pointer the call requires.
    std::vector<std::string> owned = argv;
    std::vector<char*> arguments;
    arguments.reserve(owned.size() + 1);
    for (std::string& argument : owned) arguments.push_back(argument.data());
    arguments.push_back(nullptr);

    SpawnSetup setup;
    if (const int prepared = setup.prepare(); prepared != 0) {
        return std::unexpected(error_text(IoError::from_os(prepared)));
    }
    pid_t child = 0;
    // environ hands this process's environment to the child, and the p variant looks the program
    // up on the search path.
    const int spawned =
        posix_spawnp(&child, arguments.front(), setup.actions(), setup.attributes(), arguments.data(), environ);
    if (spawned != 0) {
        return std::unexpected(error_text(IoError::from_os(spawned)));
    }
    const auto status = ZV_TRY(wait_for_child(child));
    return judge_exit(argv.front(), status);
}

ProcessLauncher install_process_launcher(ProcessLauncher launcher) {
    std::lock_guard lock(launcher_mutex());
    return std::exchange(installed_launcher(), std::move(launcher));
}

// record_ is declared before installed_, so it exists when the lambda copies it. That shared copy
// keeps the list alive in any launcher copy still running after the opener is gone.
RecordingOpener::RecordingOpener()
    : record_(std::make_shared<Record>()),
      installed_([record = record_](const std::vector<std::string>& argv) -> std::expected<void, std::string> {
          std::lock_guard lock(record->mutex);
          // An empty argument vector records an empty string rather than failing.
          record->links.push_back(argv.empty() ? std::string() : argv.back());
          return {};
      }) {}

std::vector<std::string> RecordingOpener::opened() const {
    std::lock_guard lock(record_->mutex);
    return record_->links;
}

std::expected<void, std::string> open_with_default_handler(std::string_view link) {
    // xdg-open hands the link to the desktop's handler for its scheme and exits; its status tells
    // whether a handler took it.
    return current_launcher()({"xdg-open", std::string(link)});
}

}  // namespace zv::platform
