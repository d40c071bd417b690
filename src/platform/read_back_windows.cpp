#if defined(_WIN32)

#include "platform/read_back.hpp"
#include "platform/windows_calls.hpp"
#include "text/failure.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace zv::platform {

namespace {

// Reads that bypass the cache must start at a sector boundary, into a buffer aligned to a sector,
// for a whole number of sectors. 4096 bytes suits every sector size in use.
constexpr std::size_t kReadBackDefaultSector = 4096;
constexpr std::size_t kReadBackLargestSector = 64 * 1024;
constexpr std::size_t kReadBackBlockBytes = 1024 * 1024;

struct ReadBackAlignedDelete {
    std::align_val_t alignment;
    void operator()(std::byte* block) const noexcept { ::operator delete[](block, alignment); }
};
using ReadBackBlock = std::unique_ptr<std::byte[], ReadBackAlignedDelete>;

bool is_power_of_two(std::size_t n) noexcept { return n != 0 && (n & (n - 1)) == 0; }

// The volume's sector size as the storage stack reports it for this file; 4096 when it reports
// nothing usable.
std::size_t read_back_sector_size(HANDLE file) noexcept {
    FILE_STORAGE_INFO storage{};
    if (!GetFileInformationByHandleEx(file, FileStorageInfo, &storage, sizeof(storage))) {
        return kReadBackDefaultSector;
    }
    const std::size_t reported =
        std::max<std::size_t>(storage.LogicalBytesPerSector, storage.PhysicalBytesPerSectorForPerformance);
    if (!is_power_of_two(reported) || reported > kReadBackLargestSector) {
        return kReadBackDefaultSector;
    }
    return std::max(reported, kReadBackDefaultSector);
}

}  // namespace

// A second handle that reads around the cache, one aligned block at a time; the caller's buffer
// takes the block's bytes in whatever pieces it asks for.
struct ReadBack::State {
    Fd file;
    ReadBackBlock block;
    std::size_t block_bytes = 0;
    std::uint64_t next_offset = 0;  // always a whole number of blocks
    std::size_t held_from = 0;
    std::size_t held_to = 0;
    bool at_end = false;

    // A read shorter than the block ends the file: the next offset would not be aligned any more.
    IoResult<void> fill() {
        OVERLAPPED place{};
        place.Offset = static_cast<DWORD>(next_offset & 0xFFFFFFFFu);
        place.OffsetHigh = static_cast<DWORD>(next_offset >> 32U);
        DWORD got = 0;
        if (!ReadFile(file.get(), block.get(), static_cast<DWORD>(block_bytes), &got, &place)) {
            const DWORD error = GetLastError();
            if (error != ERROR_HANDLE_EOF) {
                return std::unexpected(IoError::from_os(static_cast<int>(error)));
            }
            got = 0;
        }
        next_offset += got;
        held_from = 0;
        held_to = got;
        at_end = got < block_bytes;
        return {};
    }
};

ReadBack::ReadBack(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}
ReadBack::ReadBack(ReadBack&&) noexcept = default;
ReadBack& ReadBack::operator=(ReadBack&&) noexcept = default;
ReadBack::~ReadBack() = default;

IoResult<std::size_t> ReadBack::read(std::span<std::byte> buffer) {
    State& state = *state_;
    if (state.held_from == state.held_to && !state.at_end) {
        ZV_TRY(state.fill());
    }
    const std::size_t count = std::min(buffer.size(), state.held_to - state.held_from);
    if (count > 0) {
        std::memcpy(buffer.data(), state.block.get() + state.held_from, count);
    }
    state.held_from += count;
    return count;
}

// A handle cannot drop the cached pages of its file: the read-back handle bypasses them instead.
void prepare_read_back(const Handle& /*written*/) noexcept {}

IoResult<ReadBack> open_read_back(const Handle& written, CachedPages /*pages*/) {
    HANDLE reopened = ReOpenFile(written.fd(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 FILE_FLAG_NO_BUFFERING);
    if (reopened == INVALID_HANDLE_VALUE) {
        return std::unexpected(IoError::last_os());
    }
    auto state = std::make_unique<ReadBack::State>();
    state->file.reset(reopened);
    const std::size_t sector = read_back_sector_size(reopened);
    state->block_bytes = std::max(kReadBackBlockBytes, sector);
    state->block =
        ReadBackBlock(static_cast<std::byte*>(::operator new[](state->block_bytes, std::align_val_t{sector})),
                      ReadBackAlignedDelete{std::align_val_t{sector}});
    return ReadBack(std::move(state));
}

}  // namespace zv::platform

#endif
