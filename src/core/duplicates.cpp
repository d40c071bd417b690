#include "core/duplicates.hpp"

#include "core/checksum.hpp"
#include "core/folder_walk.hpp"
#include "core/path_guard.hpp"
#include "platform/path_text.hpp"
#include "runtime/at_once.hpp"
#include "text/failure.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

namespace zv::core {

namespace {

namespace fs = std::filesystem;

template <class Value>
using Outcome = std::expected<Value, std::string>;

// One file of the walk that shares its size with another: its place in the walk's list and its size.
struct SizedFile {
    std::size_t index = 0;
    std::uint64_t size = 0;
};

// The files whose size another file has, in walk order; a file whose size is unique is never read.
Outcome<std::vector<SizedFile>> files_of_shared_size(const fs::path& root, const std::vector<fs::path>& files) {
    auto walked = ZV_TRY(WalkedFiles::open(root));
    std::vector<std::uint64_t> sizes;
    sizes.reserve(files.size());
    std::unordered_map<std::uint64_t, std::size_t> files_per_size;
    for (const auto& file : files) {
        const auto size = ZV_TRY(walked.size_of(file));
        sizes.push_back(size);
        ++files_per_size[size];
    }
    std::vector<SizedFile> shared;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files_per_size[sizes[i]] > 1) {
            shared.push_back({i, sizes[i]});
        }
    }
    return shared;
}

// ---- reading the files on a few threads -------------------------------------------------------

// Reading is bound by the storage's latency far more than by the processor: a few reads in flight
// at once keep a solid-state drive busy, where one thread would wait for each file in turn.
constexpr std::size_t kReadingThreads = 4;

// What is done with one opened file.
using FileReading = std::function<Outcome<Sha256Digest>(const platform::Handle& file)>;

// Reads files of the walk on several threads, each reaching them through folders of its own, and
// gives each file's digest at its place in the list. Files are taken in the list's order and none
// is taken once one failed, so that every file before the first failure was read and the failure
// reported is always the first in the list, as one thread would have met it.
class ParallelReading {
public:
    ParallelReading(const fs::path& root, const std::vector<fs::path>& files, std::span<const SizedFile> work,
                    FileReading reading)
        : root_(root), files_(files), work_(work), reading_(std::move(reading)), results_(work.size()) {}

    Outcome<std::vector<Sha256Digest>> run() {
        runtime::for_each_at_once(std::min(kReadingThreads, work_.size()), [this](std::size_t) { serve(); });
        return collect();
    }

private:
    void serve() noexcept {
        try {
            auto walked = WalkedFiles::open(root_);
            while (!failed_.load()) {
                const std::size_t next = next_.fetch_add(1);
                if (next >= work_.size()) {
                    return;
                }
                const fs::path& file = files_[work_[next].index];
                results_[next] = walked ? read_one(*walked, file) : text::fail(walked.error());
                if (!*results_[next]) {
                    failed_.store(true);
                }
            }
        } catch (...) {
            // Thrown again on the calling thread, as it would have been had it read alone.
            failed_.store(true);
            const std::lock_guard lock(thrown_mutex_);
            thrown_ = std::current_exception();
        }
    }

    Outcome<Sha256Digest> read_one(WalkedFiles& walked, const fs::path& file) const {
        const auto opened = ZV_TRY(walked.open_file(file));
        return reading_(opened);
    }

    Outcome<std::vector<Sha256Digest>> collect() {
        if (thrown_) {
            std::rethrow_exception(thrown_);
        }
        std::vector<Sha256Digest> digests;
        digests.reserve(results_.size());
        for (auto& result : results_) {
            if (!result) {
                continue;  // not taken: a failure comes later in the list
            }
            if (!*result) {
                return std::unexpected(std::move(result->error()));
            }
            digests.push_back(**result);
        }
        return digests;
    }

    const fs::path& root_;
    const std::vector<fs::path>& files_;
    std::span<const SizedFile> work_;
    FileReading reading_;
    std::vector<std::optional<Outcome<Sha256Digest>>> results_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::mutex thrown_mutex_;
    std::exception_ptr thrown_;
};

// ---- grouping by content ----------------------------------------------------------------------

// Files of equal size and different content almost always differ within their first page: one
// small read of each tells most of them apart, and only files that may be equal are read whole. A
// file no longer than that page is read whole at once, and that digest is its checksum.
constexpr std::size_t kFirstBlockBytes = 4096;

Outcome<Sha256Digest> first_block_digest(const platform::Handle& file) {
    std::array<std::byte, kFirstBlockBytes> block{};
    const std::size_t total = ZV_TRY(platform::read_handle_until_full(file, block));
    return sha256_bytes(std::span(block).first(total));
}

Outcome<Sha256Digest> whole_digest(const platform::Handle& file) { return ZV_TRY(hash_handle(file)); }

struct ContentKey {
    std::uint64_t size = 0;
    Sha256Digest digest{};

    friend bool operator==(const ContentKey&, const ContentKey&) = default;
};

struct ContentKeyHash {
    std::size_t operator()(const ContentKey& key) const noexcept {
        std::uint64_t bits = 0;
        std::memcpy(&bits, key.digest.data(), sizeof bits);
        return std::hash<std::uint64_t>{}(bits ^ key.size);
    }
};

// The files that share their size and digest with another file; each list keeps the work's order.
using SharedContent = std::unordered_map<ContentKey, std::vector<SizedFile>, ContentKeyHash>;

SharedContent group_by_content(std::span<const SizedFile> work, const std::vector<Sha256Digest>& digests) {
    SharedContent groups;
    for (std::size_t i = 0; i < work.size(); ++i) {
        groups[ContentKey{work[i].size, digests[i]}].push_back(work[i]);
    }
    std::erase_if(groups, [](const auto& entry) { return entry.second.size() < 2; });
    return groups;
}

Outcome<SharedContent> read_and_group(const fs::path& root, const std::vector<fs::path>& files,
                                      std::span<const SizedFile> work, FileReading reading) {
    auto digests = ZV_TRY(ParallelReading(root, files, work, std::move(reading)).run());
    return group_by_content(work, digests);
}

// The files still to be read whole, in walk order: those longer than their first block.
std::vector<SizedFile> files_to_read_whole(const SharedContent& same_start) {
    std::vector<SizedFile> candidates;
    for (const auto& [key, same] : same_start) {
        if (key.size > kFirstBlockBytes) {
            candidates.insert(candidates.end(), same.begin(), same.end());
        }
    }
    std::ranges::sort(candidates, {}, &SizedFile::index);
    return candidates;
}

DuplicateGroup group_of(const ContentKey& key, const std::vector<SizedFile>& same, const std::vector<fs::path>& files) {
    // The walk lists files in ascending path order, component by component; each group keeps it.
    DuplicateGroup group{to_hex(key.digest), key.size, same.size(), (same.size() - 1) * key.size, {}};
    for (const auto& file : same) {
        group.files.push_back(platform::display_path(files[file.index]));
    }
    return group;
}

Outcome<std::vector<DuplicateGroup>> duplicate_groups(const fs::path& root, const std::vector<fs::path>& files) {
    const auto shared_size = ZV_TRY(files_of_shared_size(root, files));
    const auto same_start = ZV_TRY(read_and_group(root, files, shared_size, first_block_digest));
    const auto candidates = files_to_read_whole(same_start);
    const auto same_content = ZV_TRY(read_and_group(root, files, candidates, whole_digest));
    std::vector<DuplicateGroup> groups;
    for (const auto& [key, same] : same_start) {
        if (key.size <= kFirstBlockBytes) {
            groups.push_back(group_of(key, same, files));
        }
    }
    for (const auto& [key, same] : same_content) {
        groups.push_back(group_of(key, same, files));
    }
    return groups;
}

}  // namespace

std::expected<DuplicateReport, std::string> scan_duplicate_groups(const std::filesystem::path& folder) {
    auto files = ZV_TRY(inventory_folder_strict(folder));
    auto groups = ZV_TRY(duplicate_groups(folder, files));
    DuplicateReport report;
    report.total_files = files.size();
    report.groups = std::move(groups);
    // Largest saving first; among equal savings the first file's path decides, so that a second
    // analysis of an unchanged folder lists its groups in the same order.
    std::ranges::sort(report.groups, [](const DuplicateGroup& a, const DuplicateGroup& b) {
        if (a.recoverable_bytes != b.recoverable_bytes) {
            return a.recoverable_bytes > b.recoverable_bytes;
        }
        return a.files.front() < b.files.front();
    });
    for (const auto& group : report.groups) {
        report.redundant_files += group.count - 1;
        report.recoverable_bytes += group.recoverable_bytes;
    }
    report.duplicate_groups = report.groups.size();
    return report;
}

}  // namespace zv::core
