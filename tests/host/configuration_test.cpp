/*
 * Tests the configuration built from the generated embedded texts. They check its fields, the
 * lookup of window permissions, the parsing of semantic versions, and that damaged configuration
 * or permission JSON is refused with a message naming the fault.
 */
#include "host/configuration.hpp"
#include "host/embedded_texts.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

namespace zv::host {
namespace {

// The updater endpoint is checked only for its scheme and path suffix, and the key only for its
// length. The directive names are compared as a sequence, so their order is checked too.
TEST(Configuration, EmbeddedValues) {
    const auto configuration = build_embedded_configuration();
    ASSERT_TRUE(configuration.has_value()) << configuration.error();
    EXPECT_EQ(configuration->product_name, "Zorvell Karndel");
    EXPECT_EQ(configuration->identifier, "com.karndel.zorvell");
    EXPECT_EQ(configuration->version_text, "0.2.4");
    EXPECT_EQ(configuration->version.major, 0U);
    EXPECT_EQ(configuration->version.minor, 2U);
    EXPECT_EQ(configuration->version.patch, 4U);
    EXPECT_EQ(configuration->package_name, "zorvell-karndel");
    EXPECT_EQ(configuration->package_description, "Zorvell Karndel — outils métier photo/vidéo mariage");
    EXPECT_EQ(configuration->package_authors, "");
    const WindowSettings& window = configuration->window;
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.title, "Zorvell Karndel");
    EXPECT_EQ(std::make_pair(window.width, window.height), std::make_pair(1280, 800));
    EXPECT_EQ(std::make_pair(window.min_width, window.min_height), std::make_pair(1080, 680));
    ASSERT_EQ(configuration->updater.endpoints.size(), 1U);
    EXPECT_TRUE(configuration->updater.endpoints[0].starts_with("https://"));
    EXPECT_TRUE(configuration->updater.endpoints[0].ends_with("/updates/latest.json"));
    EXPECT_EQ(configuration->updater.public_key.size(), 152U);
    EXPECT_EQ(configuration->updater.install_mode, "passive");
    std::vector<std::string> directives;
    for (const auto& directive : configuration->content_security_policy) {
        directives.push_back(directive.name);
    }
    EXPECT_EQ(directives,
              (std::vector<std::string>{"default-src", "img-src", "style-src", "script-src", "connect-src", "font-src",
                                        "object-src", "base-uri", "frame-ancestors", "form-action"}));
}

// Lookup uses the exact window label and command name, without the "host:" prefix. "Dialog.open"
// is refused and the unknown window "other" gets nothing.
TEST(Configuration, PermissionsOfTheWindow) {
    const auto configuration = build_embedded_configuration();
    ASSERT_TRUE(configuration.has_value());
    struct Case {
        std::string window;
        std::string command;
        bool allowed;
    };
    const std::vector<Case> cases{
        {"main", "dialog.open", true},       {"main", "dialog.message", true},     {"main", "dialog.confirm", true},
        {"main", "window.destroy", true},    {"main", "window.watch_close", true}, {"main", "window.close", false},
        {"main", "window.set_title", false}, {"main", "window.minimize", false},   {"main", "updater.check", false},
        {"main", "updater.install", false},  {"other", "dialog.open", false},      {"main", "Dialog.open", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(configuration->allows(c.window, c.command), c.allowed) << c.window << " " << c.command;
    }
}

// Refused: leading zeros in numeric parts, a numeric pre-release "01", an empty pre-release, build
// or identifier ("1.0.0-", "1.0.0+", "a..b"), two or four parts, and a "v" prefix. Hyphens inside
// the pre-release and build are accepted. The pre-release is split off at '-' and the build at
// '+'.
TEST(Configuration, SemanticVersions) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"0.2.4", true},          {"10.20.30", true}, {"1.0.0-rc.1", true},  {"1.0.0-alpha-1+build.5", true},
        {"1.0.0+20240101", true}, {"1.0", false},     {"1.0.0.0", false},    {"01.0.0", false},
        {"1.0.0-01", false},      {"1.0.0-", false},  {"1.0.0+", false},     {"v1.0.0", false},
        {"1..0", false},          {"", false},        {"1.0.0-a..b", false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(parse_semantic_version(text).has_value(), valid) << text;
    }
    const auto version = parse_semantic_version("1.2.3-beta.2+exp.sha");
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->pre_release, "beta.2");
    EXPECT_EQ(version->build, "exp.sha");
}

// Each broken form of the embedded configuration is refused with a message naming the fault.
TEST(Configuration, RefusesWhatDoesNotParse) {
    using nlohmann::ordered_json;
    // Parsed as ordered_json so that dump keeps the original key order. Each case damages a fresh
    // copy, so faults never add up.
    const ordered_json base = ordered_json::parse(generated::kConfigurationJson);
    struct Case {
        std::string name;
        std::function<void(ordered_json&)> damage;
        std::string message_part;
    };
    const std::vector<Case> cases{
        {"version", [](ordered_json& c) { c["version"] = "0.2"; }, "semantic version"},
        {"title", [](ordered_json& c) { c["window"].erase("title"); }, "`window.title` is missing"},
        {"width", [](ordered_json& c) { c["window"]["width"] = -5; }, "`window.width`"},
        {"smaller", [](ordered_json& c) { c["window"]["minWidth"] = 2000; }, "smallest size"},
        {"policy", [](ordered_json& c) { c["contentSecurityPolicy"][0] = ordered_json::array({"default-src"}); },
         "needs a name and sources"},
        {"endpoint", [](ordered_json& c) { c["updater"]["endpoints"][0] = "http://example.test/updates/latest.json"; },
         "HTTPS"},
        {"key", [](ordered_json& c) { c["updater"]["pubkey"] = "abc"; }, "minisign"},
    };
    for (const auto& c : cases) {
        ordered_json damaged = base;
        c.damage(damaged);
        // The permissions text stays intact, so only the configuration damage can cause the
        // refusal. The message is matched by substring.
        const auto result = parse_configuration(damaged.dump(), generated::kPermissionsJson);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_NE(result.error().find(c.message_part), std::string::npos) << c.name << ": " << result.error();
    }
    // Text that is not JSON is refused. A grant for a window label the configuration does not
    // define is refused, and the message names that label.
    EXPECT_FALSE(parse_configuration("{", generated::kPermissionsJson).has_value());
    const auto unknown_window = parse_configuration(base.dump(), R"({"grants":[{"window":"side","allow":[]}]})");
    ASSERT_FALSE(unknown_window.has_value());
    EXPECT_NE(unknown_window.error().find("side"), std::string::npos);
}

}  // namespace
}  // namespace zv::host
