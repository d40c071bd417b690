#include "imaging/jpeg_segments.hpp"

#include <cstring>

namespace zv::imaging {

namespace {

constexpr int kMaxHeaderMarkers = 64;

// The markers a JPEG header may open with: tables (quantisation DB, Huffman C4, arithmetic
// conditioning CC), a restart interval (DD), a frame header (C0 to CF but for the reserved C8), an
// application segment (E0 to EF) or a comment (FE). Cameras write their previews with the Huffman
// tables first (FF D8 FF C4).
bool may_open_header(std::uint8_t marker) {
    return marker == 0xDB || marker == 0xDD || marker == 0xFE || (marker & 0xF0) == 0xE0 ||
           ((marker & 0xF0) == 0xC0 && marker != 0xC8);
}

bool is_stream_start(std::span<const std::uint8_t> bytes, std::uint64_t pos) {
    return bytes[pos] == 0xFF && bytes[pos + 1] == 0xD8 && bytes[pos + 2] == 0xFF && may_open_header(bytes[pos + 3]);
}

// The first end marker at or after a position. Positions are asked in increasing order, so a found
// marker answers every later question up to its own position, and "none" answers all of them: the
// buffer is searched once in all.
class EndMarkers {
public:
    explicit EndMarkers(std::span<const std::uint8_t> bytes) : bytes_(bytes), found_(0) {}

    // The position k (of the D9 byte) with k ≥ from, or nothing. `from` is at least 1.
    std::optional<std::uint64_t> first_from(std::uint64_t from) {
        if (found_ < from && !none_) {
            found_ = search(from);
            none_ = found_ == bytes_.size();
        }
        return none_ ? std::nullopt : std::optional(found_);
    }

private:
    std::uint64_t search(std::uint64_t from) const {
        const std::uint8_t* data = bytes_.data();
        const std::uint64_t size = bytes_.size();
        for (std::uint64_t k = from; k < size;) {
            const void* hit = std::memchr(data + k, 0xD9, static_cast<std::size_t>(size - k));
            if (hit == nullptr) {
                return size;
            }
            k = static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - data);
            if (data[k - 1] == 0xFF) {
                return k;
            }
            ++k;
        }
        return size;
    }

    std::span<const std::uint8_t> bytes_;
    std::uint64_t found_;
    bool none_ = false;
};

// Walks the header segments from just after FF D8 until the start of scan, inside the candidate.
bool header_reaches_scan(std::span<const std::uint8_t> bytes, std::uint64_t pos, std::uint64_t length) {
    std::uint64_t q = 2;
    for (int used = 0; used < kMaxHeaderMarkers; ++used) {
        if (q + 4 > length || bytes[pos + q] != 0xFF) {
            return false;
        }
        const std::uint8_t marker = bytes[pos + q + 1];
        if (marker == 0xFF) {
            q += 1;
            continue;
        }
        if (marker == 0xD8 || marker == 0xD9) {
            return false;
        }
        if (marker == 0xDA) {
            return true;
        }
        const std::uint64_t segment = std::uint64_t{bytes[pos + q + 2]} << 8 | bytes[pos + q + 3];
        if (segment < 2) {
            return false;
        }
        q += 2 + segment;
    }
    return false;
}

}  // namespace

std::vector<JpegSegment> find_jpeg_segments(std::span<const std::uint8_t> bytes) {
    std::vector<JpegSegment> found;
    const std::uint64_t n = bytes.size();
    EndMarkers ends(bytes);
    std::uint64_t pos = 0;
    while (pos + 4 < n && found.size() < kMaxJpegSegments) {
        if (bytes[pos] != 0xFF) {
            // A start begins with FF: the bytes up to the next FF are skipped at memchr's pace,
            // which is most of a RAW file's window.
            const void* next = std::memchr(bytes.data() + pos, 0xFF, static_cast<std::size_t>(n - 4 - pos));
            if (next == nullptr) {
                break;
            }
            pos = static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(next) - bytes.data());
        }
        if (!is_stream_start(bytes, pos)) {
            ++pos;
            continue;
        }
        const auto end = ends.first_from(pos + 3);
        if (!end) {
            break;  // no end marker anywhere further: no later start can end either
        }
        const std::uint64_t length = *end - pos + 1;
        if (length < kMinJpegSegmentBytes || !header_reaches_scan(bytes, pos, length)) {
            ++pos;
            continue;
        }
        found.push_back({pos, length});
        pos += length;
    }
    return found;
}

std::optional<JpegSegment> smallest_jpeg_segment(std::span<const std::uint8_t> bytes) {
    std::optional<JpegSegment> smallest;
    for (const JpegSegment& segment : find_jpeg_segments(bytes)) {
        if (!smallest || segment.length < smallest->length) {
            smallest = segment;
        }
    }
    return smallest;
}

}  // namespace zv::imaging
