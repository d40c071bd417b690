#include "db/storage_settings.hpp"

#include "catalogue_fixture.hpp"
#include "db/connection.hpp"
#include "db/migrations.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace zv::db {
namespace {

// The settings that a backup is brought to are those that the program's own catalogue gets from
// SQLite as it is built here: any other would change how the catalogue is kept at each restore.
TEST(StorageSettings, AreThoseOfANewCatalogue) {
    const zv::test::TempDir folder;
    const auto file = folder / "zorvell.db";
    {
        auto catalogue = open_database_readwrite(file);
        ASSERT_TRUE(catalogue.has_value()) << error_text(catalogue.error());
        ASSERT_TRUE(test::succeeded(migrate_catalogue(**catalogue, file)));
    }
    const auto held = platform::nt_open_path(file, platform::OpenMode::read_existing_file);
    ASSERT_TRUE(held.has_value());

    const auto settings = read_storage_settings(*held);

    ASSERT_TRUE(settings.has_value()) << settings.error();
    EXPECT_EQ(*settings, kCatalogueStorage);
}

}  // namespace
}  // namespace zv::db
