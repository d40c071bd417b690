#pragma once

// The reply of the ratings list: one member per rated file, path → rating (0 to 5).

#include <cstdint>
#include <map>
#include <string>

namespace zv::records {

// std::map keeps the paths in ascending byte order, the order of the reply's members
// (an upper-case path before a lower-case one).
using MediaRatings = std::map<std::string, std::int64_t>;

// Compact: "{}" when empty, else {"path":rating,...}.
std::string serialize_media_ratings(const MediaRatings& ratings);

}  // namespace zv::records
