/*
 * Tests the front-end files embedded in the program: the table's contents and brotli
 * decompression, lookup by a perfect hash, and resolution of request paths with the page as
 * fallback. It also covers content types and the Content-Security-Policy built around the bundle's
 * script hash. The helpers compute expected values with OpenSSL and Brotli, so the table is
 * compared against freshly computed digests and compressed data. Several counts tie the tests to
 * the present set of front-end files.
 */
#include "host/asset_serving.hpp"
#include "host/asset_table.hpp"
#include "host/configuration.hpp"
#include "host/perfect_hash.hpp"

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace zv::host {
namespace {

std::string sha256_base64(const std::string& bytes) {
    // A SHA-256 digest is 32 bytes, which base64 turns into 44 characters plus a NUL, so 64 bytes
    // leave room.
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    unsigned char encoded[64];
    const int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
    return {reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length)};
}

std::string brotli(const std::string& bytes) {
    // The buffer is sized to Brotli's worst case plus some slack. On return, `size` holds the
    // length actually written, hence the resize. Quality 5 is used.
    std::string stored(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
    std::size_t size = stored.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                      reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                      reinterpret_cast<std::uint8_t*>(stored.data())));
    stored.resize(size);
    return stored;
}

std::vector<std::string_view> embedded_paths() {
    std::vector<std::string_view> paths;
    // Paths come in the table's slot order, not sorted.
    for (const auto& asset : embedded_assets().slots) {
        paths.push_back(asset.path);
    }
    return paths;
}

std::string served(std::string_view path) {
    const EmbeddedAsset* asset = find_asset(embedded_assets(), path);
    EXPECT_NE(asset, nullptr) << path;
    // A missing asset or a failed decompression gives "", so the callers' find checks fail instead
    // of reading past a null pointer.
    return asset != nullptr ? decompress_asset(*asset).value_or("") : "";
}

std::string bundle_path() {
    // Takes the first .js file under /assets/; the first test checks there is exactly one.
    for (const auto path : embedded_paths()) {
        if (path.starts_with("/assets/") && path.ends_with(".js")) {
            return std::string(path);
        }
    }
    return {};
}

TEST(EmbeddedAssets, HoldTheFrontEndFilesAndNothingElse) {
    const auto paths = embedded_paths();
    const auto count = [&](std::string_view prefix, std::string_view suffix) {
        return std::ranges::count_if(paths,
                                     [&](std::string_view p) { return p.starts_with(prefix) && p.ends_with(suffix); });
    };
    // 24 = the page + 1 script + 1 style sheet + 7 + 3 + 5 font files + 6 brand files.
    EXPECT_EQ(paths.size(), 24U);
    EXPECT_EQ(count("/index.html", ""), 1);
    EXPECT_EQ(count("/assets/index-", ".js"), 1);
    EXPECT_EQ(count("/assets/index-", ".css"), 1);
    EXPECT_EQ(count("/assets/inter-", ".woff2"), 7);
    EXPECT_EQ(count("/assets/fraunces-", ".woff2"), 3);
    EXPECT_EQ(count("/assets/jetbrains-mono-", ".woff2"), 5);
    for (const auto brand : {"/brand/favicon.ico", "/brand/favicon-32.png", "/brand/favicon-180.png",
                             "/brand/favicon-512.png", "/brand/logo.webp", "/brand/logo.png"}) {
        EXPECT_NE(find_asset(embedded_assets(), brand), nullptr) << brand;
    }
    // The cyrillic-ext cut of the monospaced font travels inside the style sheet.
    EXPECT_EQ(count("/assets/jetbrains-mono-cyrillic-ext", ""), 0);
}

TEST(EmbeddedAssets, EveryFileDecompressesToItsServedSize) {
    for (const auto& asset : embedded_assets().slots) {
        // served_size is the length after decompression.
        const auto bytes = decompress_asset(asset);
        ASSERT_TRUE(bytes.has_value()) << asset.path;
        EXPECT_EQ(bytes->size(), asset.served_size) << asset.path;
    }
}

TEST(EmbeddedAssets, ScriptHashIsTheBundleDigest) {
    const std::string bundle = served(bundle_path());
    // 53 = "'sha256-" (8) + 44 base64 characters + the closing quote. An empty list for the page
    // means no further inline hashes are recorded for it.
    EXPECT_EQ(embedded_assets().script_hash_source, "'sha256-" + sha256_base64(bundle) + "'");
    EXPECT_EQ(embedded_assets().script_hash_source.size(), 53U);
    EXPECT_TRUE(page_hash_sources(embedded_assets(), "/index.html").empty());
}

TEST(EmbeddedAssets, PageLoadsTheBundleAndStyleSheet) {
    const std::string page = served("/index.html");
    EXPECT_NE(page.find("<html lang=\"fr\">"), std::string::npos);
    EXPECT_NE(page.find("<title>Zorvell Karndel</title>"), std::string::npos);
    EXPECT_NE(page.find("<script type=\"module\" crossorigin src=\"" + bundle_path() + "\"></script>"),
              std::string::npos);
    EXPECT_NE(page.find("<link rel=\"stylesheet\" crossorigin href=\"/assets/index-"), std::string::npos);
    EXPECT_NE(page.find("<div id=\"root\"></div>"), std::string::npos);
    for (const auto icon :
         {"href=\"/brand/favicon.ico\" sizes=\"any\"", "sizes=\"32x32\" href=\"/brand/favicon-32.png\"",
          "rel=\"apple-touch-icon\" sizes=\"180x180\" href=\"/brand/favicon-180.png\""}) {
        EXPECT_NE(page.find(icon), std::string::npos) << icon;
    }
}

// A preload of a path that is not stored would be answered with the page itself, and the faces
// would again be asked for only after the first layout.
TEST(EmbeddedAssets, PagePreloadsTheFirstFacesFromStoredFiles) {
    const std::string page = served("/index.html");
    std::vector<std::string> preloaded;
    // Walks each preload link tag. A tag runs up to its '>', and its href is read between quotes;
    // `href="` is 6 characters long, hence + 6.
    for (auto at = page.find("<link rel=\"preload\""); at != std::string::npos;
         at = page.find("<link rel=\"preload\"", at + 1)) {
        const std::string tag = page.substr(at, page.find('>', at) - at);
        EXPECT_NE(tag.find("as=\"font\" type=\"font/woff2\" crossorigin"), std::string::npos) << tag;
        const auto href = tag.find("href=\"") + 6;
        preloaded.push_back(tag.substr(href, tag.find('"', href) - href));
    }
    // Exactly three preloads, one for each family's latin, variable-weight, normal face.
    ASSERT_EQ(preloaded.size(), 3U);
    for (const auto* family : {"/assets/inter-latin-wght-normal-", "/assets/fraunces-latin-wght-normal-",
                               "/assets/jetbrains-mono-latin-wght-normal-"}) {
        EXPECT_EQ(std::ranges::count_if(preloaded, [&](const std::string& path) { return path.starts_with(family); }),
                  1)
            << family;
    }
    for (const auto& path : preloaded) {
        EXPECT_NE(find_asset(embedded_assets(), path), nullptr) << path;
        EXPECT_EQ(content_type_for(path), "font/woff2") << path;
    }
}

TEST(EmbeddedAssets, LookupFindsOnlyStoredPaths) {
    for (const auto path : embedded_paths()) {
        const EmbeddedAsset* found = find_asset(embedded_assets(), path);
        ASSERT_NE(found, nullptr) << path;
        EXPECT_EQ(found->path, path);
    }
    // Lookup is exact: there is no case folding, no trailing slash, no added leading slash and no
    // dropped extension.
    for (const auto missing : {"", "/", "/index.htm", "/INDEX.HTML", "/index.html/", "index.html", "/brand/logo",
                               "/assets/", "/brand/logo.png.br"}) {
        EXPECT_EQ(find_asset(embedded_assets(), missing), nullptr) << missing;
    }
}

TEST(AssetResolution, RoutesFallBackToThePage) {
    struct Case {
        std::string request;
        std::string expected;
    };
    // Resolution is looser than lookup. It percent-decodes the path, adds a leading slash, drops a
    // trailing slash and tries the path with ".html". Otherwise it falls back to the page, even
    // for a missing /assets/ file.
    const std::vector<Case> cases{
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/settings", "/index.html"},
        {"/modules/portfolio", "/index.html"},
        {"/projects/8b2c/", "/index.html"},
        {"/assets/index-missing.js", "/index.html"},
        {"/index", "/index.html"},  // "/index" + ".html"
        {"/brand/logo.png", "/brand/logo.png"},
        {"/brand/logo.png/", "/brand/logo.png"},
        {"/%62rand/logo%2Epng", "/brand/logo.png"},
        {"brand/logo.webp", "/brand/logo.webp"},
    };
    for (const auto& c : cases) {
        const EmbeddedAsset* asset = resolve_asset(embedded_assets(), c.request);
        ASSERT_NE(asset, nullptr) << c.request;
        EXPECT_EQ(asset->path, c.expected) << c.request;
    }
}

TEST(AssetResolution, PercentDecoding) {
    // Hex digits match in either case. A malformed or truncated escape stays as written.
    EXPECT_EQ(percent_decode("/a%20b"), "/a b");
    EXPECT_EQ(percent_decode("/%C3%A9t%c3%a9"), "/\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(percent_decode("/100%"), "/100%");
    EXPECT_EQ(percent_decode("/%zz%4"), "/%zz%4");
}

TEST(AssetResolution, ContentTypes) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/index-x.js", "text/javascript; charset=utf-8"},
        {"/assets/index-x.css", "text/css; charset=utf-8"},
        {"/assets/a.woff2", "font/woff2"},
        {"/brand/favicon.ico", "image/x-icon"},
        {"/brand/logo.png", "image/png"},
        {"/brand/logo.webp", "image/webp"},
        {"/assets/no-extension", "application/octet-stream"},
        {"/dotted.folder/file", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) {
        EXPECT_EQ(content_type_for(path), type) << path;
    }
}

TEST(ContentPolicy, PageCarriesThePolicyWithTheBundleHash) {
    // The origin passed to the server appears in img-src and connect-src. Only the page carries a
    // policy, so the logo has none.
    const auto configuration = build_embedded_configuration();
    ASSERT_TRUE(configuration.has_value()) << configuration.error();
    const AssetServer server(embedded_assets(), *configuration, "http://127.0.0.1:4242");
    const auto page = server.serve("/settings");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->path, "/index.html");
    ASSERT_TRUE(page->content_security_policy.has_value());
    EXPECT_EQ(*page->content_security_policy,
              "default-src 'self'; img-src 'self' data: http://127.0.0.1:4242; style-src 'self' 'unsafe-inline'; "
              "script-src 'self' " +
                  std::string(embedded_assets().script_hash_source) +
                  "; connect-src 'self' http://127.0.0.1:4242; font-src 'self' data:; object-src 'none'; "
                  "base-uri 'self'; frame-ancestors 'none'; form-action 'self'");
    const auto logo = server.serve("/brand/logo.png");
    ASSERT_TRUE(logo.has_value());
    EXPECT_FALSE(logo->content_security_policy.has_value());
    EXPECT_EQ(logo->content_type, "image/png");
}

TEST(ContentPolicy, InlineHashesOfThePageJoinTheScriptSources) {
    // The "{host-origin}" placeholder is replaced by the given origin, and the page hashes are
    // appended after script-src's own sources, in order.
    const std::vector<PolicyDirective> directives{
        {"default-src", {"'self'"}}, {"script-src", {"'self'"}}, {"img-src", {"{host-origin}"}}};
    const std::string_view hashes[] = {"'sha256-A'", "'sha256-B'"};
    EXPECT_EQ(content_security_policy(directives, "zorvell://localhost", hashes),
              "default-src 'self'; script-src 'self' 'sha256-A' 'sha256-B'; img-src zorvell://localhost");
}

TEST(StoredAsset, BrotliRoundTripAndDamage) {
    std::string original;
    // The repeated lines make the text compress well, so the stored form is shorter. 'é' adds
    // non-ASCII bytes, and 7919 * i % 1000 varies the numbers.
    for (int i = 0; i < 5000; ++i) {
        original += "ligne " + std::to_string(i * 7919 % 1000) + " é\n";
    }
    const std::string stored = brotli(original);
    ASSERT_LT(stored.size(), original.size());
    const EmbeddedAsset asset{"/a.txt", stored, original.size()};
    EXPECT_EQ(decompress_asset(asset).value_or(""), original);

    // A size one byte short of the real length is reported as damage, with the French message
    // naming the path.
    const EmbeddedAsset wrong_size{"/a.txt", stored, original.size() - 1};
    EXPECT_EQ(decompress_asset(wrong_size).error(), "Fichier intégré endommagé : /a.txt");
    std::string damaged = stored;
    // XOR with 0x5a changes the middle byte. Only the failure itself is checked, not its message.
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5a);
    const EmbeddedAsset broken{"/a.txt", damaged, original.size()};
    EXPECT_FALSE(decompress_asset(broken).has_value());
}

TEST(PerfectHash, EveryKeyGetsItsOwnSlot) {
    // A fixed seed gives the same keys on each run. The set drops duplicates until there are 1000
    // distinct keys.
    std::mt19937_64 random(7);
    std::set<std::string> unique;
    while (unique.size() < 1000) {
        unique.insert("/assets/file-" + std::to_string(random()) + ".woff2");
    }
    const std::vector<std::string> keys(unique.begin(), unique.end());
    std::vector<std::string_view> views(keys.begin(), keys.end());
    const auto layout = build_perfect_hash(views);
    ASSERT_TRUE(layout.has_value());
    // slot_keys maps each slot to a key index. Every key has to hash to the slot holding its own
    // index, so no two keys share a slot.
    ASSERT_EQ(layout->slot_keys.size(), keys.size());
    for (std::size_t key = 0; key < keys.size(); ++key) {
        const std::size_t slot = perfect_hash_slot(keys[key], layout->seed, layout->displacements, keys.size());
        EXPECT_EQ(layout->slot_keys[slot], key) << keys[key];
    }
}

TEST(PerfectHash, RefusesEmptyAndDuplicatedKeys) {
    // Empty and duplicated key sets are refused. A single key gets slot 0 of a table of size 1.
    EXPECT_FALSE(build_perfect_hash({}).has_value());
    const std::string_view twice[] = {"/a", "/b", "/a"};
    EXPECT_FALSE(build_perfect_hash(twice).has_value());
    const std::string_view one[] = {"/index.html"};
    const auto layout = build_perfect_hash(one);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(perfect_hash_slot("/index.html", layout->seed, layout->displacements, 1), 0U);
}

}  // namespace
}  // namespace zv::host
