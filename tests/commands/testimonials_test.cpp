/*
 * These tests cover the testimonial records and their export. Create, list and delete work on the
 * testimonials table without recording operations. export_testimonial_files copies the chosen
 * photos into a destination and writes a Markdown sheet that quotes the text and links the copies.
 * The export never replaces a file: a taken name gets a numeric prefix for a photo or a numeric
 * suffix for the sheet. A failed copy is reported in the summary and the sheet is still written,
 * while a symlinked destination stops the export. The long command export_testimonial looks the
 * record up in the catalogue and checks its paths only when the record has photos.
 */
#include "operation_fixture.hpp"

#include "app/command_table.hpp"

#include "commands/long_command_runner.hpp"
#include "commands/testimonials.hpp"
#include "json/record.hpp"
#include "support/tree.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace zv::commands {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// A fixed id and creation time give stable sheets. This record is passed straight to the export
// and never stored.
Testimonial sample(std::vector<std::string> photos = {}) {
    return Testimonial{.id = "t1",
                       .author = "Léa & Jean",
                       .text = "Merci pour tout\nC'était parfait",
                       .tags = {"mariage", "émotion"},
                       .photos = std::move(photos),
                       .created_at = "2025-01-01T10:00:00+01:00"};
}

class Testimonials : public ::testing::Test {
protected:
    Testimonial create(const std::vector<std::string>& photos) {
        auto created = create_testimonial(app_.state, "Léa & Jean", "Merci pour tout", {"mariage"}, photos);
        // Throwing stops the test at once if the fixture record cannot be created.
        if (!created) throw std::runtime_error(created.error());
        return *created;
    }

    db::OperationOutcome run_export(const std::string& id, const fs::path& source, const fs::path& dest) {
        const json::Value arguments{{"id", id}, {"sourceFolder", source.string()}, {"dest", dest.string()}};
        // Runs the long command directly, with no project, and returns its outcome.
        return run_long_command(app_.context(), "op-1", std::nullopt, app::find_long_command("export_testimonial"),
                                arguments);
    }

    test::Application app_;
    zv::test::TempDir dir_;
};

TEST_F(Testimonials, CreatedWholeListedNewestFirstAndDeletedWithoutHistory) {
    // An empty author with no tags or photos is accepted. The text is stored with its surrounding
    // spaces.
    const auto bare = create_testimonial(app_.state, "", "  Merci ", {}, {});
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_EQ(app_.quoted("SELECT tags_json||photos_json||'|'||author||'|'||text FROM testimonials"),
              "'[][]||  Merci '");
    // A photo path with quotes and a space is stored JSON-escaped.
    const Testimonial full = create({"/photos/a \"b\".jpg"});
    EXPECT_EQ(app_.quoted("SELECT photos_json FROM testimonials WHERE id='" + full.id + "'"),
              R"('["/photos/a \"b\".jpg"]')");
    // The serialized keys follow the record's field order, not alphabetical order.
    EXPECT_EQ(serialize_testimonial(full), R"({"id":")" + full.id +
                                               R"(","author":"Léa & Jean","text":"Merci pour tout","tags":["mariage"],)"
                                               R"("photos":["/photos/a \"b\".jpg"],"createdAt":")" +
                                               full.created_at + R"("})");
    // Empty or whitespace-only text is refused.
    for (const char* blank : {"", " \n\t"}) {
        EXPECT_EQ(create_testimonial(app_.state, "A", blank, {}, {}).error(), "Le texte de l'avis est obligatoire");
    }

    // A raw row with a NULL author, non-array tags and a photo array mixing a number and a string
    // still lists: the author becomes empty and both lists come back empty.
    app_.exec(
        "INSERT INTO testimonials(id,author,text,tags_json,photos_json,created_at) VALUES "
        "('old',NULL,'t','pas un tableau','[1,\"a\"]','2000-01-01T00:00:00+00:00')");
    const auto listed = list_testimonials(app_.state);
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 3u);
    // The listing is newest first, so the row with the earliest creation time comes last.
    EXPECT_EQ(listed->back().id, "old");
    EXPECT_EQ(listed->back().author, "");
    EXPECT_TRUE(listed->back().tags.empty());
    EXPECT_TRUE(listed->back().photos.empty());

    ASSERT_TRUE(delete_testimonial(app_.state, full.id));
    // A second delete of the same id is refused as not found.
    EXPECT_EQ(delete_testimonial(app_.state, full.id).error(), "Témoignage introuvable");
    EXPECT_EQ(app_.quoted("SELECT count(*) FROM operations"), "0");
}

TEST_F(Testimonials, TheSheetQuotesTheTextAndLinksTheCopiedPhotos) {
    const fs::path a = dir_.write("source/IMG_0001.jpg", "jpeg A");
    const fs::path b = dir_.write("source/mon photo_1.jpg", "jpeg B");
    const auto summary = export_testimonial_files(sample(), dir_ / "source", dir_ / "out", {a, b});
    ASSERT_TRUE(summary) << summary.error();
    // Each text line is quoted with "> ", and tags are joined with a comma. Underscores in link
    // text are backslash-escaped, and the space in the link target becomes %20.
    EXPECT_EQ(zv::test::read_file(dir_ / "out/temoignage.md"),
              "# Témoignage client\n\n**Léa & Jean**\n\n> Merci pour tout\n> C'était parfait\n\n"
              "_Thèmes : mariage, émotion_\n\n## Photos associées\n\n"
              "![IMG\\_0001.jpg](IMG_0001.jpg)\n![mon photo\\_1.jpg](mon%20photo_1.jpg)\n");
    EXPECT_EQ(zv::test::read_file(dir_ / "out/mon photo_1.jpg"), "jpeg B");
    // The summary keys are alphabetical, and manifestError is null when nothing went wrong.
    EXPECT_EQ(json::write_value(json::to_value(*summary)), R"({"destDir":")" + (dir_ / "out").string() +
                                                               R"(","errors":[],"failed":0,"manifestError":null,)"
                                                               R"("markdownPath":")" +
                                                               (dir_ / "out/temoignage.md").string() +
                                                               R"(","photosCopied":2})");

    Testimonial plain = sample();
    plain.author.clear();
    plain.tags.clear();
    // The text is split on \n only, so the \r stays at the end of the first quoted line. With no
    // author, no tags and no photos, the sheet is just the title and the quote.
    plain.text = "Merci\r\n!";
    ASSERT_TRUE(export_testimonial_files(plain, dir_ / "source", dir_ / "plain", {}));
    EXPECT_EQ(zv::test::read_file(dir_ / "plain/temoignage.md"), "# Témoignage client\n\n> Merci\r\n> !\n\n");
}

TEST_F(Testimonials, ASecondExportNeverReplacesAnything) {
    const fs::path a = dir_.write("source/IMG_0001.jpg", "jpeg A");
    ASSERT_TRUE(export_testimonial_files(sample(), dir_ / "source", dir_ / "out", {a}));
    // A file already holds the name 2_IMG_0001.jpg before the second export.
    dir_.write("out/2_IMG_0001.jpg", "déjà là");
    // The same photo is passed twice: the first copy takes 1_ and the second skips the taken 2_ to
    // land on 3_. The sheet becomes temoignage_1.md.
    const auto second = export_testimonial_files(sample(), dir_ / "source", dir_ / "out", {a, a});
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->markdown_path, (dir_ / "out/temoignage_1.md").string());
    EXPECT_EQ(zv::test::names_in(dir_ / "out"),
              (std::set<std::string>{"IMG_0001.jpg", "1_IMG_0001.jpg", "2_IMG_0001.jpg", "3_IMG_0001.jpg",
                                     "temoignage.md", "temoignage_1.md"}));
    EXPECT_EQ(zv::test::read_file(dir_ / "out/2_IMG_0001.jpg"), "déjà là");
    EXPECT_THAT(zv::test::read_file(dir_ / "out/temoignage_1.md"),
                ::testing::EndsWith("![1\\_IMG\\_0001.jpg](1_IMG_0001.jpg)\n![3\\_IMG\\_0001.jpg](3_IMG_0001.jpg)\n"));
}

TEST_F(Testimonials, AFailedCopyIsAnIssueAndTheSheetIsStillWritten) {
    const auto summary =
        export_testimonial_files(sample(), dir_ / "source", dir_ / "out", {dir_ / "source/absent.jpg"});
    ASSERT_TRUE(summary) << summary.error();
    // A missing source photo counts as one failure with no copies, and the export itself still
    // succeeds.
    EXPECT_EQ(summary->photos_copied, 0u);
    EXPECT_EQ(summary->failed, 1u);
    ASSERT_EQ(summary->errors.size(), 1u);
    const auto& issue = summary->errors.front();
    EXPECT_EQ(issue.source, (dir_ / "source/absent.jpg").string());
    EXPECT_EQ(issue.path, issue.source);
    // The target is where the copy would have gone, beside the sheet.
    EXPECT_EQ(issue.target, (dir_ / "out/absent.jpg").string());
    EXPECT_EQ(issue.code, "COPY_FAILED");
    EXPECT_THAT(issue.message, ::testing::HasSubstr("os error 2"));
    // With no photo copied, the sheet has no photos section.
    EXPECT_THAT(zv::test::read_file(dir_ / "out/temoignage.md"), ::testing::Not(::testing::HasSubstr("## Photos")));
}

TEST_F(Testimonials, TheDestinationIsMadeReadyOrTheExportStops) {
    // Missing nested destination folders are created.
    ASSERT_TRUE(export_testimonial_files(sample(), dir_ / "source", dir_ / "a/b/c", {}));
    EXPECT_TRUE(fs::exists(dir_ / "a/b/c/temoignage.md"));

    fs::create_directory(dir_ / "real");
    fs::create_directory_symlink(dir_ / "real", dir_ / "link");
    const auto refused = export_testimonial_files(sample(), dir_ / "source", dir_ / "link", {});
    // A destination that is a directory symlink is refused, and nothing is written into the folder
    // it points to.
    EXPECT_EQ(refused.error(), "Répertoire ou jonction refusé : " + (dir_ / "link").string());
    EXPECT_TRUE(fs::is_empty(dir_ / "real"));
}

TEST_F(Testimonials, TheLongCommandChecksItsPathsOnlyForPhotos) {
    const fs::path photo = dir_.write("source/IMG.jpg", "jpeg");
    const fs::path outside = dir_.write("ailleurs/IMG.jpg", "jpeg");
    const Testimonial with_photo = create({photo.string()});
    // This record also holds a photo outside the source folder.
    const Testimonial stray = create({photo.string(), outside.string()});
    const Testimonial without = create({});

    // The refusals come in this order: unknown id, photo outside the source, then a destination
    // equal to or inside the source. None of them creates the destination.
    EXPECT_EQ(run_export("absent", dir_ / "source", dir_ / "out").error(), "Témoignage introuvable");
    EXPECT_EQ(run_export(stray.id, dir_ / "source", dir_ / "out").error(), "PATH_OUTSIDE_SOURCE");
    EXPECT_EQ(run_export(with_photo.id, dir_ / "source", dir_ / "source").error(), "DEST_EQUALS_SOURCE");
    EXPECT_EQ(run_export(with_photo.id, dir_ / "source", dir_ / "source/out").error(), "DEST_EQUALS_SOURCE");
    EXPECT_FALSE(fs::exists(dir_ / "out"));

    // A record without photos skips the path checks, so a destination inside the source is
    // accepted.
    const auto inside = run_export(without.id, dir_ / "source", dir_ / "source/out");
    ASSERT_TRUE(inside) << inside.error();
    EXPECT_EQ((*inside)["photosCopied"], 0);

    // The photo is deleted after the record is created, so the command succeeds with one
    // COPY_FAILED issue and still writes its sheet.
    fs::remove(photo);
    const auto partial = run_export(with_photo.id, dir_ / "source", dir_ / "out");
    ASSERT_TRUE(partial) << partial.error();
    EXPECT_EQ((*partial)["failed"], 1);
    EXPECT_EQ((*partial)["errors"][0]["code"], "COPY_FAILED");
    EXPECT_EQ((*partial)["markdownPath"], (dir_ / "out/temoignage.md").string());
}

TEST_F(Testimonials, APoisonedCatalogueEndsTheCommandAbnormally) {
    test::poison(*app_.state.catalogue);
    // With the lock poisoned, the long command throws instead of returning an error, while
    // list_testimonials returns the lock's message.
    EXPECT_THROW(static_cast<void>(run_export("t", dir_ / "source", dir_ / "out")), std::runtime_error);
    EXPECT_EQ(list_testimonials(app_.state).error(), "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace zv::commands
