// The strict JSON text reader: any bytes give a value or a located fault, and a value it accepts
// reads back the same once written.

#include "fuzz_support.hpp"
#include "json/record.hpp"
#include "json/value.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto value = zv::json::read_record_text<zv::json::Value>(zv::fuzz::text_of(data, size));
    if (!value) {
        zv::fuzz::require(value.error().find(" at line ") != std::string::npos, "a fault names its place");
        return 0;
    }
    const std::string written = zv::json::write_record(*value);
    const auto again = zv::json::read_record_text<zv::json::Value>(written);
    zv::fuzz::require(again.has_value(), "written JSON reads back");
    zv::fuzz::require(zv::json::write_record(*again) == written, "written JSON is stable");
    return 0;
}
