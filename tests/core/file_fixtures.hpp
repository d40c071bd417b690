#pragma once

// Small fixtures on real disk shared by the file-safety suites: special files, extended attributes,
// modification times, a folder on a second file system, and a real write failure. Those that only
// Linux has are left out of the Windows build; the tests that need them skip there with
// ZV_SKIP_ON_WINDOWS before using them.

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace zv::test {

#if !defined(_WIN32)
inline void make_fifo(const std::filesystem::path& path) {
    if (mkfifo(path.c_str(), 0600) != 0) {
        throw std::runtime_error("mkfifo failed");
    }
}

// Returns false when the file system refuses user attributes (the caller then says so).
inline bool set_user_xattr(const std::filesystem::path& path) {
    return setxattr(path.c_str(), "user.zorvell.test", "x", 1, 0) == 0;
}
#else
// An alternate data stream, the Windows form of data besides the content. Returns false where the
// system makes a plain file named "name:stream" beside it instead (Wine on a Unix file system).
inline bool set_user_xattr(const std::filesystem::path& path) {
    std::filesystem::path stream = path;
    stream += L":zorvell.test";
    {
        std::ofstream out(stream);
        out << 'x';
        if (!out) {
            return false;
        }
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), error)) {
        if (entry.path().filename() == stream.filename()) {
            std::filesystem::remove(entry.path(), error);
            return false;
        }
    }
    return true;
}
#endif

inline void set_modified_seconds_ago(const std::filesystem::path& path, int seconds) {
    const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(seconds);
    std::filesystem::last_write_time(path, when);
}

// The names in a folder that look like temporary files of the verified write.
inline std::vector<std::string> temporary_leftovers(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".zvkd-")) {
            names.push_back(name);
        }
    }
    return names;
}

// The size of the largest temporary copy of the verified write anywhere under the folder: a copy
// being written. A copy that takes its final name while it is looked at counts as none.
inline std::uintmax_t largest_temporary_copy(const std::filesystem::path& under) {
    std::uintmax_t largest = 0;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(under, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code gone;
        const std::uintmax_t size = it->file_size(gone);
        if (it->path().filename().string().starts_with(".zvkd-") && !gone && it->is_regular_file(gone)) {
            largest = std::max(largest, size);
        }
    }
    return largest;
}

#if !defined(_WIN32)
inline bool same_file_system(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev;
}

// A fresh folder in shared memory (tmpfs), a file system other than the one of the temporary folder.
class SharedMemoryDir {
public:
    SharedMemoryDir() {
        std::string pattern = "/dev/shm/zv-test-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp in /dev/shm failed");
        }
        path_ = pattern;
    }
    ~SharedMemoryDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    SharedMemoryDir(const SharedMemoryDir&) = delete;
    SharedMemoryDir& operator=(const SharedMemoryDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Makes every write that would grow a file beyond `bytes` fail (EFBIG) while it lives: a real write
// failure of the operating system, which works for every user, root included.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            throw std::runtime_error("setrlimit failed");
        }
    }
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previous_handler_)(int) = SIG_DFL;
};

// A folder that nobody, root included, may create entries in.
inline const std::filesystem::path kReadOnlyFolder = "/sys/kernel";
#endif

}  // namespace zv::test
