#pragma once

// Folder trees deeper than the system resolves as one path text, made and removed one held folder at
// a time, for the tests of the walk and of its callers.

#include "platform/fd.hpp"
#include "support/temp_dir.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::test {

inline platform::Fd open_folder_fd(int dirfd, const std::string& name) {
    return platform::Fd(openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

inline void write_at(int dirfd, const std::string& name, std::string_view bytes) {
    const platform::Fd file(openat(dirfd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    ASSERT_TRUE(file.valid()) << name;
    ASSERT_EQ(write(file.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

inline platform::Fd make_folder_at(int dirfd, const std::string& name) {
    EXPECT_EQ(mkdirat(dirfd, name.c_str(), 0755), 0) << name;
    return open_folder_fd(dirfd, name);
}

// Makes `depth` nested folders named `name` under base, one descriptor at a time; at_level acts in
// each of them (level 1 is the first below base).
inline void make_chain(int base, std::size_t depth, const std::string& name,
                       const std::function<void(int folder, std::size_t level)>& at_level) {
    platform::Fd folder(dup(base));
    for (std::size_t level = 1; level <= depth; ++level) {
        folder = make_folder_at(folder.get(), name);
        ASSERT_TRUE(folder.valid()) << "level " << level;
        at_level(folder.get(), level);
    }
}

inline std::vector<std::pair<std::string, bool>> entries_at(int dirfd) {
    std::vector<std::pair<std::string, bool>> entries;
    DIR* stream = fdopendir(dup(dirfd));
    if (stream == nullptr) {
        return entries;
    }
    rewinddir(stream);
    while (const dirent* record = readdir(stream)) {
        const std::string name = record->d_name;
        if (name != "." && name != "..") {
            entries.emplace_back(name, record->d_type == DT_DIR);
        }
    }
    closedir(stream);
    return entries;
}

// Empties a folder tree of any depth holding one folder open at a time, climbing back through "..".
inline void remove_deep_contents(const std::filesystem::path& root) {
    platform::Fd folder = open_folder_fd(AT_FDCWD, root.string());
    std::vector<std::string> names;
    while (folder.valid()) {
        const auto entries = entries_at(folder.get());
        const auto sub = std::ranges::find_if(entries, [](const auto& entry) { return entry.second; });
        if (sub != entries.end()) {
            names.push_back(sub->first);
            folder = open_folder_fd(folder.get(), sub->first);
            continue;
        }
        for (const auto& entry : entries) {
            unlinkat(folder.get(), entry.first.c_str(), 0);
        }
        if (names.empty()) {
            return;
        }
        folder = open_folder_fd(folder.get(), "..");
        unlinkat(folder.get(), names.back().c_str(), AT_REMOVEDIR);
        names.pop_back();
    }
}

// A temporary folder that may hold a tree too deep for TempDir's own removal.
class DeepTempDir {
public:
    ~DeepTempDir() { remove_deep_contents(dir_.path()); }
    const test::TempDir& dir() const noexcept { return dir_; }
    platform::Fd fd() const { return open_folder_fd(AT_FDCWD, dir_.path().string()); }

private:
    test::TempDir dir_;
};

// Lowers the process's descriptor limit for the life of the object.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t soft) {
        getrlimit(RLIMIT_NOFILE, &previous_);
        rlimit lowered = previous_;
        lowered.rlim_cur = std::min(soft, previous_.rlim_max);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &previous_); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

private:
    rlimit previous_{};
};

inline std::filesystem::path repeated(const std::filesystem::path& base, const std::string& name, std::size_t times) {
    std::filesystem::path path = base;
    for (std::size_t i = 0; i < times; ++i) {
        path /= name;
    }
    return path;
}

}  // namespace zv::test
