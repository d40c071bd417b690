#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zv::test {

// A program started by a test, with its standard output and error read through pipes. The
// process is ended (SIGTERM, then SIGKILL) and reaped when the object goes.
class ChildProcess {
public:
    // `environment` entries replace or add to the test's own environment; an empty value removes
    // the variable.
    ChildProcess(const std::string& program, const std::map<std::string, std::string>& environment,
                 const std::vector<std::string>& arguments = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const noexcept { return pid_; }

    // The next line of standard output, without its line end; nothing when the output ends or the
    // deadline passes first.
    std::optional<std::string> read_line(std::chrono::milliseconds deadline);

    // Everything written to the error stream; waits for the stream to close (the process's end).
    std::string error_output();

    void signal(int number) const;

    // Waits for the end of the process; its exit code, or nothing when it did not end in time or
    // ended by a signal.
    std::optional<int> wait_exit(std::chrono::milliseconds deadline);

private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::string pending_;
    std::string error_text_;
    std::thread error_reader_;  // drains the error stream so that the child never blocks on it
    bool reaped_ = false;
    int status_ = 0;
};

}  // namespace zv::test
