/*
 * Holds the non-template helpers of the folder measuring loop: the bus progress sink, the failure
 * text, a picture's plain entry, and the rule by which workers keep or give back their pixel
 * memory.
 */
#include "commands/tool_support.hpp"

#include "core/media_kind.hpp"
#include "core/path_guard.hpp"
#include "imaging/decode_budget.hpp"

namespace zv::commands {

ProgressSink progress_on(runtime::EventBus& events, std::string_view event) {
    // The sink holds the bus by reference, so the bus must outlive every copy of it; the emission
    // result is dropped on purpose.
    return [&events, event](const records::ProgressPayload& payload) {
        (void)events.emit_json_text(event, records::serialize_progress_payload(payload));
    };
}

std::string analysis_failed_message(const std::filesystem::path& picture) {
    return "Analyse impossible : " + platform::display_path(picture);
}

records::FolderMediaEntry folder_media_entry(const std::filesystem::path& picture) {
    const std::string name = platform::display_file_name(picture);
    return records::FolderMediaEntry{
        .path = platform::display_path(picture),
        .file_name = name,
        .media_type = std::string(core::classify_media_extension(core::file_extension(picture.filename().native()))),
        .size_bytes = core::file_size_or_zero(picture)};
}

imaging::PixelMemory measuring_pixel_memory(std::size_t workers) {
    // Only a loop with more than one worker gets memory counted in the decode budget; a single
    // worker gets a default one.
    return workers > 1 ? imaging::PixelMemory::counted() : imaging::PixelMemory();
}

bool measuring_worker_stays(imaging::PixelMemory& memory) {
    // With no decode waiting, the worker keeps its buffer; otherwise the memory is cleared before
    // the worker retires, so its pixels go back to the budget.
    if (!imaging::decode_budget().has_waiting()) {
        return true;
    }
    memory.clear();
    return false;
}

}  // namespace zv::commands
