// The choice of a RAW file's preview among the JPEG streams of its head: nothing exactly when the
// segment scan finds no stream, else one of the scan's streams, inside the bytes, or the text that
// names every stream's decode failure. Candidates are decoded, so a hostile stream reaches the
// qualified decoding too.

#include "fuzz_support.hpp"
#include "imaging/jpeg_segments.hpp"
#include "imaging/raw_preview.hpp"

#include <algorithm>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zv::fuzz::require;
    const auto bytes = zv::fuzz::bytes_of(data, size);
    const auto segments = zv::imaging::find_jpeg_segments(bytes);
    const auto chosen = zv::imaging::choose_raw_preview(bytes);
    if (!chosen) {
        require(!segments.empty(), "a failure only when streams were found");
        require(std::string_view(chosen.error()).starts_with(zv::imaging::kUnqualifiedPreviews),
                "the failure names the unqualified previews");
        return 0;
    }
    require(chosen->has_value() == !segments.empty(), "a preview exactly when streams were found");
    if (*chosen) {
        const auto& preview = **chosen;
        require(std::ranges::find(segments, preview) != segments.end(), "the preview is one of the scan's streams");
        require(preview.offset + preview.length <= size, "the preview lies inside the bytes");
    }
    return 0;
}
