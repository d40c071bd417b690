#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zv::platform {

// The separator of relative and displayed paths on this system.
constexpr char native_separator() noexcept { return '/'; }

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes) noexcept;

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Number of UTF-16 units of valid UTF-8 text.
std::size_t utf16_length(std::string_view utf8) noexcept;

// A path as it is shown to the user: native separators, bad sequences as U+FFFD.
std::string display_path(const std::filesystem::path& path);

// Joins a relative display path and one name with the native separator ("" + name gives name).
std::string join_display(std::string_view relative, std::string_view name);

}  // namespace zv::platform
