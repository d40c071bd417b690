#include "commands/presets.hpp"

#include <array>

namespace zv::commands {
namespace {

struct PresetRow {
    std::string_view key;
    std::string_view label;
};

constexpr std::array web_presets{
    PresetRow{"web_home", "Page d'accueil (2400 px, qualité haute)"},
    PresetRow{"web_large", "Portfolio (2048 px)"},
    PresetRow{"web_gallery", "Galerie (1600 px)"},
    PresetRow{"thumbnail", "Miniatures (500 px)"},
};

constexpr std::array delivery_presets{
    PresetRow{"wedding_full", "Mariage complet (photo + vidéo)"},
    PresetRow{"photos_only", "Galerie photo seule"},
};

template <std::size_t N>
std::vector<PresetOption> preset_options(const std::array<PresetRow, N>& rows) {
    std::vector<PresetOption> options;
    options.reserve(N);
    for (const PresetRow& row : rows) {
        options.push_back(PresetOption{std::string(row.key), std::string(row.label)});
    }
    return options;
}

}  // namespace

std::vector<PresetOption> list_web_presets() { return preset_options(web_presets); }
std::vector<PresetOption> list_delivery_presets() { return preset_options(delivery_presets); }

}  // namespace zv::commands
