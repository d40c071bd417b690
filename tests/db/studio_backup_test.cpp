#include "db/studio_backup.hpp"

#include "catalogue_fixture.hpp"
#include "core/checksum.hpp"
#include "core/file_fixtures.hpp"
#include "core/folder_walk_deep_tree.hpp"
#include "db/connection.hpp"
#include "db/migrations.hpp"
#include "db/statement.hpp"
#include "support/temp_dir.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zv::db {
namespace {

namespace fs = std::filesystem;
using test::count_rows;
using test::exec;
using ::testing::AnyOf;
using ::testing::Eq;

std::set<std::string> entries_of(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

void overwrite(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string file_checksum(const fs::path& file) { return core::to_hex(core::sha256_bytes(zv::test::read_file(file))); }

std::string single_text(sqlite3& db, const std::string& sql) {
    auto statement = Statement::prepare(db, sql);
    if (!statement) return error_text(statement.error());
    auto value = query_single_row(*statement, first_column_text);
    return value ? *value : error_text(value.error());
}

// After a change to a backup's database or journals, writes the manifest again with the new
// hashes, as someone crafting a backup would: only the content checks can then refuse it.
void reseal(const fs::path& folder, const std::function<void(records::Manifest&)>& edit = {}) {
    auto manifest = read_backup_manifest(folder);
    ASSERT_TRUE(manifest) << manifest.error();
    manifest->sha256 = file_checksum(folder / "studio.db");
    for (auto& journal : manifest->journals) journal.sha256 = file_checksum(folder / journal.file_name);
    if (edit) edit(*manifest);
    overwrite(folder / "manifest.json", records::serialize_manifest(*manifest));
}

void change_backup_database(const fs::path& folder, std::string_view sql) {
    auto db = test::open_catalogue_file(folder / "studio.db");
    exec(*db, sql);
}

// A pragma's value as text, whatever its type.
std::string pragma_value(sqlite3& db, const std::string& pragma) {
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(&db, ("PRAGMA " + pragma).c_str(), -1, &raw, nullptr);
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw, &sqlite3_finalize);
    if (sqlite3_step(raw) != SQLITE_ROW) return sqlite3_errmsg(&db);
    return reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
}

// How a database file is kept, as a new connection, which reads the file's header afresh, reports
// it, with the two header fields that no pragma reports: the journal's version bytes (1 for a
// rollback journal, 2 for a write-ahead log) and the schema format.
std::map<std::string, std::string> lasting_settings(const fs::path& file) {
    const auto db = test::open_catalogue_file(file);
    std::map<std::string, std::string> found;
    for (const std::string pragma : {"journal_mode", "page_size", "auto_vacuum", "encoding", "default_cache_size"}) {
        found[pragma] = pragma_value(*db, pragma);
    }
    int reserved = -1;
    sqlite3_file_control(&*db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserved);
    found["reserved_bytes"] = std::to_string(reserved);
    const std::string header = zv::test::read_file(file).substr(0, 100);
    found["journal_version_bytes"] = std::to_string(header.at(18)) + "," + std::to_string(header.at(19));
    found["schema_format"] = std::to_string(header.at(47));
    return found;
}

void set_schema_format(const fs::path& database, char format) {
    std::fstream file(database, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(44);
    file.write(std::string{0, 0, 0, format}.data(), 4);
}

void reserve_bytes_on_every_page(const fs::path& database, int bytes) {
    auto db = test::open_catalogue_file(database);
    sqlite3_file_control(&*db, "main", SQLITE_FCNTL_RESERVE_BYTES, &bytes);
    exec(*db, "VACUUM");
}

// A catalogue of the program's own schema, new, whose texts are kept in UTF-16: SQLite fixes the
// text encoding of a file when it makes it, so a backup's database cannot be changed into one.
void replace_with_utf16_catalogue(const fs::path& database) {
    fs::remove(database);
    auto db = test::open_catalogue_file(database);
    exec(*db, "PRAGMA encoding='UTF-16le'");
    ASSERT_TRUE(test::succeeded(migrate_catalogue(*db, database)));
    exec(*db,
         "INSERT INTO projects(id,name,created_at,updated_at,status) "
         "VALUES ('u1','Mariage « seize »','2024-03-01','2024-03-01','active')");
}

// A folder whose path is exactly `bytes` long, below a temporary folder, made one held folder at a
// time so that it may be longer than the system resolves as one path text.
fs::path folder_of_length(const zv::test::DeepTempDir& tree, std::size_t bytes) {
    constexpr std::size_t longest_name = 100;
    fs::path path = tree.dir().path();
    platform::Fd folder = tree.fd();
    while (path.native().size() < bytes) {
        // Each level takes a separator and its name; the last one takes what is left, at least one byte.
        const std::size_t left = bytes - path.native().size();
        const std::size_t level = left <= longest_name + 1 ? left : std::min(longest_name + 1, left - 2);
        const std::string name(level - 1, 'd');
        folder = zv::test::make_folder_at(folder.get(), name);
        path /= name;
    }
    return path;
}

// Lets entries be made in a folder but none be removed or renamed, while it lives (root included).
class AppendOnlyFolder {
public:
    explicit AppendOnlyFolder(const fs::path& folder) : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        int flags = 0;
        if (!fd_.valid() || ioctl(fd_.get(), FS_IOC_GETFLAGS, &flags) != 0) return;
        flags |= FS_APPEND_FL;
        applied_ = ioctl(fd_.get(), FS_IOC_SETFLAGS, &flags) == 0;
    }
    ~AppendOnlyFolder() {
        int flags = 0;
        if (!applied_ || ioctl(fd_.get(), FS_IOC_GETFLAGS, &flags) != 0) return;
        flags &= ~FS_APPEND_FL;
        ioctl(fd_.get(), FS_IOC_SETFLAGS, &flags);
    }
    AppendOnlyFolder(const AppendOnlyFolder&) = delete;
    AppendOnlyFolder& operator=(const AppendOnlyFolder&) = delete;

    bool applied() const noexcept { return applied_; }

private:
    platform::Fd fd_;
    bool applied_ = false;
};

// An 8 × 8 grey picture as a JPEG encoder writes it.
constexpr unsigned char kJpegPicture[] = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
    0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x10, 0x0b, 0x0c, 0x0e, 0x0c, 0x0a, 0x10, 0x0e, 0x0d, 0x0e, 0x12, 0x11, 0x10,
    0x13, 0x18, 0x28, 0x1a, 0x18, 0x16, 0x16, 0x18, 0x31, 0x23, 0x25, 0x1d, 0x28, 0x3a, 0x33, 0x3d, 0x3c, 0x39, 0x33,
    0x38, 0x37, 0x40, 0x48, 0x5c, 0x4e, 0x40, 0x44, 0x57, 0x45, 0x37, 0x38, 0x50, 0x6d, 0x51, 0x57, 0x5f, 0x62, 0x67,
    0x68, 0x67, 0x3e, 0x4d, 0x71, 0x79, 0x70, 0x64, 0x78, 0x5c, 0x65, 0x67, 0x63, 0xff, 0xc0, 0x00, 0x0b, 0x08, 0x00,
    0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00, 0xff, 0xc4, 0x00, 0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xc4, 0x00, 0x17, 0x10, 0x00, 0x03, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x16, 0x63, 0xa1, 0xff, 0xda, 0x00,
    0x08, 0x01, 0x01, 0x00, 0x00, 0x3f, 0x00, 0x3b, 0xd7, 0x4f, 0xff, 0xd9,
};

std::string random_bytes(std::size_t count) {
    std::mt19937 generator(20240614);
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFFU);
    return bytes;
}

// Every file that SQLite opens while it lives, whichever connection opens it: its path, or nothing
// for a temporary file, which SQLite names itself in the system's temporary folder. It wraps the
// default file layer and stands first while it lives.
class SqliteOpenings {
public:
    SqliteOpenings() : real_(sqlite3_vfs_find(nullptr)), recorder_(*real_) {
        recorder_.zName = "zv-test-openings";
        recorder_.pNext = nullptr;
        recorder_.xOpen = &record_open;
        recording() = this;
        sqlite3_vfs_register(&recorder_, 1);
    }
    ~SqliteOpenings() {
        sqlite3_vfs_unregister(&recorder_);
        sqlite3_vfs_register(real_, 1);
        recording() = nullptr;
    }
    SqliteOpenings(const SqliteOpenings&) = delete;
    SqliteOpenings& operator=(const SqliteOpenings&) = delete;

    const std::vector<std::optional<std::string>>& opened() const { return opened_; }

private:
    // SQLite's call to open a file carries nothing of the caller's: the recorder is found here.
    static SqliteOpenings*& recording() {
        static SqliteOpenings* openings = nullptr;
        return openings;
    }

    static int record_open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
        SqliteOpenings& openings = *recording();
        openings.opened_.push_back(name != nullptr ? std::optional<std::string>(name) : std::nullopt);
        return openings.real_->xOpen(openings.real_, name, file, flags, out_flags);
    }
    sqlite3_vfs* real_;
    sqlite3_vfs recorder_;
    std::vector<std::optional<std::string>> opened_;
};

class StudioBackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(temp_ / "data");
        fs::create_directories(temp_ / "backups");
        open_live();
        ASSERT_TRUE(test::succeeded(migrate_catalogue(*live_, live_path_)));
        journal_a_ = temp_.write("studio/p1/journal-a.jsonl", "{\"event\":\"start\"}\n");
        journal_b_ = temp_.write("studio/p2/journal-b.jsonl", "{\"event\":\"copy\"}\n");
        exec(*live_,
             "INSERT INTO projects(id,name,created_at,updated_at,status) VALUES "
             "('p1','Mariage A','2024-01-01','2024-01-01','active'),"
             "('p2','Mariage B','2024-01-02','2024-01-02','active'),"
             "('p3','Mariage C','2024-01-03','2024-01-03','archived');"
             "INSERT INTO workspace_drafts VALUES ('w','album',1,1,'{}','2024-01-01'),"
             "('w','teaser',1,3,'{\"a\":1}','2024-01-01');");
        add_operation("o1", "done", journal_a_.string());
        add_operation("o2", "partial", journal_a_.string());
        add_operation("o3", "done", "");
        add_operation("o4", "error", journal_b_.string());
    }

    void open_live() { live_ = test::open_catalogue_file(live_path_); }

    void add_operation(const std::string& id, const std::string& status, const std::string& log_path) {
        exec(*live_, "INSERT INTO operations(id,module_name,operation_type,status,started_at,log_path) VALUES ('" + id +
                         "','m','t','" + status + "','2024-01-01','" + log_path + "')");
    }

    records::RestorePreview export_backup() {
        auto preview = export_studio_backup(*live_, temp_ / "backups");
        EXPECT_TRUE(preview) << preview.error();
        return preview ? *preview : records::RestorePreview{};
    }

    // What the scratch folder beside the live catalogue holds: nothing once every use has ended.
    std::set<std::string> scratch_files() {
        const fs::path folder = temp_ / "data" / "scratch";
        return fs::exists(folder) ? entries_of(folder) : std::set<std::string>{};
    }

    std::vector<fs::path> safety_folders() {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(temp_ / "data")) {
            if (entry.path().filename().string().starts_with("before-restore-")) found.push_back(entry.path());
        }
        return found;
    }

    zv::test::TempDir temp_;
    fs::path live_path_ = temp_ / "data" / "catalogue.db";
    ScratchFolder scratch_{temp_ / "data"};
    fs::path journal_a_;
    fs::path journal_b_;
    Connection live_;
};

TEST_F(StudioBackupTest, ExportWritesAVerifiedFolderWithOneCopyPerJournal) {
    const records::RestorePreview preview = export_backup();
    const fs::path folder = preview.directory;

    EXPECT_EQ(folder.parent_path(), temp_ / "backups");
    EXPECT_TRUE(folder.filename().string().starts_with("studio-backup-"));
    EXPECT_EQ(folder.filename().string().size(), std::string("studio-backup-").size() + 36);
    EXPECT_EQ(entries_of(folder),
              (std::set<std::string>{"studio.db", "manifest.json", "journal-0.jsonl", "journal-1.jsonl"}));
    EXPECT_EQ(zv::test::read_file(folder / "journal-0.jsonl"), zv::test::read_file(journal_a_));
    EXPECT_EQ(zv::test::read_file(folder / "journal-1.jsonl"), zv::test::read_file(journal_b_));
    EXPECT_EQ(preview.projects, 3);
    EXPECT_EQ(preview.drafts, 2);
    EXPECT_EQ(preview.journals, 2U);
    EXPECT_EQ(preview.schema_version, 4);

    const std::string manifest_text = zv::test::read_file(folder / "manifest.json");
    EXPECT_TRUE(manifest_text.ends_with("\n}"));
    EXPECT_NE(manifest_text.find("    {\n      \"original_path\": "), std::string::npos);
    const std::string fingerprint_text =
        file_checksum(folder / "studio.db") + ":" + file_checksum(folder / "manifest.json");
    EXPECT_EQ(preview.sha256, core::to_hex(core::sha256_bytes(fingerprint_text)));

    auto again = preview_studio_restore(folder, scratch_);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->sha256, preview.sha256);
}

TEST_F(StudioBackupTest, CatalogueWithoutJournalsGivesDatabaseAndManifestOnly) {
    exec(*live_, "UPDATE operations SET log_path=NULL");
    const records::RestorePreview preview = export_backup();
    EXPECT_EQ(entries_of(preview.directory), (std::set<std::string>{"studio.db", "manifest.json"}));
    EXPECT_NE(zv::test::read_file(fs::path(preview.directory) / "manifest.json").find("\"journals\": []\n}"),
              std::string::npos);
    EXPECT_EQ(preview.journals, 0U);
}

TEST_F(StudioBackupTest, ExportIsRefusedWhileAnOperationIsQueued) {
    add_operation("o5", "queued", "");
    auto refused = export_studio_backup(*live_, temp_ / "backups");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kOperationsActive);
    EXPECT_TRUE(fs::is_empty(temp_ / "backups"));
}

// A failed export takes back the folder it made and what it wrote there, whichever step failed.
TEST_F(StudioBackupTest, FailedExportLeavesTheParentFolderAsItWas) {
    struct Case {
        const char* fault;
        std::function<void()> make;
        std::function<std::string()> message;
    };
    const std::vector<Case> cases = {
        {"second journal missing", [&] { fs::remove(journal_b_); },
         [&] {
             return "Journal indispensable indisponible (" + journal_b_.string() +
                    ") : No such file or directory (os error 2). Sauvegarde incomplète supprimée";
         }},
        {"catalogue with a broken reference",
         [&] { exec(*live_, "PRAGMA foreign_keys=0; UPDATE operations SET project_id='absent' WHERE id='o3'"); },
         [] { return std::string("Références incohérentes dans la base"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        c.make();
        auto refused = export_studio_backup(*live_, temp_ / "backups");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), c.message());
        EXPECT_TRUE(fs::is_empty(temp_ / "backups"));
        EXPECT_TRUE(scratch_files().empty());
    }
}

// Where the new folder cannot be removed, it stays, and the journal's message says where.
TEST_F(StudioBackupTest, MissingJournalNamesTheFolderThatCouldNotBeRemoved) {
    fs::remove(journal_b_);
    const AppendOnlyFolder parent(temp_ / "backups");
    if (!parent.applied()) GTEST_SKIP() << "this file system keeps no append-only folders";

    auto refused = export_studio_backup(*live_, temp_ / "backups");

    ASSERT_FALSE(refused);
    const fs::path folder = fs::directory_iterator(temp_ / "backups")->path();
    EXPECT_EQ(refused.error(), "Journal indispensable indisponible (" + journal_b_.string() +
                                   ") : No such file or directory (os error 2). Sauvegarde incomplète conservée dans " +
                                   folder.string());
}

// SQLite refuses to open a file whose name, with its journal's suffix, passes 512 bytes: a backup
// folder far deeper than that is written, previewed and restored from all the same.
TEST_F(StudioBackupTest, BackupInAFolderPastSqlitesLimitOnANameIsExportedPreviewedAndRestored) {
    for (const std::size_t bytes : {std::size_t{600}, std::size_t{4'200}, std::size_t{16'000}}) {
        SCOPED_TRACE(bytes);
        const zv::test::DeepTempDir tree;
        const fs::path parent = folder_of_length(tree, bytes);
        ASSERT_EQ(parent.native().size(), bytes);

        auto exported = export_studio_backup(*live_, parent);
        ASSERT_TRUE(exported) << exported.error();
        auto previewed = preview_studio_restore(exported->directory, scratch_);
        ASSERT_TRUE(previewed) << previewed.error();
        EXPECT_EQ(previewed->sha256, exported->sha256);
        EXPECT_EQ(previewed->projects, 3);
        exec(*live_, "DELETE FROM workspace_drafts");

        auto restored = restore_studio_backup(*live_, exported->directory, previewed->sha256);
        ASSERT_TRUE(restored) << restored.error();
        EXPECT_EQ(count_rows(*live_, "workspace_drafts"), 2);
        EXPECT_EQ(count_rows(*live_, "projects"), 3);
        EXPECT_TRUE(scratch_files().empty());
    }
}

// Each fault is made on a fresh backup folder; the preview must refuse it with its text.
TEST_F(StudioBackupTest, TamperedFoldersAreRefusedByThePreview) {
    struct Case {
        const char* fault;
        std::function<void(const fs::path&)> make;
        std::string message_start;
    };
    const std::vector<Case> cases = {
        {"journal removed", [](const fs::path& f) { fs::remove(f / "journal-1.jsonl"); }, "No such file"},
        {"journal renamed", [](const fs::path& f) { fs::rename(f / "journal-1.jsonl", f / "journal-9.jsonl"); },
         "No such file"},
        {"journal altered", [](const fs::path& f) { overwrite(f / "journal-0.jsonl", "{}\n"); },
         "Journal endommagé : journal-0.jsonl"},
        {"journal added to the manifest",
         [](const fs::path& f) {
             overwrite(f / "journal-2.jsonl", "{}\n");
             reseal(f, [](records::Manifest& m) { m.journals.push_back({"/elsewhere.jsonl", "journal-2.jsonl", ""}); });
             reseal(f);
         },
         "La liste des journaux du manifeste ne correspond pas à la base"},
        {"journal left out of the manifest",
         [](const fs::path& f) { reseal(f, [](records::Manifest& m) { m.journals.pop_back(); }); },
         "La liste des journaux du manifeste ne correspond pas à la base"},
        {"names differing by case",
         [](const fs::path& f) {
             fs::copy_file(f / "journal-1.jsonl", f / "journal-X.jsonl");
             fs::copy_file(f / "journal-1.jsonl", f / "journal-x.jsonl");
             reseal(f, [](records::Manifest& m) {
                 m.journals[1].file_name = "journal-X.jsonl";
                 m.journals.push_back({"/other", "journal-x.jsonl", m.journals[1].sha256});
             });
         },
         "Journaux du manifeste dupliqués ou ambigus"},
        {"journal name with a path",
         [](const fs::path& f) { reseal(f, [](records::Manifest& m) { m.journals[0].file_name = "journal-/../x"; }); },
         "Chemin de journal invalide"},
        {"database hash edited in the manifest",
         [](const fs::path& f) { reseal(f, [](records::Manifest& m) { m.sha256 = std::string(64, '0'); }); },
         "Empreinte de la base incorrecte"},
        {"manifest of another format", [](const fs::path& f) { reseal(f, [](records::Manifest& m) { m.format = 2; }); },
         "Version de sauvegarde non prise en charge"},
        {"manifest that is no manifest", [](const fs::path& f) { overwrite(f / "manifest.json", "{\"format\":1}"); },
         "Manifeste invalide : missing field `createdAt`"},
        {"database with a trigger",
         [](const fs::path& f) {
             change_backup_database(f, "CREATE TRIGGER t AFTER UPDATE ON operations BEGIN DELETE FROM projects; END");
             reseal(f);
         },
         "Schéma de la sauvegarde non reconnu : trigger t"},
        {"database with a view",
         [](const fs::path& f) {
             change_backup_database(f, "CREATE VIEW v AS SELECT * FROM projects");
             reseal(f);
         },
         "Schéma de la sauvegarde non reconnu : view v"},
        {"database with a changed table",
         [](const fs::path& f) {
             change_backup_database(f, "ALTER TABLE projects ADD COLUMN extra TEXT DEFAULT 'x'");
             reseal(f);
         },
         "Schéma de la sauvegarde non reconnu : table projects"},
        {"database without an index",
         [](const fs::path& f) {
             change_backup_database(f, "DROP INDEX idx_reports_project");
             reseal(f);
         },
         "Schéma de la sauvegarde non reconnu : index idx_reports_project absent"},
        {"database of another version",
         [](const fs::path& f) {
             change_backup_database(f, "PRAGMA user_version=5");
             reseal(f);
         },
         "Version du manifeste différente de la base"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const fs::path folder = export_backup().directory;
        c.make(folder);
        auto refused = preview_studio_restore(folder, scratch_);
        ASSERT_FALSE(refused);
        EXPECT_TRUE(refused.error().starts_with(c.message_start)) << refused.error();
    }
}

// SQLite's online backup, which loads a backup into the catalogue, copies its first page as it is,
// with the header that says how the file is kept. A backup kept otherwise, made so by hand and
// resealed so that it verifies, is previewed without leaving anything in the scratch folder and
// restored, and the catalogue is still kept as before, as is every backup exported from it later.
TEST_F(StudioBackupTest, RestoreOfABackupKeptOtherwiseLeavesTheCatalogueKeptAsBefore) {
    struct Case {
        const char* setting;
        std::function<void(const fs::path&)> make;
    };
    const auto run = [](std::string sql) {
        return [sql = std::move(sql)](const fs::path& database) { exec(*test::open_catalogue_file(database), sql); };
    };
    const std::vector<Case> cases = {
        {"write-ahead log", run("PRAGMA journal_mode=WAL")},
        {"pages of 1024 bytes", run("PRAGMA page_size=1024; VACUUM")},
        {"pages of 65536 bytes", run("PRAGMA page_size=65536; VACUUM")},
        {"full auto-vacuum", run("PRAGMA auto_vacuum=FULL; VACUUM")},
        {"incremental vacuum", run("PRAGMA auto_vacuum=INCREMENTAL; VACUUM")},
        {"suggested cache size", run("PRAGMA default_cache_size=100000")},
        {"legacy schema format", [](const fs::path& database) { set_schema_format(database, 1); }},
        {"all of them in a write-ahead log",
         [&](const fs::path& database) {
             run("PRAGMA page_size=8192; PRAGMA auto_vacuum=INCREMENTAL; VACUUM; PRAGMA default_cache_size=50; "
                 "PRAGMA journal_mode=WAL")(database);
             set_schema_format(database, 2);
         }},
    };
    const auto catalogue_kept = lasting_settings(live_path_);
    ASSERT_EQ(catalogue_kept.at("journal_mode"), "delete");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const fs::path folder = export_backup().directory;
        c.make(folder / "studio.db");
        ASSERT_NE(lasting_settings(folder / "studio.db"), catalogue_kept) << "the fixture changed nothing";
        reseal(folder);

        auto previewed = preview_studio_restore(folder, scratch_);
        ASSERT_TRUE(previewed) << previewed.error();
        EXPECT_TRUE(scratch_files().empty());
        exec(*live_, "DELETE FROM workspace_drafts");
        auto restored = restore_studio_backup(*live_, folder, previewed->sha256);
        ASSERT_TRUE(restored) << restored.error();

        EXPECT_EQ(count_rows(*live_, "workspace_drafts"), 2);
        EXPECT_TRUE(scratch_files().empty());
        EXPECT_FALSE(fs::exists(live_path_.string() + "-wal"));
        EXPECT_FALSE(fs::exists(live_path_.string() + "-shm"));
        EXPECT_EQ(lasting_settings(live_path_), catalogue_kept);
        EXPECT_EQ(lasting_settings(fs::path(export_backup().directory) / "studio.db"), catalogue_kept);
    }
}

// What SQLite cannot change in a file that holds data refuses the backup before anything is made of
// it: neither the catalogue nor the scratch folder keeps a trace.
TEST_F(StudioBackupTest, BackupKeptInAWayThatCannotBeUndoneIsRefused) {
    struct Case {
        const char* setting;
        std::function<void(const fs::path&)> make;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"texts in UTF-16",
         [](const fs::path& folder) {
             replace_with_utf16_catalogue(folder / "studio.db");
             reseal(folder, [](records::Manifest& m) { m.journals.clear(); });
         },
         "Encodage de la base non pris en charge : UTF-16le (UTF-8 attendu)"},
        {"bytes kept back on every page",
         [](const fs::path& folder) {
             reserve_bytes_on_every_page(folder / "studio.db", 8);
             reseal(folder);
         },
         "Octets réservés par page non pris en charge : 8 (0 attendu)"},
    };
    exec(*live_, "DELETE FROM workspace_drafts");
    const auto catalogue_kept = lasting_settings(live_path_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const fs::path folder = export_backup().directory;
        c.make(folder);

        auto previewed = preview_studio_restore(folder, scratch_);
        ASSERT_FALSE(previewed);
        EXPECT_EQ(previewed.error(), c.message);
        auto restored = restore_studio_backup(*live_, folder, std::string(64, '0'));
        ASSERT_FALSE(restored);
        EXPECT_EQ(restored.error(), c.message);

        EXPECT_TRUE(safety_folders().empty());
        EXPECT_TRUE(scratch_files().empty());
        EXPECT_EQ(count_rows(*live_, "workspace_drafts"), 0);
        EXPECT_EQ(lasting_settings(live_path_), catalogue_kept);
    }
}

// A backup that has to be rebuilt is checked as it came: the rebuild writes the file anew from its
// tables and indexes, without its list of free pages, whose damage would then escape every check.
TEST_F(StudioBackupTest, DamageOfABackupToRebuildIsFoundAsItCame) {
    const fs::path folder = export_backup().directory;
    change_backup_database(folder, "PRAGMA page_size=1024; VACUUM; PRAGMA journal_mode=WAL");
    {
        // The header counts three free pages where the list holds none.
        std::fstream file(folder / "studio.db", std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(36);
        file.write(std::string{0, 0, 0, 3}.data(), 4);
    }
    const std::string damage = single_text(*test::open_catalogue_file(folder / "studio.db"), "PRAGMA integrity_check");
    ASSERT_NE(damage, "ok");
    reseal(folder);

    auto refused = preview_studio_restore(folder, scratch_);

    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Base endommagée : " + damage);
    EXPECT_TRUE(scratch_files().empty());
}

// A backup's database that is no database at all, whose checksum the manifest names all the same,
// is refused in SQLite's words, as it always was: its first bytes are no header, and read as one
// they would name an encoding or a page reserve that the file never had.
TEST_F(StudioBackupTest, BackupDatabaseThatIsNoDatabaseIsRefusedInSqlitesWords) {
    std::string header_like(8192, '\0');
    header_like[20] = 32;  // read as a header: 32 bytes kept back on every page,
    header_like[59] = 1;   // in a file of UTF-8 texts
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a JPEG picture", std::string(std::begin(kJpegPicture), std::end(kJpegPicture))},
        {"a text",
         "Mariage de Claire et Hugo, samedi 14 juin : cérémonie à 15 h, vin d’honneur au château, "
         "soirée jusqu’à l’aube.\n"},
        {"a zip archive", std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + random_bytes(4096)},
        {"random bytes", random_bytes(8192)},
        {"bytes that read as settings", header_like},
        {"a note shorter than a header", "Claire & Hugo\n"},
    };
    for (const auto& [content, bytes] : cases) {
        SCOPED_TRACE(content);
        const fs::path folder = export_backup().directory;
        overwrite(folder / "studio.db", bytes);
        reseal(folder);

        auto previewed = preview_studio_restore(folder, scratch_);
        ASSERT_FALSE(previewed);
        EXPECT_EQ(previewed.error(), "file is not a database");
        auto restored = restore_studio_backup(*live_, folder, std::string(64, '0'));
        ASSERT_FALSE(restored);
        EXPECT_EQ(restored.error(), "file is not a database");
        EXPECT_TRUE(safety_folders().empty());
        EXPECT_TRUE(scratch_files().empty());
    }
}

// A backup rebuilt to the catalogue's page size is rebuilt in the scratch folder: SQLite opens no
// file of the system's temporary folder for it, whose room may be far smaller than a backup.
TEST_F(StudioBackupTest, RebuildOfABackupOpensNoFileOutsideTheDataFolder) {
    const fs::path folder = export_backup().directory;
    change_backup_database(folder, "PRAGMA page_size=65536; VACUUM; PRAGMA journal_mode=WAL");
    reseal(folder);
    exec(*live_, "DELETE FROM workspace_drafts");

    std::vector<std::optional<std::string>> opened;
    {
        const SqliteOpenings openings;
        auto previewed = preview_studio_restore(folder, scratch_);
        ASSERT_TRUE(previewed) << previewed.error();
        auto restored = restore_studio_backup(*live_, folder, previewed->sha256);
        ASSERT_TRUE(restored) << restored.error();
        opened = openings.opened();
    }

    ASSERT_FALSE(opened.empty());
    const std::string scratch = (temp_ / "data" / "scratch").string() + "/";
    for (const std::optional<std::string>& name : opened) {
        ASSERT_TRUE(name.has_value()) << "a temporary file of the system's temporary folder";
        EXPECT_TRUE(name->starts_with(scratch) || name->starts_with(live_path_.string())) << *name;
    }
    EXPECT_EQ(count_rows(*live_, "workspace_drafts"), 2);
    EXPECT_TRUE(scratch_files().empty());
}

// A rebuild that the disk refuses half-way says what was being written, and takes what it wrote
// along. Drafts of a little more than half a page of 4096 bytes take a page each there, where
// pages of 65536 bytes hold thirty of them: rebuilt, the copy grows.
TEST_F(StudioBackupTest, RebuildRefusedByAFullDiskSaysSoAndLeavesTheScratchFolderEmpty) {
    exec(*live_,
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2400) "
         "INSERT INTO workspace_drafts SELECT 'grand-' || i, 'album', 1, 1, hex(zeroblob(1020)), '2024-01-01' FROM n");
    const fs::path folder = export_backup().directory;
    // Exported, the database is kept as a rebuild keeps it: what the rebuilt file will weigh.
    const std::uintmax_t rebuilt_bytes = fs::file_size(folder / "studio.db");
    change_backup_database(folder, "PRAGMA page_size=65536; VACUUM; PRAGMA journal_mode=WAL");
    reseal(folder);
    const std::uintmax_t copy_bytes = fs::file_size(folder / "studio.db");
    ASSERT_GT(rebuilt_bytes, copy_bytes + 2 * 65536) << "the rebuilt file would not be larger than the copy";

    const auto previewed = [&] {
        // Every write that would grow a file past the limit fails (EFBIG), as on a full disk: the
        // copy fits, the rebuilt file does not.
        const zv::test::ScopedFileSizeLimit limit((copy_bytes + rebuilt_bytes) / 2);
        return preview_studio_restore(folder, scratch_);
    }();

    ASSERT_FALSE(previewed);
    // SQLite's words follow: those of a full disk, or of a failed write past the limit (EFBIG).
    const std::string rebuilding = "Reconstruction de la base dans le dossier de travail : ";
    EXPECT_THAT(previewed.error(),
                AnyOf(Eq(rebuilding + "database or disk is full"), Eq(rebuilding + "disk I/O error")));
    EXPECT_TRUE(scratch_files().empty());
}

TEST_F(StudioBackupTest, RestoreLoadsTheBackupAndKeepsThePreviousStateBesideTheCatalogue) {
    const fs::path folder = export_backup().directory;
    // A backup taken while an operation ran: made by hand, since the export refuses one.
    change_backup_database(folder, "UPDATE operations SET status='running' WHERE id='o4'");
    reseal(folder);
    const std::string fingerprint = preview_studio_restore(folder, scratch_)->sha256;
    exec(*live_,
         "DELETE FROM workspace_drafts; INSERT INTO projects(id,name,created_at,updated_at,status) "
         "VALUES ('p9','Après','2024-02-01','2024-02-01','active')");

    auto restored = restore_studio_backup(*live_, folder, fingerprint);
    ASSERT_TRUE(restored) << restored.error();

    const fs::path safety = *restored;
    EXPECT_EQ(safety.parent_path(), temp_ / "data");
    EXPECT_TRUE(safety.filename().string().starts_with("before-restore-"));
    EXPECT_EQ(entries_of(safety), (std::set<std::string>{"incoming", "previous.db", "prepared.db"}));
    EXPECT_EQ(entries_of(safety / "incoming"), entries_of(folder));
    EXPECT_EQ(count_rows(*live_, "projects"), 3);
    EXPECT_EQ(count_rows(*live_, "workspace_drafts"), 2);
    EXPECT_EQ(single_text(*live_, "SELECT status FROM operations WHERE id='o4'"), "interrupted");
    EXPECT_EQ(single_text(*live_, "SELECT log_path FROM operations WHERE id='o1'"),
              (safety / "incoming" / "journal-0.jsonl").string());
    EXPECT_EQ(single_text(*live_, "SELECT log_path FROM operations WHERE id='o3'"), "");
    auto previous = test::open_catalogue_file(safety / "previous.db");
    EXPECT_EQ(count_rows(*previous, "projects"), 4);
}

TEST_F(StudioBackupTest, RestoreRefusesAFolderEditedAfterItsPreviewBeforeCreatingAnything) {
    const fs::path folder = export_backup().directory;
    const std::string fingerprint = preview_studio_restore(folder, scratch_)->sha256;
    overwrite(folder / "manifest.json", zv::test::read_file(folder / "manifest.json") + " ");

    auto refused = restore_studio_backup(*live_, folder, fingerprint);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kBackupChangedSincePreview);
    EXPECT_TRUE(safety_folders().empty());
}

TEST_F(StudioBackupTest, RestoreIsRefusedWhileAnOperationRuns) {
    const records::RestorePreview preview = export_backup();
    add_operation("o5", "running", "");
    auto refused = restore_studio_backup(*live_, preview.directory, preview.sha256);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kOperationsActive);
    EXPECT_TRUE(safety_folders().empty());
}

TEST_F(StudioBackupTest, FailedFinalCheckPutsThePreviousCatalogueBack) {
    const records::RestorePreview preview = export_backup();
    exec(*live_, "DELETE FROM workspace_drafts");
    RestoreHooks hooks;
    hooks.check_live = [](sqlite3&) -> std::expected<void, std::string> {
        return std::unexpected("Base endommagée : x");
    };

    auto refused = restore_studio_backup(*live_, preview.directory, preview.sha256, hooks);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Restauration annulée, état précédent rétabli : Base endommagée : x");
    EXPECT_EQ(count_rows(*live_, "workspace_drafts"), 0);
}

// The copy into the live catalogue is one write transaction: a process killed in its middle leaves
// the previous catalogue, which SQLite restores from its journal at the next opening.
TEST_F(StudioBackupTest, ProcessKilledDuringTheOverwriteLeavesThePreviousCatalogue) {
    exec(*live_,
         "INSERT INTO workspace_drafts VALUES ('big','album',1,1,'" + std::string(3'000'000, 'x') + "','2024-01-01')");
    const records::RestorePreview preview = export_backup();
    exec(*live_,
         "DELETE FROM workspace_drafts WHERE workspace_key='big'; INSERT INTO projects(id,name,created_at,"
         "updated_at,status) VALUES ('p9','Après','2024-02-01','2024-02-01','active')");
    live_ = Connection();

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        auto connection = test::open_catalogue_file(live_path_);
        RestoreHooks hooks;
        hooks.after_live_step = [](int remaining) {
            if (remaining > 0) _exit(9);
        };
        static_cast<void>(restore_studio_backup(*connection, preview.directory, preview.sha256, hooks));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 9) << "the copy ended in one step: the fixture is too small";

    open_live();
    EXPECT_EQ(count_rows(*live_, "projects"), 4);
    EXPECT_EQ(count_rows(*live_, "workspace_drafts"), 2);
    EXPECT_EQ(single_text(*live_, "PRAGMA integrity_check"), "ok");
}

TEST_F(StudioBackupTest, ArchivedJournalResolvesToItsRecordedChecksum) {
    const fs::path folder = export_backup().directory;
    auto found = resolve_archived_journal(folder / "journal-1.jsonl");
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, file_checksum(journal_b_));

    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"Journal-1.jsonl", "Chemin de journal archivé invalide"},
        {"journal-7.jsonl", "Journal absent ou ambigu dans le manifeste"},
    };
    for (const auto& [name, message] : refusals) {
        auto refused = resolve_archived_journal(folder / name);
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error(), message);
    }
}

TEST(JournalCopyName, FollowsTheNameRule) {
    EXPECT_TRUE(is_journal_copy_name("journal-"));
    EXPECT_TRUE(is_journal_copy_name("journal-12.jsonl"));
    for (const char* refused : {"journal", "Journal-1", "journal-a/b", "journal-c:d", "journal-e\\f", "x-journal-1"}) {
        EXPECT_FALSE(is_journal_copy_name(refused)) << refused;
    }
}

TEST(BackupManifest, SizeLimitIsSixteenMebibytes) {
    zv::test::TempDir temp;
    const std::string body = "{\"format\":1,\"createdAt\":\"t\",\"schemaVersion\":4,\"sha256\":\"s\",\"journals\":[]}";
    overwrite(temp / "manifest.json", body + std::string(kManifestMaxBytes - body.size(), ' '));
    auto read = read_backup_manifest(temp.path());
    ASSERT_TRUE(read) << read.error();
    overwrite(temp / "manifest.json", body + std::string(kManifestMaxBytes - body.size() + 1, ' '));
    auto refused = read_backup_manifest(temp.path());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Manifeste trop volumineux");
}

}  // namespace
}  // namespace zv::db
