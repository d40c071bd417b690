#include "commands/presets.hpp"

#include "imaging/delivery_check.hpp"
#include "imaging/web_optimize.hpp"

namespace zv::commands {
namespace {

// The key and label of each row of a tool's own preset table, in its order; the rest of a row
// (sizes, qualities, deliverables) stays with the tool.
template <class Row>
std::vector<PresetOption> preset_options(std::span<const Row> rows) {
    std::vector<PresetOption> options;
    options.reserve(rows.size());
    for (const Row& row : rows) {
        options.push_back(PresetOption{std::string(row.key), std::string(row.label)});
    }
    return options;
}

}  // namespace

std::vector<PresetOption> list_web_presets() { return preset_options(imaging::web_presets()); }
std::vector<PresetOption> list_delivery_presets() { return preset_options(imaging::delivery_presets()); }

}  // namespace zv::commands
