/*
 * Ends the process immediately after flushing every C output stream, writing the start error
 * first.
 */
#include "host/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace zv::host {

void fatal_start_error(std::string_view message) noexcept {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    end_process(kFatalExitCode);
}

void end_process(int code) noexcept {
    std::fflush(nullptr);
    // _Exit runs no atexit handlers and no static destructors.
    std::_Exit(code);
}

}  // namespace zv::host
