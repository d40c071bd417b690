#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace zv::text {

// The message `pattern` with each "{}" replaced by the next of `values`, in order; placeholders
// beyond the values stay as they are.
inline std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string text;
    text.reserve(pattern.size() + 32);
    auto value = values.begin();
    std::size_t start = 0;
    for (std::size_t at = pattern.find("{}"); at != std::string_view::npos && value != values.end();
         at = pattern.find("{}", start)) {
        text.append(pattern, start, at - start);
        text.append(*value++);
        start = at + 2;
    }
    text.append(pattern, start);
    return text;
}

}  // namespace zv::text
