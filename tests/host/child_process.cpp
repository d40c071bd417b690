/*
 * Starts a test program with posix_spawn, with its standard output and error sent into
 * close-on-exec pipes, and lets the test read output lines against a deadline, collect the error
 * text, send signals and wait for the exit. A background thread fills error_text_ from the error
 * pipe from construction on. read_line keeps unfinished output in pending_ between calls.
 * wait_exit and the destructor share reaped_ and status_, so a process already reaped by wait_exit
 * is not signalled or waited for again.
 */
#include "host/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zv::test {
namespace {

// Copies the current environ into a map, then applies the changes: an empty value erases the name,
// and any other value replaces or adds it. Entries without '=' are skipped. The result is sorted
// by name. Example: environ {PATH=/bin, HOME=/h} with changes {HOME:"", LANG:"C"} gives {"LANG=C",
// "PATH=/bin"}.
std::vector<std::string> merged_environment(const std::map<std::string, std::string>& changes) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            // Splits at the first '=' only, so "A=b=c" gives the name A and the value "b=c".
            variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value.empty()) {
            variables.erase(name);
        } else {
            variables[name] = value;
        }
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : variables) {
        result.push_back(std::string(name).append("=").append(value));
    }
    return result;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::map<std::string, std::string>& environment,
                           const std::vector<std::string>& arguments) {
    int out_pipe[2];
    int err_pipe[2];
    // The child keeps only the dup2 copies, because descriptors 1 and 2 made by dup2 do not carry
    // close-on-exec. The original pipe ends close at exec.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    // envp and argv point into the strings held by variables and words. Those locals must stay
    // alive until posix_spawn returns, and each array ends with the nullptr it requires.
    auto variables = merged_environment(environment);
    std::vector<char*> envp;
    for (auto& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // The program is taken as a path, with no PATH search. posix_spawn returns its error number
    // instead of setting errno, which is why failed is passed to strerror.
    const int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends. Otherwise the reads would never see end of file after
    // the child exits, because a writer would still be open.
    close(out_pipe[1]);
    close(err_pipe[1]);
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
    if (failed != 0) {
        close(out_fd_);
        close(err_fd_);
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(failed));
    }
    // The thread reads until read returns 0 or fails. It is the only writer of error_text_, and
    // readers join it first, which orders its writes before their read.
    error_reader_ = std::thread([this] {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(err_fd_, buffer, sizeof buffer)) > 0) {
            error_text_.append(buffer, static_cast<std::size_t>(got));
        }
    });
}

// SIGTERM gets up to 5 s. The extra !reaped_ check is needed because wait_exit also returns
// nothing for a death by signal. SIGKILL and a blocking waitpid follow only when the child is
// still unreaped. The descriptors are closed after the join, so the thread never reads a closed
// descriptor.
ChildProcess::~ChildProcess() {
    if (!reaped_) {
        kill(pid_, SIGTERM);
        if (!wait_exit(std::chrono::seconds(5)) && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
    }
    if (error_reader_.joinable()) {
        error_reader_.join();
    }
    close(out_fd_);
    close(err_fd_);
}

// A complete line already buffered is returned first. Otherwise the code polls for the time left
// and appends each chunk. Example: pending_ "ab\ncd" returns "ab" and keeps "cd". At end of file
// or on a read error, nothing is returned and any partial line stays in pending_.
std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (true) {
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd ready{out_fd_, POLLIN, 0};
        // A timeout or an interrupted poll just loops. The next check of the time left ends the
        // wait once the deadline has passed.
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = read(out_fd_, buffer, sizeof buffer);
        if (got <= 0) {
            return std::nullopt;
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

// Blocks until the child's error stream closes. Later calls skip the join and return the same
// text.
std::string ChildProcess::error_output() {
    if (error_reader_.joinable()) {
        error_reader_.join();
    }
    return error_text_;
}

void ChildProcess::signal(int number) const { kill(pid_, number); }

// Polls waitpid with WNOHANG every 20 ms. Once the child is reaped, later calls reuse status_.
// Example: exit(3) gives 3, while a timeout and a death by signal both give nothing.
std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!reaped_) {
        const pid_t done = waitpid(pid_, &status_, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= until) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!WIFEXITED(status_)) {
        return std::nullopt;
    }
    return WEXITSTATUS(status_);
}

}  // namespace zv::test
