// The EXIF directory reader: every entry of a block it accepts lies inside the bytes, so every
// accessor may be asked for every value.

#include "fuzz_support.hpp"
#include "imaging/exif_ifd.hpp"

#include <algorithm>

namespace {

using zv::imaging::exif::Directory;
using zv::imaging::exif::Field;

// Checks first that a field's data span lies inside the input bytes, then calls every typed
// accessor and the text reader at each index, whatever the field's stored type.
void read_every_value(const Field& field, std::span<const std::uint8_t> bytes) {
    const auto data = field.data();
    zv::fuzz::require(
        data.empty() || (data.data() >= bytes.data() && data.data() + data.size() <= bytes.data() + bytes.size()),
        "a field's data lies inside the block");
    // The index runs one past the field's own count so out-of-range requests are tried too, capped
    // to keep large counts cheap: a count of 3 asks indices 0 to 3, a count of 1000 asks 0 to 64.
    const std::size_t count = std::min<std::size_t>(field.count(), 64) + 1;
    for (std::size_t i = 0; i < count; ++i) {
        (void)field.unsigned_value(i);
        (void)field.signed_value(i);
        (void)field.rational(i);
        (void)field.signed_rational(i);
        (void)field.float_value(i);
        (void)field.double_value(i);
    }
    (void)field.ascii_strings();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = zv::fuzz::bytes_of(data, size);
    const auto block = zv::imaging::exif::ExifBlock::read(bytes);
    if (!block) {
        return 0;
    }
    // All four directories are walked, so fields reached through the EXIF, GPS and
    // interoperability links face the same checks as the primary ones.
    for (const Directory directory :
         {Directory::primary, Directory::exif, Directory::gps, Directory::interoperability}) {
        for (const Field& field : block->fields(directory)) {
            read_every_value(field, bytes);
        }
    }
    (void)zv::imaging::exif::orientation_value(*block);
    return 0;
}
