#include "core/checksum.hpp"

#include "core/path_guard.hpp"
#include "runtime/latch.hpp"
#include "text/failure.hpp"

#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace zv::core {

void RunningSha256::update(std::span<const std::byte> bytes) { engine_.update(bytes); }

void RunningSha256::update(std::string_view bytes) { update(std::as_bytes(std::span(bytes.data(), bytes.size()))); }

Sha256Digest RunningSha256::finish() { return engine_.finish(); }

Sha256Digest sha256_bytes(std::span<const std::byte> bytes) {
    RunningSha256 hash;
    hash.update(bytes);
    return hash.finish();
}

Sha256Digest sha256_bytes(std::string_view bytes) {
    return sha256_bytes(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

void sha256_write_u64(RunningSha256& hash, std::uint64_t value) {
    std::array<std::byte, 8> little_endian{};
    for (auto& byte : little_endian) {
        byte = static_cast<std::byte>(value & 0xFFU);
        value >>= 8U;
    }
    hash.update(little_endian);
}

void sha256_write_bytes(RunningSha256& hash, std::span<const std::byte> bytes) { hash.update(bytes); }

void sha256_write_bytes(RunningSha256& hash, std::string_view bytes) { hash.update(bytes); }

std::string to_hex(const Sha256Digest& digest) {
    static constexpr std::string_view kDigits = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        text.push_back(kDigits[byte >> 4U]);
        text.push_back(kDigits[byte & 0x0FU]);
    }
    return text;
}

// ---- files ------------------------------------------------------------------------------------

using platform::Handle;
using platform::IoResult;

namespace {

// ---- reading blocks ---------------------------------------------------------------------------

constexpr std::size_t kSpareBlocks = 16;

// Spare reading blocks for the whole process, ready for the next file; reserved up front, so that
// giving a block back never allocates. A cache per thread would be released by each thread's exit,
// which the Windows runtime runs after the thread's storage is gone; this one is never destroyed.
class SpareBlocks {
public:
    static SpareBlocks& instance() {
        static auto* const kSpare = new SpareBlocks;
        return *kSpare;
    }

    // A spare block, or a new one (never zero-filled) when none is spare.
    std::unique_ptr<std::byte[]> take() {
        {
            const std::lock_guard lock(mutex_);
            if (!blocks_.empty()) {
                auto block = std::move(blocks_.back());
                blocks_.pop_back();
                return block;
            }
        }
        return std::make_unique_for_overwrite<std::byte[]>(kFileBlockBytes);
    }

    // Kept for the next file while there is room, freed otherwise.
    void give_back(std::unique_ptr<std::byte[]> block) noexcept {
        const std::lock_guard lock(mutex_);
        if (blocks_.size() < blocks_.capacity()) {
            blocks_.push_back(std::move(block));
        }
    }

private:
    SpareBlocks() { blocks_.reserve(kSpareBlocks); }

    std::mutex mutex_;
    std::vector<std::unique_ptr<std::byte[]>> blocks_;
};

// One reading block of kFileBlockBytes, taken from the spare blocks and given back when the lease
// ends.
class BlockLease {
public:
    BlockLease() : data_(SpareBlocks::instance().take()) {}
    ~BlockLease() {
        if (data_) {
            SpareBlocks::instance().give_back(std::move(data_));
        }
    }
    BlockLease(const BlockLease&) = delete;
    BlockLease& operator=(const BlockLease&) = delete;

    std::span<std::byte> span() noexcept { return {data_.get(), kFileBlockBytes}; }
    void swap(BlockLease& other) noexcept { data_.swap(other.data_); }

private:
    std::unique_ptr<std::byte[]> data_;
};

// ---- hashing helpers --------------------------------------------------------------------------

// A thread that hashes the blocks handed to it, one at a time. It lives as long as the process and
// serves one file after another, so that no file pays for starting a thread.
class HashHelper {
public:
    // Throws std::system_error when no thread can be had.
    HashHelper() : thread_([this] { run(); }) { thread_.detach(); }
    HashHelper(const HashHelper&) = delete;
    HashHelper& operator=(const HashHelper&) = delete;

    // The hash and the block must stay untouched until wait() returns.
    void submit(RunningSha256& hash, std::span<const std::byte> block) {
        hash_ = &hash;
        block_ = block;
        work_.release();
    }
    void wait() { done_.acquire(); }

private:
    [[noreturn]] void run() {
        while (true) {
            work_.acquire();
            hash_->update(block_);
            done_.release();
        }
    }

    RunningSha256* hash_ = nullptr;
    std::span<const std::byte> block_;
    runtime::BinarySemaphore work_;
    runtime::BinarySemaphore done_;
    std::thread thread_;  // last: started once everything it uses exists
};

// The idle helpers. A process-wide registry that is never destroyed: its helpers wait for work
// until the process ends, and nothing waits for them at exit.
class IdleHelpers {
public:
    static IdleHelpers& instance() {
        static auto* const kHelpers = new IdleHelpers;
        return *kHelpers;
    }

    // An idle helper, a new one when none is idle, or none when no thread can be started.
    HashHelper* take() noexcept {
        {
            const std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                HashHelper* helper = idle_.back();
                idle_.pop_back();
                return helper;
            }
        }
        try {
            return new HashHelper;
        } catch (const std::exception&) {
            return nullptr;  // no thread to be had: the caller hashes on its own thread
        }
    }

    void give_back(HashHelper* helper) noexcept {
        const std::lock_guard lock(mutex_);
        try {
            idle_.push_back(helper);
        } catch (const std::bad_alloc&) {
            // Kept out of the registry: it stays idle for the rest of the process, unused.
        }
    }

private:
    IdleHelpers() = default;

    std::mutex mutex_;
    std::vector<HashHelper*> idle_;
};

// Hashes the blocks of one file on a borrowed helper, one block behind the reading. Without a
// helper it hashes on the caller's thread: the same hash, without the overlap. On every way out it
// waits for the block in hand before the helper goes back, so that no block is freed while hashed.
class PipelinedHash {
public:
    explicit PipelinedHash(RunningSha256& hash) noexcept : hash_(hash), helper_(IdleHelpers::instance().take()) {}
    ~PipelinedHash() {
        wait();
        if (helper_ != nullptr) {
            IdleHelpers::instance().give_back(helper_);
        }
    }
    PipelinedHash(const PipelinedHash&) = delete;
    PipelinedHash& operator=(const PipelinedHash&) = delete;

    // The block must stay untouched until wait() returns.
    void submit(std::span<const std::byte> block) {
        if (helper_ == nullptr) {
            hash_.update(block);
            return;
        }
        helper_->submit(hash_, block);
        busy_ = true;
    }

    void wait() {
        if (busy_) {
            helper_->wait();
            busy_ = false;
        }
    }

private:
    RunningSha256& hash_;
    HashHelper* helper_;
    bool busy_ = false;
};

}  // namespace

// The reading loop itself, over whatever gives the file's next bytes (0 at its end).
template <typename ReadNext>
IoResult<StreamedContent> stream_checksum_blocks(ReadNext read_next, const BlockSink& sink) {
    RunningSha256 hash;
    StreamedContent streamed;
    BlockLease current;
    auto count = read_next(current.span());
    // The first blocks, on this thread.
    while (count && *count > 0 && streamed.bytes < kInlineHashBytes) {
        const auto block = current.span().first(*count);
        hash.update(block);
        if (sink) {
            ZV_TRY(sink(block));
        }
        streamed.bytes += *count;
        count = read_next(current.span());
    }
    if (count && *count > 0) {
        // A larger file: the helper hashes the current block while the next one is read. Declared
        // after both blocks, the pipeline is done with a block before either goes back.
        BlockLease next;
        PipelinedHash pipeline(hash);
        while (count && *count > 0) {
            const auto block = current.span().first(*count);
            pipeline.submit(block);
            if (sink) {
                ZV_TRY(sink(block));
            }
            streamed.bytes += *count;
            count = read_next(next.span());
            pipeline.wait();
            current.swap(next);
        }
    }
    if (!count) {
        return std::unexpected(count.error());
    }
    streamed.digest = hash.finish();
    return streamed;
}

IoResult<StreamedContent> stream_file(const Handle& file, const BlockSink& sink) {
    ZV_TRY(platform::rewind_handle(file));
    platform::advise_sequential_reading(file);
    auto streamed = ZV_TRY(stream_checksum_blocks(
        [&file](std::span<std::byte> block) { return platform::read_handle(file, block); }, sink));
    ZV_TRY(platform::rewind_handle(file));
    return streamed;
}

IoResult<Sha256Digest> hash_read_back(const Handle& written, platform::CachedPages pages) {
    auto read_back = ZV_TRY(platform::open_read_back(written, pages));
    const auto streamed =
        ZV_TRY(stream_checksum_blocks([&read_back](std::span<std::byte> block) { return read_back.read(block); }, {}));
    ZV_TRY(platform::rewind_handle(written));
    return streamed.digest;
}

IoResult<Sha256Digest> hash_handle(const Handle& file) {
    const auto streamed = ZV_TRY(stream_file(file));
    return streamed.digest;
}

IoResult<std::string> sha256_handle(const Handle& file) {
    const auto digest = ZV_TRY(hash_handle(file));
    return to_hex(digest);
}

IoResult<std::string> sha256_regular_file(const std::filesystem::path& path) {
    auto pinned = ZV_TRY(open_regular_file(path, platform::OpenMode::read_existing_file));
    auto checksum = ZV_TRY(sha256_handle(pinned.file()));
    ZV_TRY(platform::check_alternate_streams(pinned.file()));
    return checksum;
}

IoResult<bool> compare_file_contents(const std::filesystem::path& first, const std::filesystem::path& second) {
    auto first_file = ZV_TRY(open_regular_file(first, platform::OpenMode::read_existing_file));
    auto second_file = ZV_TRY(open_regular_file(second, platform::OpenMode::read_existing_file));
    const auto first_digest = ZV_TRY(hash_handle(first_file.file()));
    const auto second_digest = ZV_TRY(hash_handle(second_file.file()));
    for (const PinnedFile* file : {&first_file, &second_file}) {
        ZV_TRY(platform::check_alternate_streams(file->file()));
    }
    return first_digest == second_digest;
}

namespace {

// The safe open, keeping only the file: the folders it pinned are released on return.
IoResult<Handle> open_file_unpinned(const std::filesystem::path& path) {
    auto pinned = ZV_TRY(open_regular_file(path, platform::OpenMode::read_existing_file));
    return std::move(pinned.file());
}

}  // namespace

IoResult<std::string> sha256_file(const std::filesystem::path& path) {
    const auto file = ZV_TRY(open_file_unpinned(path));
    return sha256_handle(file);
}

}  // namespace zv::core
