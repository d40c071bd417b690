/*
 * Maps request paths to embedded front-end files and builds the response for each: the
 * decompressed body, a content type from the extension, and, for HTML pages, a content-security
 * policy. `AssetServer::serve` ties these together, with `resolve_asset` falling back to the index
 * page. The policy joins the configured directives with the host origin and the table's script
 * hashes. The server keeps references to the table and the configuration, so both must outlive it.
 */
#include "host/asset_serving.hpp"

#include "text/failure.hpp"

#include <array>
#include <utility>

namespace zv::host {
namespace {

constexpr std::string_view kIndexPage = "/index.html";
constexpr std::string_view kHostOriginPlaceholder = "{host-origin}";

std::string_view extension_of(std::string_view path) noexcept {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a folder, so "/a.b/c" has no extension; "/x.min.js"
    // gives "js" because the last dot counts.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return {};
    }
    return path.substr(dot + 1);
}

}  // namespace

const EmbeddedAsset* resolve_asset(const EmbeddedAssetTable& table, std::string_view request_path) {
    std::string path = percent_decode(request_path);
    // Only one final slash is removed; "/" becomes empty and then the index page.
    if (path.ends_with('/')) {
        path.pop_back();
    }
    if (path.empty()) {
        path = kIndexPage;
    }
    // Stored paths are matched with a leading '/', which decoding may not give.
    if (!path.starts_with('/')) {
        path.insert(path.begin(), '/');
    }
    // Example: "/albums/" becomes "/albums", and "/albums", "/albums.html" and
    // "/albums/index.html" are tried in turn.
    for (const std::string& candidate : {path, path + ".html", path + "/index.html"}) {
        if (const EmbeddedAsset* asset = find_asset(table, candidate)) {
            return asset;
        }
    }
    // An unknown path still gets the index page, so front-end routes survive a reload; nullptr
    // comes only from a table without "/index.html".
    return find_asset(table, kIndexPage);
}

std::string_view content_type_for(std::string_view path) noexcept {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
        {"html", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json"},
        {"woff2", "font/woff2"},
        {"woff", "font/woff"},
        {"ico", "image/x-icon"},
        {"png", "image/png"},
        {"webp", "image/webp"},
        {"svg", "image/svg+xml"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"txt", "text/plain; charset=utf-8"},
    }};
    const std::string_view extension = extension_of(path);
    // Matching is exact and case-sensitive: "PNG" falls through to application/octet-stream.
    for (const auto& [known, type] : kTypes) {
        if (known == extension) {
            return type;
        }
    }
    return "application/octet-stream";
}

std::string content_security_policy(const std::vector<PolicyDirective>& directives, std::string_view host_origin,
                                    std::span<const std::string_view> script_hashes) {
    std::string policy;
    for (const PolicyDirective& directive : directives) {
        if (!policy.empty()) {
            policy += "; ";
        }
        policy += directive.name;
        for (const std::string& source : directive.sources) {
            policy += ' ';
            // Only a source that is exactly "{host-origin}" is replaced; the placeholder inside a
            // longer source stays as written.
            policy += source == kHostOriginPlaceholder ? host_origin : std::string_view(source);
        }
        // Hashes join only a directive named exactly "script-src"; without one in the
        // configuration they appear nowhere in the policy.
        if (directive.name == "script-src") {
            for (const std::string_view hash : script_hashes) {
                policy += ' ';
                policy += hash;
            }
        }
    }
    return policy;
}

AssetServer::AssetServer(const EmbeddedAssetTable& table, const Configuration& configuration, std::string host_origin)
    : table_(table), configuration_(configuration), host_origin_(std::move(host_origin)) {}

std::expected<AssetResponse, std::string> AssetServer::serve(std::string_view request_path) const {
    const EmbeddedAsset* asset = resolve_asset(table_, request_path);
    if (asset == nullptr) {
        return std::unexpected(std::string("Page de l'application absente du programme"));
    }
    // A damaged stored stream fails the whole request with the decompression message.
    auto body = ZV_TRY(decompress_asset(*asset));
    AssetResponse response{std::string(asset->path), std::move(body), content_type_for(asset->path), std::nullopt};
    if (extension_of(asset->path) == "html") {
        // The bundle's hash comes first, then the page's inline hashes in table order.
        std::vector<std::string_view> hashes{table_.script_hash_source};
        for (const std::string_view inline_hash : page_hash_sources(table_, asset->path)) {
            hashes.push_back(inline_hash);
        }
        response.content_security_policy =
            content_security_policy(configuration_.content_security_policy, host_origin_, hashes);
    }
    return response;
}

}  // namespace zv::host
