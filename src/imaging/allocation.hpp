#pragma once

// The large buffers of decoding (file content, samples, pixels) are sized from the picture; when
// the memory is not there the picture is refused like any other, instead of ending the task.

#include "imaging/decode_budget.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zv::imaging {

inline constexpr std::string_view kOutOfMemory = "Mémoire insuffisante pour ce média";

// The allocator of buffers that a read fills whole at once (a file's content): a container that
// grows without being given a value leaves the new elements as they are, instead of clearing
// bytes that the read overwrites at once. Whoever grows such a buffer writes every element before
// anything reads it, or shrinks it back to what was written.
template <class T>
struct UnclearedAllocator : std::allocator<T> {
    UnclearedAllocator() noexcept = default;
    template <class U>
    explicit(false) UnclearedAllocator(const UnclearedAllocator<U>& /*other*/) noexcept {}

    template <class U>
    void construct(U* place) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(place)) U;
    }
    template <class U, class... Args>
    void construct(U* place, Args&&... args) {
        std::construct_at(place, std::forward<Args>(args)...);
    }
};

template <class T, class Allocator>
[[nodiscard]] bool try_resize(std::vector<T, Allocator>& buffer, std::size_t count) noexcept {
    try {
        buffer.resize(count);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

// The pixel memory of a caller that decodes one picture after another (a folder being measured),
// kept from one picture to the next: a decode takes it, and the caller gives the picture's pixels
// back once it is done with them. A full-size picture is tens of megabytes; a new buffer for each
// would be cleared and then faulted in page by page, which costs as much as decoding it. A buffer
// taken again keeps its pages and is not cleared: the decoder writes every sample before anything
// reads it. Only a picture larger than the one before clears the bytes it adds (a std::vector
// cannot grow otherwise). One caller, one thread; the memory is freed with the object.
class PixelMemory {
public:
    // A memory whose kept buffer stays counted in the process's decode budget: a picture's pixels
    // come back with the share of the budget they held, which the next decode into this memory
    // takes over. Workers that decode at once each keep their buffer so, and together hold no more
    // than the budget. Pixels given back without their share are freed. Its decodes go through
    // decode_budgeted_picture_file, which waits for the share a decode gave up for.
    [[nodiscard]] static PixelMemory counted() noexcept {
        PixelMemory memory;
        memory.counted_ = true;
        return memory;
    }

    // The share of the budget that a decode into this memory holds at its peak, `bytes`. A plain
    // memory waits for it. A counted one takes its kept buffer's share when that covers them;
    // otherwise it frees the buffer and takes the share only when free at once: when not, it gives
    // nothing and remembers the share, which wait_for_share waits for once the caller has let go
    // of what it holds for the picture (its file's bytes), so that nothing is held while waiting.
    [[nodiscard]] std::optional<DecodeBudget::Reservation> reserve_for(std::uint64_t bytes) {
        if (!counted_) {
            return decode_budget().reserve(bytes);
        }
        const std::uint64_t wanted = std::min(bytes, decode_budget().capacity());  // as the budget serves it
        if (kept_share_.bytes() >= wanted) {
            return std::exchange(kept_share_, {});
        }
        clear();
        auto share = decode_budget().try_reserve(wanted);
        if (!share) {
            wanted_share_ = wanted;
        }
        return share;
    }

    // True when a decode into this memory gave up for want of its share.
    [[nodiscard]] bool waits_for_share() const noexcept { return wanted_share_ > 0; }

    // Waits for the share a decode gave up for and keeps it for the next decode.
    void wait_for_share() { kept_share_ = decode_budget().reserve(std::exchange(wanted_share_, 0)); }

    // Frees the kept buffer, giving back its share.
    void clear() noexcept {
        kept_ = {};
        kept_share_.release();
    }

    // Moves the kept buffer into `into`, sized to `bytes`, its content left as it is. A buffer too
    // small is freed first rather than copied. False when the memory is not there.
    [[nodiscard]] bool take(std::vector<std::uint8_t>& into, std::size_t bytes) noexcept {
        into = std::exchange(kept_, {});
        if (into.capacity() < bytes) {
            into = {};
        }
        return try_resize(into, bytes);
    }

    // Keeps the larger of the buffer given and the one kept, so that the next picture of that size
    // grows nothing.
    void give_back(std::vector<std::uint8_t>&& pixels) noexcept {
        if (counted_) {
            const std::vector<std::uint8_t> freed = std::move(pixels);
            return;
        }
        if (pixels.size() > kept_.size()) {
            kept_ = std::move(pixels);
        }
    }

    // The same with the share of the budget the pixels hold, which a counted memory keeps with them
    // (the larger buffer is kept, the other freed with its share); any other lets it go.
    void give_back(std::vector<std::uint8_t>&& pixels, DecodeBudget::Reservation&& share) noexcept {
        if (!counted_) {
            give_back(std::move(pixels));
            share.release();
            return;
        }
        if (pixels.capacity() >= kept_.capacity()) {
            kept_ = std::move(pixels);
            kept_share_ = std::move(share);
            return;
        }
        std::vector<std::uint8_t>().swap(pixels);  // freed before its share goes back
        share.release();
    }

private:
    std::vector<std::uint8_t> kept_;
    bool counted_ = false;
    DecodeBudget::Reservation kept_share_;  // in a counted memory, what kept_ holds of the budget
    std::uint64_t wanted_share_ = 0;        // the share a decode gave up for, 0 when none
};

// What a counted block carries in front of it (its size and the memory that counted it), in whole
// multiples of the strictest alignment so that the caller's part stays aligned.
inline constexpr std::size_t kCountedBlockHeaderBytes =
    (2 * sizeof(void*) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

// The memory a C library takes through an allocation hook of ours during one decode (libpng's
// chunks, rows and inflate state; Little CMS's profile tags and transforms), counted against a
// limit: a request that would take the library past it is answered like memory that is not there,
// whatever size a header, a chunk or a profile tag claims, so the library refuses the picture with
// its own error instead of clearing gigabytes first. A block is given back to the memory that
// counted it, whichever hook releases it. One object per decode, used on the thread of that decode
// (several decodes at once each hold their own); it must outlive the library's handles.
class CodecMemory {
public:
    explicit CodecMemory(std::uint64_t limit) noexcept : limit_(limit) {}
    CodecMemory(const CodecMemory&) = delete;
    CodecMemory& operator=(const CodecMemory&) = delete;
    ~CodecMemory() = default;

    // A block of `bytes`, or null when it would take the holdings past the limit or the memory is
    // not there. `memory` null: a block counted by no one (a library's bookkeeping made before it
    // knows whose it is).
    [[nodiscard]] static void* allocate(CodecMemory* memory, std::size_t bytes) noexcept {
        if (memory != nullptr && bytes > memory->limit_ - memory->held_) {
            return nullptr;
        }
        if (bytes > SIZE_MAX - kCountedBlockHeaderBytes) {
            return nullptr;
        }
        auto* block = static_cast<std::byte*>(std::malloc(kCountedBlockHeaderBytes + bytes));
        if (block == nullptr) {
            return nullptr;
        }
        const Header header{bytes, memory};
        std::memcpy(block, &header, sizeof header);
        if (memory != nullptr) {
            memory->held_ += bytes;
            memory->peak_ = std::max(memory->peak_, memory->held_);
        }
        return block + kCountedBlockHeaderBytes;
    }

    static void release(void* data) noexcept {
        if (data == nullptr) {
            return;
        }
        std::byte* block = static_cast<std::byte*>(data) - kCountedBlockHeaderBytes;
        Header header;
        std::memcpy(&header, block, sizeof header);
        if (header.counted_by != nullptr) {
            header.counted_by->held_ -= header.bytes;
        }
        std::free(block);
    }

    // The size a block was asked with.
    static std::size_t size_of(const void* data) noexcept {
        Header header;
        std::memcpy(&header, static_cast<const std::byte*>(data) - kCountedBlockHeaderBytes, sizeof header);
        return header.bytes;
    }

    std::uint64_t held() const noexcept { return held_; }
    // The most ever held at once.
    std::uint64_t peak() const noexcept { return peak_; }

private:
    struct Header {
        std::size_t bytes = 0;
        CodecMemory* counted_by = nullptr;
    };
    static_assert(sizeof(Header) <= kCountedBlockHeaderBytes);

    std::uint64_t limit_;
    std::uint64_t held_ = 0;
    std::uint64_t peak_ = 0;
};

}  // namespace zv::imaging
