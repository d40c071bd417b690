#pragma once

// The large buffers of decoding (file content, samples, pixels) are sized from the picture; when
// the memory is not there the picture is refused like any other, instead of ending the task.

#include <cstddef>
#include <new>
#include <stdexcept>
#include <string_view>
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

}  // namespace zv::imaging
