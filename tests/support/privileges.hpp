#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace zv::test {

// Runs a check in a child process without root's rights, so that permission bits apply even when
// the suite runs as root. Returns whether the check held.
bool holds_without_privileges(const std::function<bool()>& check);

// A new folder no one may write in, made in `parent`, which is opened to everyone for reading and
// passing: a check without privileges reaches the folder and is refused only there.
std::filesystem::path make_read_only_folder(const std::filesystem::path& parent, std::string_view name);

}  // namespace zv::test
