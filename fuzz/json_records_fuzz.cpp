// The record readers over JSON: from text (keys in text order, repeated keys refused) and from a
// parsed value, for the records that come from outside the process.

#include "fuzz_support.hpp"
#include "json/record.hpp"
#include "records/project_input.hpp"
#include "records/studio_settings.hpp"
#include "records/tool_args.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = zv::fuzz::text_of(data, size);
    (void)zv::records::parse_studio_settings(text);
    const auto value = zv::json::read_record_text<zv::json::Value>(text);
    if (!value) {
        return 0;
    }
    (void)zv::records::read_studio_settings(*value);
    (void)zv::records::read_project_input(*value);
    (void)zv::records::read_brand_profile(*value);
    (void)zv::records::read_photo_requirements(*value);
    (void)zv::records::read_album_chapter(*value);
    (void)zv::records::read_video_marker(*value);
    (void)zv::records::read_text_list_arg(*value, "names");
    (void)zv::records::read_album_chapters_arg(*value, "chapters");
    (void)zv::records::read_video_markers_arg(*value, "markers");
    return 0;
}
