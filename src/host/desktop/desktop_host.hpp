#pragma once

#include "host/application.hpp"

namespace zv::host {

// The desktop program: builds the configuration on its own thread, opens the window `main` with
// the embedded front end, runs the application's setup, then serves the page's commands until
// the window is destroyed. Never returns: the process ends with the event loop (exit code 0), or
// with exit code 101 on a fatal start-up error.
[[noreturn]] void run_desktop(Application application);

}  // namespace zv::host
