/*
 * Checks that four long commands accept their record argument either as a JSON object keyed by
 * field name or as an array of the same values in declared order. It also checks that they refuse
 * malformed arrays with exact messages. run sets the record under its key in a copy of the other
 * arguments and runs the command as a managed operation to its end. seen turns each result into
 * text that includes every file written under out_, then deletes out_. The keyed and positional
 * runs of a command must give identical text, so both forms are shown to yield the same summary
 * and the same files.
 */
#include "operation_fixture.hpp"
#include "test_pictures.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zv::commands {
namespace {

namespace fs = std::filesystem;
using json::Value;

// The record arguments of the long commands, sent as the page sends them: a managed operation.
class RecordArguments : public ::testing::Test {
protected:
    // arguments is taken by value, so inserting the record changes only this call's copy, and each
    // case's shared argument set is reused unchanged by every run.
    db::ManagedOperation run(std::string_view command, Value arguments, const char* key, Value record) {
        arguments[key] = std::move(record);
        return test::run_managed_to_end(app_, ends_, "req-" + std::to_string(++requests_), command, arguments);
    }

    // What a run shows: its status, its summary or error, and every file it wrote, which is then
    // removed so that the next run writes under the same names.
    std::string seen(const db::ManagedOperation& operation) {
        // The summary is shown if present, otherwise the error message, otherwise nothing. The
        // leading status lets a caller test starts_with("error").
        std::string shown =
            operation.status + " " + operation.summary_json.value_or(operation.error_message.value_or(""));
        if (fs::exists(out_)) {
            // Paths are gathered into a std::set so they are listed in sorted order. Directory
            // iteration order is unspecified, and two runs' texts are compared for equality.
            std::set<fs::path> files;
            for (const auto& entry : fs::recursive_directory_iterator(out_)) {
                if (entry.is_regular_file()) files.insert(entry.path());
            }
            for (const fs::path& file : files) shown += "\n" + file.string() + ": " + zv::test::read_file(file);
            fs::remove_all(out_);
        }
        return shown;
    }

    test::Application app_;
    test::OperationEnds ends_{app_.events};
    const fs::path in_ = app_.dir / "mariage";
    const fs::path out_ = app_.dir / "sortie";
    int requests_ = 0;
};

// A malformed record together with the exact error text the operation must end with.
struct Refusal {
    Value record;
    std::string error;
};

// One command's data. Its keyed and positional forms must give the same result, and each refusal
// must end the operation in error with its message.
struct RecordForms {
    const char* command;
    Value arguments;  // every argument but the record's
    const char* key;
    Value keyed;       // objects
    Value positional;  // the same values as arrays in their declared order
    std::vector<Refusal> refusals;
};

// An array holds the record's values in their declared order, field by field: each element is
// checked in turn, so a wrong element is reported before a short array is noticed.
TEST_F(RecordArguments, ReadFromAnObjectOrAnArrayInDeclaredOrder) {
    // A 600x400 and a 64x48 picture in mariage give the commands real images to work on.
    const fs::path picture = app_.dir.write("mariage/a.jpg", test::flat(600, 400));
    const fs::path second = app_.dir.write("mariage/b.jpg", test::striped(64, 48));
    const std::string a = picture.string();
    const std::string b = second.string();
    const std::string requirements = "Paramètre photoRequirements invalide : ";
    const std::string profile = "Paramètre profile invalide : ";
    const std::string chapters = "Paramètre chapters invalide : ";
    const std::string markers = "Paramètre markers invalide : ";
    // A short array reports "invalid length N, expected struct X with K elements", and a long one
    // reports "expected fewer elements in array". For example, [50, 40.0] for the four-field
    // profile fails on 40.0 not being u32 before its length of 2 is checked.
    const std::vector<RecordForms> cases{
        {"check_delivery",
         Value{{"folder", in_.string()}, {"preset", "photos_only"}},
         "photoRequirements",
         Value{{"minLongEdge", 450}, {"minShortEdge", 200}},
         Value::array({450, 200}),
         {{Value::array({450}), requirements + "invalid length 1, expected struct PhotoRequirements with 2 elements"},
          {Value::array(), requirements + "invalid length 0, expected struct PhotoRequirements with 2 elements"},
          {Value::array({450, 200, 1}), requirements + "invalid length 3, expected fewer elements in array"},
          {Value::array({"450", 200}), requirements + "invalid type: string \"450\", expected u32"}}},
        {"analyze_brand",
         Value{{"folder", in_.string()}},
         "profile",
         Value{{"brightness", 50}, {"saturation", 40}, {"contrast", 60}, {"warmth", 55}},
         Value::array({50, 40, 60, 55}),
         {{Value::array({50, 40, 60}), profile + "invalid length 3, expected struct BrandProfile with 4 elements"},
          {Value::array({50, 40, 60, 55, 70}), profile + "invalid length 5, expected fewer elements in array"},
          {Value::array({50, 40.0}), profile + "invalid type: floating point `40.0`, expected u32"}}},
        {"export_album",
         Value{{"sourceFolder", in_.string()}, {"dest", (out_ / "album").string()}},
         "chapters",
         Value::array({Value{{"name", "Cérémonie"}, {"files", Value::array({a, b})}},
                       Value{{"name", "Soirée"}, {"files", Value::array({b})}}}),
         // Each chapter of the list in either form, whatever the form of the others.
         Value::array({Value::array({"Cérémonie", Value::array({a, b})}),
                       Value{{"files", Value::array({b})}, {"name", "Soirée"}}}),
         {{Value::array({Value::array({"Cérémonie"})}),
           chapters + "invalid length 1, expected struct AlbumChapter with 2 elements"},
          {Value::array({Value::array({"Cérémonie", Value::array({a}), "x"})}),
           chapters + "invalid length 3, expected fewer elements in array"},
          {Value::array({Value::array({"Cérémonie", a})}),
           chapters + "invalid type: string " + Value(a).dump() + ", expected a sequence"}}},
        {"export_video_markers",
         Value{{"destDir", out_.string()}},
         "markers",
         Value::array({Value{{"file", "clip.mp4"},
                             {"start", "1:02"},
                             {"end", "1:10"},
                             {"kind", "Danse"},
                             {"note", "Bien"},
                             {"score", -4}}}),
         Value::array({Value::array({"clip.mp4", "1:02", "1:10", "Danse", "Bien", -4})}),
         {{Value::array({Value::array({"clip.mp4", "1:02", "1:10", "Danse", "Bien"})}),
           markers + "invalid length 5, expected struct VideoMarker with 6 elements"},
          {Value::array({Value::array({"clip.mp4", "1:02", "1:10", "Danse", "Bien", -4, 0})}),
           markers + "invalid length 7, expected fewer elements in array"},
          {Value::array({Value::array({"clip.mp4", 62})}), markers + "invalid type: integer `62`, expected a string"}}},
    };
    // For each command the keyed run goes first and its text becomes the reference. seen has
    // already removed out_ before the positional run starts, so the positional run writes under
    // the same names.
    for (const RecordForms& c : cases) {
        const std::string keyed = seen(run(c.command, c.arguments, c.key, c.keyed));
        // The keyed form must succeed. Otherwise an equal positional error would pass the
        // comparison below without showing anything.
        EXPECT_FALSE(keyed.starts_with("error")) << c.command << ": " << keyed;
        // Equality covers status, summary and every written file's name and content.
        EXPECT_EQ(seen(run(c.command, c.arguments, c.key, c.positional)), keyed) << c.command;
        for (const Refusal& refusal : c.refusals) {
            const auto refused = run(c.command, c.arguments, c.key, refusal.record);
            // Refusals are not passed through seen. Only the stored status and error message are
            // checked.
            EXPECT_EQ(refused.status, "error") << c.command << " " << refusal.record.dump();
            EXPECT_EQ(refused.error_message.value_or(""), refusal.error) << c.command << " " << refusal.record.dump();
        }
    }
}

}  // namespace
}  // namespace zv::commands
