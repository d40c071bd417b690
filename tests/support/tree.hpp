#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace zv::test {

// Every entry under a folder, relative, folders ending with "/", in byte order: a whole tree in
// one value that a test compares with the tree it expects.
std::set<std::string> tree_of(const std::filesystem::path& root);

// The names directly inside a folder, in byte order.
std::set<std::string> names_in(const std::filesystem::path& folder);

}  // namespace zv::test
