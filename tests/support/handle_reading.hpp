#pragma once

// Header only: the support library is built without the program's modules, and only the suites
// that hold handles include this.

#include "platform/native_fs.hpp"

#include <cstddef>
#include <string>

namespace zv::test {

// The rest of a file through its handle, up to the end or the first read that fails.
inline std::string read_all(const platform::Handle& file) {
    std::string content;
    std::byte buffer[4096];
    while (true) {
        const auto count = platform::read_handle(file, buffer);
        if (!count || *count == 0) {
            return content;
        }
        content.append(reinterpret_cast<const char*>(buffer), *count);
    }
}

}  // namespace zv::test
