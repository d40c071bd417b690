#pragma once

// UTF-16 as the Windows interfaces speak it, beside the UTF-8 of every other layer. Windows names
// may hold unpaired surrogates; they travel as their three-byte generalised UTF-8 forms so that a
// name read from a listing opens again, and every display shows them as U+FFFD (they are not
// valid UTF-8).

#include <optional>
#include <string>
#include <string_view>

namespace zv::platform {

// UTF-16 of UTF-8 text; nothing for text that is not valid UTF-8.
std::optional<std::u16string> utf16_of_utf8(std::string_view text);

// UTF-16 of a name as the listing gave it: valid UTF-8 and the generalised forms of lone
// surrogates both convert back; any other ill-formed sequence gives nothing.
std::optional<std::u16string> utf16_of_name(std::string_view name);

// A Windows name as bytes: UTF-8, with unpaired surrogates in their generalised form.
std::string name_of_utf16(std::u16string_view units);

// UTF-8 text of UTF-16, unpaired surrogates shown as U+FFFD.
std::string lossy_utf8_of_utf16(std::u16string_view units);

}  // namespace zv::platform
