#pragma once

#include <string>

namespace zv::text {

// The text with its ASCII letters in upper case and every other byte as it was: how file
// extensions and fixed names are compared, whatever the case a camera or a studio wrote them in.
std::string upper_ascii(std::string text);

}  // namespace zv::text
