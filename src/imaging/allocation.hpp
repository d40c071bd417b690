#pragma once

// The large buffers of decoding (file content, samples, pixels) are sized from the picture; when
// the memory is not there the picture is refused like any other, instead of ending the task.

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::imaging {

inline constexpr std::string_view kOutOfMemory = "Mémoire insuffisante pour ce média";

template <class T>
[[nodiscard]] bool try_resize(std::vector<T>& buffer, std::size_t count) noexcept {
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
        if (pixels.size() > kept_.size()) {
            kept_ = std::move(pixels);
        }
    }

private:
    std::vector<std::uint8_t> kept_;
};

}  // namespace zv::imaging
