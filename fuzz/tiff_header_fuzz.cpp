// The TIFF header checks that run before a TIFF is handed to its codec, and the signature test.

#include "fuzz_support.hpp"
#include "imaging/decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = zv::fuzz::bytes_of(data, size);
    (void)zv::imaging::recognise_format(bytes);
    (void)zv::imaging::check_tiff_header(bytes);
    return 0;
}
