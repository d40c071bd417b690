// The JPEG segment scan of RAW files: at most 16 candidates, in increasing offset, not
// overlapping, each at least 2,048 bytes, starting with FF D8 FF and ending with FF D9, all inside
// the bytes.

#include "fuzz_support.hpp"
#include "imaging/jpeg_segments.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zv::fuzz::require;
    const auto bytes = zv::fuzz::bytes_of(data, size);
    const auto segments = zv::imaging::find_jpeg_segments(bytes);
    require(segments.size() <= zv::imaging::kMaxJpegSegments, "at most 16 candidates");
    std::uint64_t free_from = 0;
    for (const auto& segment : segments) {
        require(segment.offset >= free_from, "candidates in increasing offset, not overlapping");
        require(segment.length >= zv::imaging::kMinJpegSegmentBytes, "candidates of at least 2,048 bytes");
        require(segment.offset + segment.length <= size, "candidates inside the bytes");
        const auto* start = data + segment.offset;
        const auto* end = start + segment.length;
        require(start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF, "a candidate starts a JPEG stream");
        require(end[-2] == 0xFF && end[-1] == 0xD9, "a candidate ends at an end marker");
        free_from = segment.offset + segment.length;
    }
    const auto smallest = zv::imaging::smallest_jpeg_segment(bytes);
    require(smallest.has_value() == !segments.empty(), "a smallest candidate exactly when there are candidates");
    return 0;
}
