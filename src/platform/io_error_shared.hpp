#pragma once

// What the Linux and Windows sides of the error texts share: included by io_error*.cpp only.

#include <string>

namespace zv::platform {

// The system's description of one of its error codes (strerror on Linux; on Windows the system's
// message in the user's language), without trailing white space.
std::string os_error_message(int code);

}  // namespace zv::platform
