#pragma once

// Finds the complete JPEG streams that a RAW camera file carries (EXIF thumbnail, screen preview,
// full-size preview) by their markers alone. Whether a candidate really decodes is decided later by
// qualified decoding.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zv::imaging {

// A stream from the first byte of its start-of-image marker to the last byte of the first
// end-of-image marker after it, both included; it always lies wholly inside the scanned bytes.
struct JpegSegment {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;

    friend bool operator==(const JpegSegment&, const JpegSegment&) = default;
};

inline constexpr std::size_t kMaxJpegSegments = 16;
inline constexpr std::uint64_t kMinJpegSegmentBytes = 2048;

// At most 16 candidates, in increasing offset, not overlapping. A candidate starts with FF D8 FF
// followed by a marker that may open a JPEG header (a table, a restart interval, a frame header, an
// application segment or a comment), ends at the first FF D9 after it (even
// when that end marker belongs to a thumbnail nested in the header), is at least 2,048 bytes long,
// and has a header that reaches its start of scan within 64 markers and inside the candidate. After
// a rejected start the scan goes on one byte further; after an accepted one, just past its end.
// One pass: the position of the next end marker is found once and reused by every start before it.
std::vector<JpegSegment> find_jpeg_segments(std::span<const std::uint8_t> bytes);

// The shortest candidate, the first one among equals; nothing when there is none.
std::optional<JpegSegment> smallest_jpeg_segment(std::span<const std::uint8_t> bytes);

}  // namespace zv::imaging
