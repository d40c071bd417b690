// The EXIF record of a file's first bytes: the containers are walked over untrusted lengths and
// offsets, and the block found must lie inside the bytes; the record is always given.

#include "fuzz_support.hpp"
#include "imaging/exif_record.hpp"
#include "json/record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = zv::fuzz::bytes_of(data, size);
    if (const auto block = zv::imaging::find_exif_block(bytes)) {
        zv::fuzz::require(block->empty() || (block->data() >= bytes.data() &&
                                             block->data() + block->size() <= bytes.data() + bytes.size()),
                          "the block lies inside the bytes");
    }
    const auto record = zv::imaging::parse_media_exif(bytes);
    (void)zv::json::write_record(record);
    return 0;
}
