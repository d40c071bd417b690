// A named pipe in an analysed folder: every tool that sizes or reads the walk's files refuses it in
// the one wording of the safe open, and none of them blocks on it. The delivery check only reads
// the pictures that a requirement wants, so a pipe that matches nothing leaves it untouched.

#include "commands/coverage.hpp"
#include "commands/delivery.hpp"
#include "commands/duplicates.hpp"
#include "commands/operations.hpp"
#include "imaging/jpeg_encode.hpp"
#include "operation_fixture.hpp"

#include "app/command_table.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zv::commands {
namespace {

namespace fs = std::filesystem;
using json::Value;

// This builds a real 16x16 uniform grey JPEG that the picture tools can decode. An encoding
// failure throws, so the test stops at once.
std::string small_jpeg() {
    const imaging::RgbImage picture{16, 16, std::vector<std::uint8_t>(16 * 16 * 3, 120)};
    const auto bytes = imaging::encode_jpeg(picture, 90);
    if (!bytes) {
        throw std::runtime_error(bytes.error());
    }
    return {bytes->begin(), bytes->end()};
}

class SpecialFilesInFolders : public ::testing::Test {
protected:
    db::OperationOutcome run(std::string_view command, const Value& args) {
        // Runs the long command directly, under a fixed operation id and project "p1", and returns
        // its outcome instead of a stored row.
        return run_long_command(app_.context(), "op-absente", "p1", app::find_long_command(command), args);
    }

    fs::path make_pipe(std::string_view relative) {
        fs::path pipe = app_.dir / relative;
        fs::create_directories(pipe.parent_path());
        // mkfifo makes a named pipe readable and writable by the owner only. The path is shown if
        // the creation fails.
        EXPECT_EQ(mkfifo(pipe.c_str(), 0600), 0) << pipe;
        return pipe;
    }

    test::Application app_;
};

TEST_F(SpecialFilesInFolders, EveryToolRefusesAPipeByName) {
    app_.dir.write("dossier/a.jpg", small_jpeg());
    app_.dir.write("dossier/sous/a.jpg", small_jpeg());
    // The pipe carries a .jpg name, so every tool's picture filter picks it up along with the two
    // real pictures.
    const fs::path pipe = make_pipe("dossier/sous/tube.jpg");
    const Value folder{{"folder", (app_.dir / "dossier").string()}};
    const std::string refused = pipe.string() + " : Fichier spécial ou lien refusé";
    struct Case {
        std::string_view command;
        std::string error;
    };
    // find_duplicates reports the refusal without the path, while the two other tools put the
    // pipe's path before the same wording.
    const Case cases[] = {
        {"find_duplicates", "Analyse impossible : Fichier spécial ou lien refusé"},
        {"list_folder_images", refused},
        {"analyze_coverage", refused},
    };
    for (const Case& c : cases) {
        const auto outcome = run(c.command, folder);
        ASSERT_FALSE(outcome.has_value()) << c.command;
        EXPECT_EQ(outcome.error(), c.error) << c.command;
    }
}

TEST_F(SpecialFilesInFolders, TheDeliveryCheckReadsOnlyTheMatchingPictures) {
    app_.dir.write("livraison/PHOTOS_HD/a.jpg", small_jpeg());
    app_.dir.write("livraison/PHOTOS_WEB/a.jpg", small_jpeg());
    // The pipe has no extension and sits at the delivery root, so it matches no requirement and is
    // never opened.
    make_pipe("livraison/tube");
    const Value args{{"folder", (app_.dir / "livraison").string()}, {"preset", "photos_only"}};

    const auto untouched = run("check_delivery", args);
    ASSERT_TRUE(untouched) << untouched.error();
    EXPECT_EQ((*untouched)["items"][1]["qualification"], "qualified") << "a pipe that matches nothing is never read";

    // This time the pipe matches the web requirement, so the check reads it and fails on it.
    const fs::path pipe = make_pipe("livraison/PHOTOS_WEB/tube.jpg");
    const auto with_picture_pipe = run("check_delivery", args);
    ASSERT_TRUE(with_picture_pipe) << with_picture_pipe.error();
    const Value& web = (*with_picture_pipe)["items"][1];
    EXPECT_EQ(web["key"], "photos_web");
    // foundCount is 2 because the pipe is counted with the real web picture before it is refused.
    EXPECT_EQ(web["foundCount"], 2);
    EXPECT_EQ(web["status"], "unqualified");
    EXPECT_EQ(web["qualification"], "unqualified");
    EXPECT_EQ(web["qualificationMessage"], pipe.string() + " : Fichier spécial ou lien refusé");
    // One unqualified requirement makes the whole delivery non_conforme.
    EXPECT_EQ((*with_picture_pipe)["conformity"], "non_conforme");
}

}  // namespace
}  // namespace zv::commands
