#pragma once

#include "core/path_guard.hpp"
#include "platform/io_error.hpp"

#include <filesystem>
#include <stdexcept>
#include <utility>

namespace zv::test {

// A test's folder pinned as the root that a writer writes below, made when missing; a folder that
// cannot be pinned fails the test where it is asked for.
inline core::OutputRoot output_root(const std::filesystem::path& folder) {
    auto root = core::OutputRoot::pin(folder, true);
    if (!root) {
        throw std::runtime_error("output root " + folder.string() + ": " + platform::error_text(root.error()));
    }
    return std::move(*root);
}

}  // namespace zv::test
