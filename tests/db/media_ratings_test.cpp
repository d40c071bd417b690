/*
 * Tests the media rating store on a fresh version 4 catalogue from test::catalogue_v4. It covers
 * the checks on rating and path before any write, the choice between replacing and keeping an
 * existing row, the byte order of the listing, and a failed listing when a stored rating has
 * another type. Results are read back through quote() dumps in rowid order.
 */
#include "store_fixture.hpp"

#include "db/media_ratings.hpp"

#include <gtest/gtest.h>

namespace zv::db {
namespace {

using test::Rows;

TEST(MediaRatings, ChecksRatingAndPathBeforeAnyWrite) {
    struct Case {
        std::string path;
        std::int64_t rating;
        bool accepted;
    };
    auto db = test::catalogue_v4();
    // Bounds traced: ratings 0 and 5 pass, 6 and -1 fail; an empty path fails, a path of 32768
    // bytes passes and one of 32769 fails.
    for (const Case& c : {
             Case{"/p/a.jpg", 0, true},
             Case{"/p/a.jpg", 5, true},
             Case{"/p/a.jpg", 6, false},
             Case{"/p/a.jpg", -1, false},
             Case{"", 3, false},
             Case{std::string(32768, 'x'), 3, true},
             Case{std::string(32769, 'x'), 3, false},
         }) {
        const auto saved = save_media_rating(*db, c.path, c.rating, false);
        EXPECT_EQ(saved.has_value(), c.accepted) << c.path.size() << " " << c.rating;
        if (!c.accepted) {
            EXPECT_EQ(saved.error(), "Note ou chemin invalide");
            // check_media_rating alone gives the same refusal text, with no database involved.
            EXPECT_EQ(check_media_rating(c.path, c.rating).error(), "Note ou chemin invalide");
        }
    }
    // Three calls are accepted, but two of them share "/p/a.jpg", so the second replaces the first
    // and two rows remain.
    EXPECT_EQ(test::count_rows(*db, "media_ratings"), 2) << "only the accepted paths were written";
}

TEST(MediaRatings, ReplaceOrKeepAccordingToOnlyIfAbsent) {
    auto db = test::catalogue_v4();
    test::exec(*db,
               "INSERT INTO media_ratings VALUES ('/p/a.jpg', 2, '2000-01-01T00:00:00+01:00'),"
               "                                 ('/p/b.jpg', 2, '2000-01-01T00:00:00+01:00')");

    // With only_if_absent true an existing row is kept as it was, timestamp included; false
    // replaces both rating and timestamp; a new path is inserted either way.
    ASSERT_TRUE(save_media_rating(*db, "/p/a.jpg", 5, true).has_value());
    ASSERT_TRUE(save_media_rating(*db, "/p/b.jpg", 5, false).has_value());
    ASSERT_TRUE(save_media_rating(*db, "/p/c.jpg", 0, true).has_value());

    const Rows rows = test::dump_rows(*db, "media_ratings", {"file_path", "rating", "updated_at"});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"'/p/a.jpg'", "2", "'2000-01-01T00:00:00+01:00'"}));
    EXPECT_EQ(rows[1][1], "5");
    EXPECT_NE(rows[1][2], "'2000-01-01T00:00:00+01:00'");
    EXPECT_EQ(rows[2][1], "0") << "a rating of 0 is kept as a row";
}

TEST(MediaRatings, ListIsOrderedByPathBytes) {
    auto db = test::catalogue_v4();
    // An empty table lists as an empty MediaRatings, not as an error.
    EXPECT_EQ(list_media_ratings(*db), MediaRatings());
    for (const char* path : {"éte.jpg", "b.jpg", "C:\\p\\a.jpg", "C:/p/a.jpg", "Z.jpg"}) {
        ASSERT_TRUE(save_media_rating(*db, path, 3, false).has_value());
    }

    const auto listed = list_media_ratings(*db);

    ASSERT_TRUE(listed.has_value());
    std::vector<std::string> paths;
    for (const auto& [path, rating] : *listed) paths.push_back(path);
    // Byte order traced: '/' (0x2F) before '\\' (0x5C), 'Z' (0x5A) before 'b' (0x62), and the
    // UTF-8 lead byte of 'é' after every ASCII byte.
    EXPECT_EQ(paths, (std::vector<std::string>{"C:/p/a.jpg", "C:\\p\\a.jpg", "Z.jpg", "b.jpg", "éte.jpg"}));
}

TEST(MediaRatings, AStoredValueOfAnotherTypeFailsTheList) {
    auto db = test::catalogue_v4();
    // Columns declared without a type keep 2.5 as a REAL, which the listing's integer read of
    // rating refuses.
    test::exec(*db,
               "DROP TABLE media_ratings; CREATE TABLE media_ratings (file_path, rating, updated_at);"
               "INSERT INTO media_ratings VALUES ('/a', 3, 't'), ('/b', 2.5, 't')");

    const auto listed = list_media_ratings(*db);

    ASSERT_FALSE(listed.has_value());
    // Index 1 is the rating column in the listing's query.
    EXPECT_EQ(listed.error(), "Invalid column type Real at index: 1, name: rating");
}

}  // namespace
}  // namespace zv::db
