// The data-folder backup's manifest reader.

#include "fuzz_support.hpp"
#include "records/backup_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto manifest = zv::records::read_manifest(zv::fuzz::text_of(data, size));
    if (!manifest) {
        // A manifest that fails to read must say where: its error text carries " at line ", and an
        // accepted manifest is not checked further.
        zv::fuzz::require(manifest.error().find(" at line ") != std::string::npos, "a fault names its place");
    }
    return 0;
}
