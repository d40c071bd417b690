#pragma once

#include <string>
#include <string_view>

// Letter case in every script, as the file systems of the studio's drives fold it when they compare
// names. On Linux ICU's root rules map it in full (one character may become several: "ß" gives
// "SS"); Windows maps one UTF-16 unit to one, as NTFS does, so there "ß" stays "ß". An ill-formed
// UTF-8 sequence becomes U+FFFD first.
namespace zv::text {

std::string upper_case(std::string_view utf8);
std::string lower_case(std::string_view utf8);

}  // namespace zv::text
