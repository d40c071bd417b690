// Build-time generator of the programs' embedded data.
//
//   zv-embed-assets assets DIST_DIR OUTPUT.cpp
//     Every file of the front-end build, brotli-compressed, in a perfect-hash table keyed by its
//     path, with the content-security hash source of the script bundle.
//   zv-embed-assets texts OUTPUT.cpp CONFIGURATION.json PERMISSIONS.json BRIDGE.js
//     The configuration texts and the desktop page bridge's script, embedded as they are.
//
// The output file is rewritten only when its text changes, so that an unchanged front end
// recompiles nothing.

#include "host/perfect_hash.hpp"
#include "text/fill.hpp"

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
using zv::text::fill;

namespace {

struct SourceFile {
    std::string path;  // "/assets/index-abc.js"
    std::string bytes;
    std::string stored;
};

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error(fill("cannot read {}", {file.string()}));
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_if_changed(const fs::path& file, const std::string& text) {
    std::error_code ignored;
    if (fs::exists(file, ignored) && read_bytes(file) == text) {
        return;
    }
    const fs::path temporary = file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out.flush()) {
            throw std::runtime_error(fill("cannot write {}", {temporary.string()}));
        }
    }
    fs::rename(temporary, file);
}

std::string brotli_compress(const std::string& bytes) {
    std::string stored(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    std::size_t stored_size = stored.size();
    const bool done = BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                            bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                            &stored_size, reinterpret_cast<std::uint8_t*>(stored.data()));
    if (!done) {
        throw std::runtime_error("brotli compression failed");
    }
    stored.resize(stored_size);
    return stored;
}

std::string sha256_base64(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    unsigned char encoded[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
    const int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
    return {reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length)};
}

// A C++ string literal for any bytes: printable ASCII as is, everything else as three-digit
// octal escapes (which, unlike hexadecimal ones, never swallow the next character).
void append_literal(std::string& out, std::string_view bytes) {
    constexpr std::size_t line_width = 120;
    std::size_t column = 0;
    out += '"';
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (column >= line_width) {
            out += "\"\n    \"";
            column = 0;
        }
        if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\' && c != '?') {
            out += c;
            column += 1;
        } else {
            const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6U)),
                                  static_cast<char>('0' + ((byte >> 3U) & 7U)), static_cast<char>('0' + (byte & 7U))};
            out.append(octal, sizeof octal);
            column += 4;
        }
    }
    out += '"';
}

std::vector<SourceFile> collect(const fs::path& dist) {
    if (!fs::is_directory(dist)) {
        throw std::runtime_error(
            fill("front-end build not found: {} (run the front-end build first)", {dist.string()}));
    }
    std::vector<SourceFile> files;
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
        if (entry.is_symlink()) {
            throw std::runtime_error(fill("link in the front-end build: {}", {entry.path().string()}));
        }
        if (!entry.is_regular_file()) {
            continue;
        }
        files.push_back(
            SourceFile{"/" + entry.path().lexically_relative(dist).generic_string(), read_bytes(entry.path()), {}});
    }
    std::ranges::sort(files, {}, &SourceFile::path);
    return files;
}

const SourceFile& script_bundle(const std::vector<SourceFile>& files) {
    const SourceFile* bundle = nullptr;
    for (const auto& file : files) {
        if (file.path.starts_with("/assets/") && file.path.ends_with(".js")) {
            if (bundle != nullptr) {
                throw std::runtime_error("more than one script under /assets/: the front end must be one bundle");
            }
            bundle = &file;
        }
    }
    if (bundle == nullptr) {
        throw std::runtime_error("no script bundle under /assets/");
    }
    return *bundle;
}

// The page runs under a policy that admits the bundle by its hash and no inline script or style.
void check_page(const std::vector<SourceFile>& files, const SourceFile& bundle) {
    const auto page = std::ranges::find(files, std::string("/index.html"), &SourceFile::path);
    if (page == files.end()) {
        throw std::runtime_error("the front-end build has no index.html");
    }
    const std::string& html = page->bytes;
    if (html.find(fill("src=\"{}\"", {bundle.path})) == std::string::npos) {
        throw std::runtime_error(fill("index.html does not load the bundle {}", {bundle.path}));
    }
    for (std::size_t at = html.find("<script"); at != std::string::npos; at = html.find("<script", at + 1)) {
        const std::string tag = html.substr(at, html.find('>', at) - at);
        if (tag.find(" src=") == std::string::npos) {
            throw std::runtime_error("index.html holds an inline script");
        }
    }
    if (html.find("<style") != std::string::npos || html.find(" style=") != std::string::npos) {
        throw std::runtime_error("index.html holds an inline style");
    }
}

std::string asset_source(std::vector<SourceFile>& files, const std::string& script_hash) {
    std::vector<std::string_view> keys;
    for (const auto& file : files) {
        keys.push_back(file.path);
    }
    const auto layout = zv::host::build_perfect_hash(keys);
    if (!layout) {
        throw std::runtime_error("no perfect hash for the asset paths");
    }
    std::string out =
        "// Generated by tools/embed_assets from the front-end build. Do not edit.\n"
        "#include \"host/asset_table.hpp\"\n\n"
        "namespace zv::host {\nnamespace {\n\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        out += fill("// {}\nconstexpr char stored_{}[] =\n    ", {files[i].path, std::to_string(i)});
        append_literal(out, files[i].stored);
        out += ";\n\n";
    }
    out += "constexpr EmbeddedAsset slots[] = {\n";
    for (const std::size_t key : layout->slot_keys) {
        const std::string index = std::to_string(key);
        out += fill("    {\"{}\", {stored_{}, sizeof(stored_{}) - 1}, {}},\n",
                    {files[key].path, index, index, std::to_string(files[key].bytes.size())});
    }
    out += "};\n\nconstexpr Displacement displacements[] = {\n";
    for (const auto& d : layout->displacements) {
        out += fill("    {{}, {}},\n", {std::to_string(d.d1), std::to_string(d.d2)});
    }
    out += "};\n\n";
    out += "constexpr PageHashes pages[] = {\n    {\"/index.html\", {}},\n};\n\n";
    out += fill("constexpr EmbeddedAssetTable table{slots, displacements, {}, \"'sha256-{}'\", pages};\n\n",
                {std::to_string(layout->seed), script_hash});
    out +=
        "}  // namespace\n\n"
        "const EmbeddedAssetTable& embedded_assets() noexcept { return table; }\n\n"
        "}  // namespace zv::host\n";
    return out;
}

void generate_assets(const fs::path& dist, const fs::path& output) {
    auto files = collect(dist);
    const SourceFile& bundle = script_bundle(files);
    check_page(files, bundle);
    const std::string script_hash = sha256_base64(bundle.bytes);
    for (auto& file : files) {
        file.stored = brotli_compress(file.bytes);
    }
    write_if_changed(output, asset_source(files, script_hash));
}

void generate_texts(const fs::path& output, const fs::path& configuration, const fs::path& permissions,
                    const fs::path& bridge) {
    std::string out =
        "// Generated by tools/embed_assets from config/. Do not edit.\n"
        "#include \"host/embedded_texts.hpp\"\n\n"
        "namespace zv::host::generated {\n\n"
        "const std::string_view kConfigurationJson =\n    ";
    append_literal(out, read_bytes(configuration));
    out += ";\n\nconst std::string_view kPermissionsJson =\n    ";
    append_literal(out, read_bytes(permissions));
    out += ";\n\nconst std::string_view kDesktopBridgeScript =\n    ";
    append_literal(out, read_bytes(bridge));
    out += ";\n\n}  // namespace zv::host::generated\n";
    write_if_changed(output, out);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    try {
        if (args.size() == 3 && args[0] == "assets") {
            generate_assets(args[1], args[2]);
        } else if (args.size() == 5 && args[0] == "texts") {
            generate_texts(args[1], args[2], args[3], args[4]);
        } else {
            std::fputs("usage: zv-embed-assets assets DIST OUTPUT | texts OUTPUT CONFIGURATION PERMISSIONS BRIDGE\n",
                       stderr);
            return 2;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zv-embed-assets: %s\n", error.what());
        return 1;
    }
    return 0;
}
