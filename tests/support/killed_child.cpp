#include "support/killed_child.hpp"

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace zv::test {
namespace {

constexpr int kSystemCallStop = SIGTRAP | 0x80;

// The signal to hand back to a stopped thread: none for the tracer's own stops (system calls,
// a new thread's start, the child's first stop), the one it received otherwise.
int signal_to_pass_on(int status) {
    const int stop_signal = WSTOPSIG(status);
    const bool tracer_stop = stop_signal == kSystemCallStop || stop_signal == SIGTRAP || stop_signal == SIGSTOP;
    return tracer_stop ? 0 : stop_signal;
}

bool died_of_kill(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

// Follows every thread of the child from stop to stop until the child is gone.
bool follow_until_gone(pid_t child, const std::function<bool()>& kill_now) {
    for (;;) {
        int status = 0;
        const pid_t thread = waitpid(-child, &status, __WALL);  // any thread of its group
        if (thread == -1) {
            return false;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (thread == child) {
                return died_of_kill(status);
            }
            continue;  // one of its threads ended
        }
        if (WSTOPSIG(status) == kSystemCallStop && kill_now()) {
            kill(child, SIGKILL);
        }
        ptrace(PTRACE_SYSCALL, thread, nullptr, signal_to_pass_on(status));
    }
}

}  // namespace

bool killed_when(const std::function<void()>& work, const std::function<bool()>& kill_now) {
    const pid_t child = fork();
    if (child == -1) {
        return false;
    }
    if (child == 0) {
        setpgid(0, 0);  // its threads are waited for as one group, apart from the parent's other children
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);  // waits for the parent to follow it
        try {
            work();
        } catch (...) {
            _exit(1);  // never back into the test runner's code in the child
        }
        _exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
        return false;
    }
    // The child dies with the parent, and its threads are followed as they are made.
    constexpr long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL;
    if (ptrace(PTRACE_SETOPTIONS, child, nullptr, options) != 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return false;
    }
    ptrace(PTRACE_SYSCALL, child, nullptr, 0);
    try {
        return follow_until_gone(child, kill_now);
    } catch (...) {
        // The question failed: the child is not left stopped for the rest of the run.
        kill(child, SIGKILL);
        while (waitpid(-child, &status, __WALL) != -1) {
        }
        throw;
    }
}

}  // namespace zv::test
