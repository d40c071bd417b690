/*
 * Writes the ratings map as one compact JSON object, with members in the map's key order.
 */
#include "records/media_ratings.hpp"

#include "json/codec.hpp"
#include "json/writer.hpp"

namespace zv::records {

std::string serialize_media_ratings(const MediaRatings& ratings) {
    std::string out = "{";
    for (const auto& [path, rating] : ratings) {
        // Only the opening brace comes before the first member, so a size above 1 means a comma is
        // needed.
        if (out.size() > 1) {
            out += ',';
        }
        json::append_json_string(out, path);
        out += ':';
        json::Codec<std::int64_t>::write(out, rating);
    }
    out += '}';
    return out;
}

}  // namespace zv::records
