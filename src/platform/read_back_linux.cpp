#if defined(__linux__)

#include "platform/read_back.hpp"
#include "text/failure.hpp"

#include <fcntl.h>

#include <utility>

namespace zv::platform {

namespace {

// Drops the file's clean pages (it was flushed already), so that its next reads come from the
// storage itself rather than from memory.
void evict_cached_pages(const Handle& file) noexcept { (void)posix_fadvise(file.fd(), 0, 0, POSIX_FADV_DONTNEED); }

}  // namespace

// The written handle itself: once its clean pages are dropped, its reads go to the device.
struct ReadBack::State {
    const Handle* written = nullptr;
};

ReadBack::ReadBack(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}
ReadBack::ReadBack(ReadBack&&) noexcept = default;
ReadBack& ReadBack::operator=(ReadBack&&) noexcept = default;
ReadBack::~ReadBack() = default;

IoResult<std::size_t> ReadBack::read(std::span<std::byte> buffer) { return read_handle(*state_->written, buffer); }

void prepare_read_back(const Handle& written) noexcept {
    evict_cached_pages(written);
    request_pages(written);
}

IoResult<ReadBack> open_read_back(const Handle& written, CachedPages pages) {
    if (pages == CachedPages::drop) {
        evict_cached_pages(written);
    }
    advise_sequential_reading(written);
    ZV_TRY(rewind_handle(written));
    return ReadBack(std::make_unique<ReadBack::State>(ReadBack::State{&written}));
}

}  // namespace zv::platform

#endif
