// The folder tools over wedding folders whose photos lie deeper than the system resolves as one
// path text (folders of 100-character names): the listing, the coverage, the duplicate search, the
// quarantine of a copy and its restore, and the tools that size the photos or choose free names
// beside them, each reach every photo through held folders; and the card backup into destination
// folders as deep, whose volume is measured through the folders it holds.

#include "commands/testimonials.hpp"
#include "core/checksum.hpp"
#include "core/folder_walk_deep_tree.hpp"
#include "imaging/capture_fixtures.hpp"
#include "operation_fixture.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace zv::commands {
namespace {

namespace fs = std::filesystem;
using json::Value;
using namespace zv::test;

const std::string kLevelName(100, 'd');
constexpr std::size_t kPastOnePathText = 45;  // 45 folders of 101 bytes pass 4,096

// The bytes of a file below a temporary folder, reached one held folder at a time; nothing when
// there is no file there.
std::optional<std::string> read_below(const DeepTempDir& base, const fs::path& file) {
    const fs::path relative = file.lexically_relative(base.dir().path());
    const std::vector<fs::path> names(relative.begin(), relative.end());
    platform::Fd folder = base.fd();
    for (std::size_t i = 0; i + 1 < names.size() && folder.valid(); ++i) {
        folder = open_folder_fd(folder.get(), names[i].native());
    }
    const platform::Fd opened(openat(folder.get(), names.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.valid()) {
        return std::nullopt;
    }
    std::string bytes;
    char block[4096];
    for (ssize_t got = 0; (got = read(opened.get(), block, sizeof block)) > 0;) {
        bytes.append(block, static_cast<std::size_t>(got));
    }
    return bytes;
}

std::string text_of(const imaging::capture_test::Bytes& bytes) {
    return std::string(imaging::capture_test::as_text(bytes));
}

// A wedding folder "mariage" with a photo of the evening at the top of the folder analysed and, in
// its deepest folder, two copies of one photo of the ceremony whose full paths are exactly
// `full_bytes` long. The folder analysed is the one `root_levels` folders below "mariage".
struct DeepWedding {
    DeepWedding(const DeepTempDir& tree, std::size_t full_bytes, std::size_t root_levels) {
        const fs::path top = tree.dir().path() / "mariage";
        // Each level adds a separator and a name; the file names take what is left of the length.
        const std::size_t level_bytes = kLevelName.size() + 1;
        const std::size_t levels = (full_bytes - top.native().size() - 1 - 8) / level_bytes;
        const std::size_t stem_bytes = full_bytes - top.native().size() - levels * level_bytes - 1 - 4;
        copy_names = {std::string(stem_bytes, 'a') + ".jpg", std::string(stem_bytes, 'b') + ".jpg"};
        root = repeated(top, kLevelName, root_levels);
        copies = {repeated(top, kLevelName, levels) / copy_names[0], repeated(top, kLevelName, levels) / copy_names[1]};
        evening = root / "soiree.jpg";

        const platform::Fd base = tree.fd();
        const platform::Fd wedding = make_folder_at(base.get(), "mariage");
        if (root_levels == 0) {
            write_at(wedding.get(), "soiree.jpg", text_of(evening_photo));
        }
        make_chain(wedding.get(), levels, kLevelName, [&](int folder, std::size_t level) {
            if (level == root_levels) {
                write_at(folder, "soiree.jpg", text_of(evening_photo));
            }
            if (level == levels) {
                for (const std::string& name : copy_names) {
                    write_at(folder, name, ceremony_bytes);
                }
            }
        });
    }

    const imaging::capture_test::Bytes evening_photo = imaging::capture_test::jpeg_captured_at("2024:06:15 21:00:00");
    const std::string ceremony_bytes = text_of(imaging::capture_test::jpeg_captured_at("2024:06:15 12:00:00"));
    std::vector<std::string> copy_names;
    fs::path root;
    std::vector<fs::path> copies;
    fs::path evening;
};

struct Depth {
    std::string label;
    std::size_t full_bytes;   // the full path of each deep copy
    std::size_t root_levels;  // folders between "mariage" and the folder analysed
    bool deep_quarantine;     // the quarantine folder too lies past what one path text reaches
};

const std::vector<Depth> kDepths{
    {"copies of 4,096 bytes", 4096, 0, false},
    {"copies of 16,000 bytes below a folder of more than 4,096", 16000, 41, true},
};

class DeepTreeCommands : public ::testing::Test {
protected:
    db::ManagedOperation run(std::string_view command, const Value& arguments) {
        return test::run_managed_to_end(app_, ends_, "req-" + std::to_string(++requests_), command, arguments);
    }
    static Value result(const db::ManagedOperation& operation) {
        return Value::parse(operation.summary_json.value_or("null"));
    }
    // A key of a result object; null when the operation gave no object.
    static Value key_of(const Value& object, const std::string& key) {
        return object.is_object() && object.contains(key) ? object.at(key) : Value();
    }

    void expect_listed(const DeepWedding& wedding) {
        const auto listed = run("list_folder_images", Value{{"folder", wedding.root.string()}});
        EXPECT_EQ(listed.status, "done") << listed.error_message.value_or("");
        const Value entry{{"path", wedding.copies[1].string()},
                          {"fileName", wedding.copy_names[1]},
                          {"mediaType", "photo"},
                          {"sizeBytes", wedding.ceremony_bytes.size()}};
        const Value entries = result(listed);
        EXPECT_EQ(entries.is_array() ? entries.size() : 0, 3U);
        EXPECT_EQ(entries.is_array() && entries.size() == 3 ? entries[1] : Value(), entry);
    }

    void expect_analysed(const DeepWedding& wedding) {
        const auto analysed = run("analyze_coverage", Value{{"folder", wedding.root.string()}});
        EXPECT_EQ(analysed.status, "done") << analysed.error_message.value_or("");
        const Value summary = result(analysed);
        EXPECT_EQ(key_of(summary, "total"), 3);
        EXPECT_EQ(key_of(summary, "dated"), 3);
        EXPECT_EQ(key_of(summary, "holes"), Value::parse(R"([{"start": "2024-06-15 12:00:00",
            "end": "2024-06-15 21:00:00", "minutes": 540, "between": "Cérémonie → Soirée"}])"));
    }

    void expect_found(const DeepWedding& wedding) {
        const auto found = run("find_duplicates", Value{{"folder", wedding.root.string()}});
        EXPECT_EQ(found.status, "done") << found.error_message.value_or("");
        const Value group{{"checksum", core::to_hex(core::sha256_bytes(wedding.ceremony_bytes))},
                          {"sizeBytes", wedding.ceremony_bytes.size()},
                          {"count", 2},
                          {"recoverableBytes", wedding.ceremony_bytes.size()},
                          {"files", Value::array({wedding.copies[0].string(), wedding.copies[1].string()})}};
        EXPECT_EQ(key_of(result(found), "totalFiles"), 3);
        EXPECT_EQ(key_of(result(found), "groups"), Value::array({group}));
    }

    // The second copy goes into quarantine, then back where it was.
    void quarantine_and_restore(const DeepTempDir& tree, const DeepWedding& wedding, const fs::path& quarantine_dir) {
        const auto quarantined =
            run("quarantine_duplicates", Value{{"sourceFolder", wedding.root.string()},
                                               {"files", Value::array({wedding.copies[1].string()})},
                                               {"quarantineDir", quarantine_dir.string()}});
        ASSERT_EQ(quarantined.status, "done") << quarantined.error_message.value_or("");
        EXPECT_EQ(result(quarantined)["moved"], 1);
        EXPECT_FALSE(read_below(tree, wedding.copies[1]).has_value()) << "the chosen copy left";
        EXPECT_TRUE(read_below(tree, wedding.copies[0]) == wedding.ceremony_bytes) << "the kept copy stays";

        const Value session{{"sessionDir", result(quarantined)["quarantineDir"]},
                            {"sourceFolder", wedding.root.string()}};
        const auto previewed = run("preview_quarantine_restore", session);
        EXPECT_EQ(previewed.status, "done") << previewed.error_message.value_or("");
        const Value items = key_of(result(previewed), "items");
        EXPECT_EQ(items.is_array() && items.size() == 1 ? key_of(items[0], "status") : Value(), "ready");

        const auto restored = run("restore_quarantine", session);
        EXPECT_EQ(restored.status, "done") << restored.error_message.value_or("");
        EXPECT_EQ(key_of(result(restored), "restored"), 1);
        EXPECT_TRUE(read_below(tree, wedding.copies[1]) == wedding.ceremony_bytes) << "the copy is back";
    }

    test::Application app_;
    test::OperationEnds ends_{app_.events};
    int requests_ = 0;
};

TEST_F(DeepTreeCommands, ListAnalyseFindQuarantineAndRestoreTheDeepestPhotos) {
    for (const Depth& depth : kDepths) {
        SCOPED_TRACE(depth.label);
        const DeepTempDir tree;
        const DeepWedding wedding(tree, depth.full_bytes, depth.root_levels);
        ASSERT_EQ(wedding.copies[0].native().size(), depth.full_bytes);
        ASSERT_EQ(wedding.root.native().size() > PATH_MAX, depth.root_levels > 0);

        expect_listed(wedding);
        expect_analysed(wedding);
        expect_found(wedding);
        quarantine_and_restore(tree, wedding,
                               depth.deep_quarantine
                                   ? repeated(tree.dir().path() / "quarantaine", kLevelName, kPastOnePathText)
                                   : app_.dir / "quarantaine");
    }
}

// The tools that size the photos they measure or plan, or choose free names beside them: an output
// folder as deep, beside the wedding, already holds the names they would give first.
TEST_F(DeepTreeCommands, SizesAndFreeNamesOfTheDeepestPhotos) {
    const DeepTempDir tree;
    const DeepWedding wedding(tree, 16000, 41);
    const fs::path out = repeated(tree.dir().path() / "sortie", kLevelName, kPastOnePathText);
    {
        const platform::Fd base = tree.fd();
        const platform::Fd top = make_folder_at(base.get(), "sortie");
        make_chain(top.get(), kPastOnePathText, kLevelName, [&](int folder, std::size_t level) {
            if (level == kPastOnePathText) {
                write_at(folder, "expo-001.jpg", "déjà là");
                write_at(folder, wedding.copy_names[0], "déjà là");
            }
        });
    }
    const Value profile{{"brightness", 50}, {"saturation", 0}, {"contrast", 0}, {"warmth", 50}};

    const auto measured = run("analyze_brand", Value{{"folder", wedding.root.string()}, {"profile", profile}});
    ASSERT_EQ(measured.status, "done") << measured.error_message.value_or("");
    EXPECT_EQ(result(measured).size(), 3U);
    for (const Value& entry : result(measured)) {
        if (entry["path"] != wedding.evening.string()) {
            EXPECT_EQ(entry["sizeBytes"], wedding.ceremony_bytes.size()) << entry["fileName"];
        }
    }

    const auto planned =
        run("plan_web_optimize", Value{{"source", wedding.root.string()}, {"dest", out.string()}, {"prefix", "Expo"}});
    ASSERT_EQ(planned.status, "done") << planned.error_message.value_or("");
    const Value first{{"source", wedding.copies[0].string()},
                      {"seoName", "expo-001-1.jpg"},
                      {"originalBytes", wedding.ceremony_bytes.size()}};
    EXPECT_EQ(result(planned)[0], first);

    const auto testimonial = create_testimonial(app_.state, "Léa", "Merci", {}, {wedding.copies[0].string()});
    ASSERT_TRUE(testimonial.has_value()) << testimonial.error();
    const auto exported =
        run("export_testimonial",
            Value{{"id", testimonial->id}, {"sourceFolder", wedding.root.string()}, {"dest", out.string()}});
    EXPECT_EQ(exported.status, "done") << exported.error_message.value_or("");
    EXPECT_TRUE(read_below(tree, out / ("1_" + wedding.copy_names[0])) == wedding.ceremony_bytes)
        << "the photo is copied under a free name";
    EXPECT_EQ(read_below(tree, out / wedding.copy_names[0]), "déjà là");
}

// A folder path of exactly `bytes` below top: folders of 100-byte names, the last one named to fit.
fs::path deep_folder_path(const fs::path& top, std::size_t bytes) {
    const std::size_t level_bytes = kLevelName.size() + 1;
    const std::size_t levels = (bytes - top.native().size() - 2) / level_bytes;
    const std::string last_name(bytes - top.native().size() - levels * level_bytes - 1, 'z');
    return repeated(top, kLevelName, levels) / last_name;
}

// Makes the first `count` folders of a folder path below the tree, one held folder at a time; those
// already there stay as they are.
constexpr std::size_t kAllMade = SIZE_MAX;

void make_folders(const DeepTempDir& tree, const fs::path& folder, std::size_t count) {
    platform::Fd at = tree.fd();
    std::size_t made = 0;
    for (const fs::path& name : folder.lexically_relative(tree.dir().path())) {
        if (made++ == count) {
            return;
        }
        mkdirat(at.get(), name.c_str(), 0755);
        at = open_folder_fd(at.get(), name.native());
        ASSERT_TRUE(at.valid()) << "level " << made;
    }
}

struct DeepDestination {
    std::string label;
    std::size_t bytes;
    std::size_t made;  // folders of its path below the tree that exist before the backup
};

// The card's files, by their path below the card, and their bytes.
const std::vector<std::pair<std::string, std::string>> kCardFiles{
    {"DCIM/100CANON/IMG_0001.JPG", "la sortie de l'église"},
    {"DCIM/100CANON/IMG_0002.CR3", std::string(70000, 'r')},
    {"PRIVATE/M4ROOT/CLIP/C0001.MP4", "le premier baiser"},
};

// The volume of a destination deeper than one path text is measured through the folders that the
// backup holds, whether the backup makes the destination or finds it there: nothing is refused for
// want of a measure, every photo is copied and verified.
TEST_F(DeepTreeCommands, BacksUpACardIntoDestinationsDeeperThanOnePathText) {
    const std::vector<DeepDestination> destinations{
        {"4,200 bytes, made by the backup from a folder short of 4,096", 4200, 41},
        {"5,000 bytes, already there", 5000, kAllMade},
        {"16,000 bytes, already there", 16000, kAllMade},
    };
    for (const DeepDestination& wanted : destinations) {
        SCOPED_TRACE(wanted.label);
        const DeepTempDir tree;
        for (const auto& [relative, bytes] : kCardFiles) {
            tree.dir().write("carte/" + relative, bytes);
        }
        const fs::path destination = deep_folder_path(tree.dir() / "sauvegarde", wanted.bytes);
        ASSERT_EQ(destination.native().size(), wanted.bytes);
        make_folders(tree, destination, wanted.made);

        const auto backed_up = run("run_backup", Value{{"source", (tree.dir() / "carte").string()},
                                                       {"destinations", Value::array({destination.string()})}});
        EXPECT_EQ(backed_up.status, "done") << backed_up.error_message.value_or("");
        const Value summary = result(backed_up);
        EXPECT_EQ(key_of(summary, "safe"), kCardFiles.size());
        EXPECT_EQ(key_of(summary, "failed"), 0);
        const Value checks = key_of(summary, "storageChecks");
        ASSERT_TRUE(checks.is_array() && checks.size() == 1) << summary.dump();
        EXPECT_NE(checks[0]["status"], "blocked") << checks[0]["message"];
        EXPECT_TRUE(checks[0]["freeBytes"].is_number()) << checks[0]["message"];
        EXPECT_TRUE(checks[0]["fileSystem"].is_string()) << checks[0]["message"];
        for (const Value& file : key_of(summary, "files")) {
            EXPECT_EQ(file["dests"][0]["status"], "verified") << file["relPath"] << " " << file["dests"][0]["error"];
        }
        for (const auto& [relative, bytes] : kCardFiles) {
            EXPECT_TRUE(read_below(tree, destination / relative) == bytes) << relative << " copied identical";
        }
    }
}

// The destination check tells a destination inside the card at that depth too, whether it is there
// or not: the backup is refused before anything is made.
TEST_F(DeepTreeCommands, RefusesADestinationDeeperThanOnePathTextInsideTheCard) {
    const DeepTempDir tree;
    tree.dir().write("carte/DCIM/IMG_0001.JPG", "la sortie de l'église");
    const fs::path card = tree.dir() / "carte";
    const fs::path there = deep_folder_path(card / "DCIM", 5000);
    make_folders(tree, there, kAllMade);
    for (const fs::path& destination : {there, deep_folder_path(card / "copie", 4200)}) {
        const auto refused =
            run("run_backup", Value{{"source", card.string()}, {"destinations", Value::array({destination.string()})}});
        EXPECT_EQ(refused.status, "error");
        EXPECT_EQ(refused.error_message, "BACKUP_DEST_EQUALS_SOURCE");
    }
    EXPECT_FALSE(fs::exists(card / "copie"));
}

}  // namespace
}  // namespace zv::commands
