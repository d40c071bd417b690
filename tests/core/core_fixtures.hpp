#pragma once

// What several file-safety suites share: the digest a test compares copies by, and a journal
// attachment that accepts every journal.

#include "core/checksum.hpp"
#include "core/media_sort.hpp"
#include "platform/io_error.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace zv::core {

inline std::string checksum_of(std::string_view content) { return to_hex(sha256_bytes(content)); }

inline const JournalAttachment kAttachAnywhere = [](const std::filesystem::path&) -> platform::IoResult<void> {
    return {};
};

}  // namespace zv::core
