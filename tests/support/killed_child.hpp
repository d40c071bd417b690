#pragma once

#include <functional>

namespace zv::test {

// Runs the work in a child process that every one of its threads stops at each system call; at
// each stop, while the child stands still, the parent asks `kill_now`, and the first yes kills the
// child there (SIGKILL). The child cannot run past the moment the question looks for, however
// loaded the machine: a kill point is met on every run. The work may also end the child with its
// own SIGKILL. True when the child died of SIGKILL; false when it ended first or could not be run.
bool killed_when(const std::function<void()>& work, const std::function<bool()>& kill_now);

}  // namespace zv::test
