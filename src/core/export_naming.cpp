#include "core/export_naming.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/path_guard.hpp"
#include "platform/path_text.hpp"
#include "text/utf8.hpp"

namespace zv::core {

namespace {

constexpr std::uint32_t kHighestNumberedVariant = 99999;

// n in decimal, zero-filled to at least `width` digits.
std::string padded_number(std::size_t n, std::size_t width) {
    auto digits = std::to_string(n);
    if (digits.size() < width) {
        digits.insert(0, width - digits.size(), '0');
    }
    return digits;
}

bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

char to_ascii_upper(char c) { return is_ascii_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
char to_ascii_lower(char c) { return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// Keeps ASCII letters (through `fold`) and digits; every run of other bytes becomes one `mark`,
// dropped at either end. A multi-byte UTF-8 character is a run of non-ASCII bytes, so walking bytes
// gives the same result as walking characters: the run collapses to one mark either way.
std::string ascii_slug(std::string_view text, char mark, char (*fold)(char), std::string_view when_empty) {
    std::string slug;
    bool separator_pending = false;
    for (const char c : text) {
        const bool kept = is_ascii_lower(c) || is_ascii_upper(c) || is_ascii_digit(c);
        if (!kept) {
            separator_pending = !slug.empty();
            continue;
        }
        if (separator_pending) {
            slug.push_back(mark);
            separator_pending = false;
        }
        slug.push_back(fold(c));
    }
    if (slug.empty()) {
        return std::string(when_empty);
    }
    return slug;
}

}  // namespace

std::string chapter_folder_name(std::string_view chapter_title) {
    return ascii_slug(chapter_title, '_', to_ascii_upper, "CHAPITRE");
}

std::string dash_slug(std::string_view prefix) { return ascii_slug(prefix, '-', to_ascii_lower, "carrousel"); }

std::string seo_slug(std::string_view prefix) { return ascii_slug(prefix, '-', to_ascii_lower, "photo"); }

std::string unique_seo_name(std::string_view slug, std::size_t index, const std::filesystem::path& folder,
                            std::set<std::filesystem::path>& given) {
    const std::string stem = std::string(slug) + "-" + padded_number(index, 3);
    const std::string plain = stem + ".jpg";
    const auto is_free = [&](const std::string& name) {
        return !something_stands_at(folder / name) && !given.contains(folder / name);
    };
    std::string name = plain;
    // Bounded as the other numberings are: a folder that answers every name as taken (a path text
    // that the system reads otherwise than it is written) must not keep the run looking for ever.
    for (std::uint32_t n = 1; !is_free(name); ++n) {
        if (n > kHighestNumberedVariant) {
            name = plain;  // the write refuses a taken name, so nothing is replaced
            break;
        }
        name = stem + "-" + std::to_string(n) + ".jpg";
    }
    given.insert(folder / name);
    return name;
}

std::filesystem::path unique_target_path(const std::filesystem::path& folder, std::string_view name_text) {
    // The name is one component: a separator inside it (or a leading one, which would make the
    // join drop `folder`) must not place the file anywhere but in `folder`.
    std::string component(name_text);
    std::ranges::replace(component, '/', '_');
    std::ranges::replace(component, platform::native_separator(), '_');
    const std::string_view name = component;

    auto plain = folder / platform::path_of_bytes(component);
    if (!something_stands_at(plain)) {
        return plain;
    }
    const auto last_dot = name.rfind('.');
    const auto stem = name.substr(0, last_dot);
    const auto suffix = last_dot == std::string_view::npos ? std::string_view{} : name.substr(last_dot);
    for (std::uint32_t n = 1; n <= kHighestNumberedVariant; ++n) {
        std::string numbered(stem);
        numbered.append("_").append(std::to_string(n)).append(suffix);
        auto candidate = folder / platform::path_of_bytes(numbered);
        if (!something_stands_at(candidate)) {
            return candidate;
        }
    }
    return plain;
}

std::string export_extension(const std::filesystem::path& source) {
    // extension() keeps the dot and gives nothing for a name like ".jpg", which has no extension.
    const auto with_dot = platform::path_bytes(source.filename().extension());
    const std::string_view extension = with_dot.empty() ? std::string_view{} : std::string_view(with_dot).substr(1);
    if (extension.empty() || !text::is_valid_utf8(extension)) {
        return "jpg";
    }
    return std::string(extension);
}

std::string album_chapter_folder(std::size_t position, std::string_view chapter_title) {
    return padded_number(position, 2) + "_" + chapter_folder_name(chapter_title);
}

std::string album_picture_name(std::size_t position, const std::filesystem::path& source) {
    return padded_number(position, 3) + "." + export_extension(source);
}

std::string ordered_picture_name(std::string_view slug, std::size_t position, const std::filesystem::path& source) {
    return std::string(slug) + "-" + padded_number(position, 2) + "." + export_extension(source);
}

}  // namespace zv::core
