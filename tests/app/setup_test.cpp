/*
 * Tests application startup against a temporary user configuration folder. setup_application finds
 * the data folder under it, takes an exclusive instance lock file and opens or creates the
 * catalogue at schema version 4 with foreign keys on. It marks operations left queued or running
 * as interrupted and registers InstanceLock, PendingUpdate and AppState in ManagedState. The cases
 * check each refusal and what it leaves behind: a second instance, lock paths that are not plain
 * files, a symlink on the way, a catalogue newer than the program, and a data folder too long for
 * SQLite. setup_application_in takes the data folder directly, so a case can build its own. The
 * lock is handed over before the catalogue opens, so a catalogue failure leaves the lock held.
 */
#include "app_fixture.hpp"

#include "app/setup.hpp"
#include "commands/studio_backup.hpp"
#include "db/connection.hpp"
#include "platform/io_error.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace zv::app::test {
namespace {

namespace fs = std::filesystem;

// The full message for a held lock. A later test compares only its tail from "Une autre", which is
// the text error_text gives for the lock error alone.
constexpr std::string_view kOtherInstance =
    "Ouverture du dossier de données impossible : Une autre instance de Zorvell utilise déjà ce dossier de données. "
    "Fermez-la avant de relancer l'application.";

// The user's configuration folder is a temporary one, so the data folder is
// {temp}/config/com.karndel.zorvell.
class SetupTest : public ::testing::Test {
protected:
    fs::path config() const { return dir_ / "config"; }
    fs::path data() const { return config() / "com.karndel.zorvell"; }

    zv::test::TempDir dir_;
    // Pointing XDG_CONFIG_HOME at the temporary folder makes setup_application place its data
    // folder there rather than under the real user's configuration.
    ScopedEnv xdg_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
};

// Runs SQL through sqlite3_exec and turns any failure into a runtime_error carrying SQLite's
// message, or "?" when none was given. The message SQLite allocated is freed before the throw.
void exec(sqlite3& db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(&db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message != nullptr ? message : "?";
        sqlite3_free(message);
        throw std::runtime_error(text);
    }
}

// Returns the first column of the first row as text. It gives "none" when no row comes back and
// "NULL" for an SQL NULL, so tests can tell those apart from real values. A failed prepare throws
// with the connection's error.
std::string query_text(sqlite3& db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(&db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(&db));
    }
    std::string text = "none";
    if (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* value = sqlite3_column_text(statement, 0);
        text = value != nullptr ? reinterpret_cast<const char*>(value) : "NULL";
    }
    // Finalized whether or not a row was read, so no statement outlives the call.
    sqlite3_finalize(statement);
    return text;
}

// Holds the catalogue lock for the whole of work so the raw connection is used only under it. On a
// failed or poisoned lock, ASSERT_TRUE returns from this helper and work never runs.
template <class Work>
void with_catalogue(ManagedState& managed, Work work) {
    auto held = managed.find<commands::AppState>()->catalogue->lock();
    ASSERT_TRUE(held);
    work(commands::database(*held));
}

TEST_F(SetupTest, FirstStartCreatesTheDataFolderAndHandsOverTheThreeValues) {
    ManagedState managed;
    ASSERT_TRUE(setup_application(managed));
    EXPECT_TRUE(fs::is_directory(data()));
    // The lock file is created empty: only the lock taken on it matters, not its content.
    EXPECT_EQ(fs::file_size(data() / "zorvell.instance.lock"), 0u);
    EXPECT_TRUE(fs::is_regular_file(data() / "zorvell.db"));
    ASSERT_NE(managed.find<InstanceLock>(), nullptr);
    EXPECT_TRUE(fs::equivalent(managed.find<InstanceLock>()->directories.path(), data()));
    ASSERT_NE(managed.find<PendingUpdate>(), nullptr);
    // found is itself lock-guarded. value() unwraps the lock result, and has_value() shows no
    // update is pending on a first start.
    EXPECT_FALSE(managed.find<PendingUpdate>()->found->lock().value()->has_value());
    with_catalogue(managed, [](sqlite3& db) {
        // Version 4 is what setup brings a new catalogue to; the too-new test refuses 5 against
        // this same maximum.
        EXPECT_EQ(query_text(db, "PRAGMA user_version"), "4");
        // foreign_keys is a per-connection setting, so reading 1 shows setup turned it on for the
        // connection it hands over.
        EXPECT_EQ(query_text(db, "PRAGMA foreign_keys"), "1");
    });
}

TEST_F(SetupTest, ASecondInstanceIsRefusedAndTheFirstKeepsWorking) {
    ManagedState first;
    ASSERT_TRUE(setup_application(first));

    // flock belongs to the open file description: a second open in this process is another holder.
    ManagedState second;
    // Refused because the ManagedState named first still holds its lock.
    const auto refused = setup_application(second);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kOtherInstance);
    // Nothing is registered when the lock is refused.
    EXPECT_EQ(second.find<InstanceLock>(), nullptr);
    EXPECT_EQ(second.find<commands::AppState>(), nullptr);

    // The first instance's catalogue still answers queries after the second one was turned away.
    with_catalogue(first, [](sqlite3& db) { EXPECT_EQ(query_text(db, "SELECT count(*) FROM operations"), "0"); });
}

TEST_F(SetupTest, ALockFileLeftByAnEndedRunIsTakenAgain) {
    {
        // When ended leaves scope its lock is released, but the lock file stays on disk.
        ManagedState ended;
        ASSERT_TRUE(setup_application(ended));
    }
    // The file outliving the run shows the refusal rests on a held lock, not on the file merely
    // existing.
    ASSERT_TRUE(fs::exists(data() / "zorvell.instance.lock"));
    ManagedState next;
    EXPECT_TRUE(setup_application(next));
}

// One way to spoil the lock path: prepare builds it inside the given data folder, and expected
// gives the exact error text for that folder.
struct LockPathCase {
    std::string_view name;
    std::function<void(const fs::path& data)> prepare;
    std::function<std::string(const fs::path& data)> expected;
};

TEST_F(SetupTest, ALockPathThatIsNoPlainFileIsRefused) {
    const std::string prefix = "Ouverture du dossier de données impossible : ";
    // A directory fails with the system's own error text. Both symlinks are refused whether or not
    // their target exists, and a FIFO is refused as not regular.
    const LockPathCase cases[] = {
        {"folder", [](const fs::path& d) { fs::create_directory(d / "zorvell.instance.lock"); },
         [&](const fs::path&) { return prefix + "Is a directory (os error 21)"; }},
        {"link to a file",
         [](const fs::path& d) {
             fs::create_directory(d / "elsewhere");
             std::FILE* file = std::fopen((d / "elsewhere/lock").c_str(), "w");
             std::fclose(file);
             fs::create_symlink(d / "elsewhere/lock", d / "zorvell.instance.lock");
         },
         [&](const fs::path& d) {
             return prefix + "Lien, jonction ou fichier hors ligne refusé : " + (d / "zorvell.instance.lock").string();
         }},
        {"dangling link", [](const fs::path& d) { fs::create_symlink(d / "missing", d / "zorvell.instance.lock"); },
         [&](const fs::path& d) {
             return prefix + "Lien, jonction ou fichier hors ligne refusé : " + (d / "zorvell.instance.lock").string();
         }},
        {"fifo", [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "zorvell.instance.lock").c_str(), 0600), 0); },
         [&](const fs::path&) { return prefix + "Fichier de verrou non régulier ou redirigé refusé"; }},
    };
    for (const auto& [name, prepare, expected] : cases) {
        // Each case gets a fresh root, so a path made by an earlier case cannot affect the next.
        zv::test::TempDir root;
        const fs::path data = root / "com.karndel.zorvell";
        fs::create_directories(data);
        prepare(data);
        ManagedState managed;
        const auto refused = setup_application_in(managed, data);
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error(), expected(data)) << name;
        EXPECT_EQ(managed.find<InstanceLock>(), nullptr) << name;
        // No catalogue file is created, which shows the lock path is checked before the database
        // is opened.
        EXPECT_FALSE(fs::exists(data / "zorvell.db")) << name;
    }
}

TEST_F(SetupTest, ALinkOnTheWayToTheDataFolderIsRefused) {
    fs::create_directories(dir_ / "real");
    // config() itself becomes a directory symlink, so the path to the data folder passes through a
    // link.
    fs::create_directory_symlink(dir_ / "real", config());
    ManagedState managed;
    const auto refused = setup_application(managed);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "Ouverture du dossier de données impossible : Répertoire ou jonction refusé : " + config().string());
    // Nothing was created through the link in the real folder.
    EXPECT_FALSE(fs::exists(dir_ / "real/com.karndel.zorvell"));
}

TEST_F(SetupTest, ACatalogueNewerThanTheProgramStopsTheStartAndStaysUntouched) {
    fs::create_directories(data());
    {
        auto db = db::open_database_readwrite(data() / "zorvell.db");
        ASSERT_TRUE(db);
        // The catalogue claims schema version 5 and holds a table the program does not know.
        exec(**db, "CREATE TABLE future(x); PRAGMA user_version = 5;");
    }
    ManagedState managed;
    const auto refused = setup_application(managed);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "Initialisation de la base impossible : Invalid parameter name: Version de base 5 non prise en charge "
              "(maximum 4)");
    // The lock was handed over before the catalogue failed, and is still held.
    EXPECT_NE(managed.find<InstanceLock>(), nullptr);
    // PendingUpdate and AppState are registered only after the catalogue opens, so neither exists
    // here.
    EXPECT_EQ(managed.find<PendingUpdate>(), nullptr);
    EXPECT_EQ(managed.find<commands::AppState>(), nullptr);
    // A fresh take_instance_lock on the same folder is refused, proving the failed setup kept the
    // lock alive inside managed.
    const auto again = take_instance_lock(data());
    ASSERT_FALSE(again);
    EXPECT_EQ(platform::error_text(again.error()), kOtherInstance.substr(kOtherInstance.find("Une autre")));

    auto db = db::open_database_readwrite(data() / "zorvell.db");
    ASSERT_TRUE(db);
    // The version still reads 5: the refused start changed nothing in the catalogue.
    EXPECT_EQ(query_text(**db, "PRAGMA user_version"), "5");
}

// A folder whose path is exactly `bytes` long, below `base`.
fs::path folder_of_length(const fs::path& base, std::size_t bytes) {
    // Appends 'd'-named components until the native path length equals bytes exactly. Each append
    // adds one separator plus the name.
    fs::path path = base;
    while (path.native().size() < bytes) {
        const std::size_t left = bytes - path.native().size();
        // When at most 101 bytes remain, a name of left-1 plus its separator lands exactly on the
        // target. Otherwise the name is capped at 100 and left-3, so at least 2 bytes remain and
        // the last name is never empty. Example from 20 bytes toward 449: three 100-byte names
        // reach 323, a fourth reaches 424, then a 24-byte name reaches 449.
        path /= std::string(left <= 101 ? left - 1 : std::min<std::size_t>(100, left - 3), 'd');
    }
    fs::create_directories(path);
    return path;
}

// SQLite's Unix layer opens no file whose name, with the "-journal" it adds, passes 512 bytes; the
// longest name given to it in the data folder is a scratch file's, 55 bytes past the folder: the
// data folder's path may take 449 bytes.
TEST_F(SetupTest, ADataFolderThatLeavesSqliteNoRoomIsRefusedBeforeTheCatalogueIsOpened) {
    // 449 is the largest length the comment above allows, so setup must accept it.
    const fs::path longest = folder_of_length(dir_.path(), 449);
    ManagedState managed;
    const auto started = setup_application_in(managed, longest);
    ASSERT_TRUE(started) << started.error();
    // The export writes its snapshot, and the preview its copy, under the longest name there is.
    fs::create_directories(dir_ / "backups");
    const auto exported =
        commands::export_studio_backup(*managed.find<commands::AppState>(), (dir_ / "backups").string());
    // A successful export shows SQLite could create its longest file under a 449-byte folder.
    ASSERT_TRUE(exported) << exported.error();

    // One byte past the bound, under "long" so it does not share the folder already in use.
    const fs::path too_long = folder_of_length(dir_ / "long", 450);
    ManagedState refused_state;
    const auto refused = setup_application_in(refused_state, too_long);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "Initialisation de la base impossible : chemin du dossier de données trop long pour le catalogue "
              "(450 octets ; 449 au plus)");
    // Refused before the database file is created.
    EXPECT_FALSE(fs::exists(too_long / "zorvell.db"));
    EXPECT_EQ(refused_state.find<commands::AppState>(), nullptr);

    // Refused before anything is made: a data folder not made yet stays unmade.
    const fs::path not_made = too_long / "zorvell";
    ManagedState unmade_state;
    const auto unmade = setup_application_in(unmade_state, not_made);
    ASSERT_FALSE(unmade);
    EXPECT_TRUE(unmade.error().ends_with("(458 octets ; 449 au plus)")) << unmade.error();
    // The length is checked before any directory is created, so nothing appears on disk.
    EXPECT_FALSE(fs::exists(not_made));
}

TEST_F(SetupTest, OperationsLeftQueuedOrRunningAreMarkedInterrupted) {
    {
        ManagedState earlier;
        ASSERT_TRUE(setup_application(earlier));
        with_catalogue(earlier, [](sqlite3& db) {
            // One row per status: queued and running are left unfinished, while done and error are
            // already closed.
            exec(db,
                 "INSERT INTO operations(id,module_name,operation_type,status,started_at,finished_at,error_message) "
                 "VALUES ('q','run_backup','run_backup','queued','2026-01-01T10:00:00+01:00',NULL,NULL),"
                 "('r','run_sort','run_sort','running','2026-01-01T10:01:00+01:00',NULL,NULL),"
                 "('d','run_sort','run_sort','done','2026-01-01T09:00:00+01:00','2026-01-01T09:05:00+01:00',NULL),"
                 "('e','run_sort','run_sort','error','2026-01-01T08:00:00+01:00','2026-01-01T08:01:00+01:00','raté')");
        });
    }
    // The next start runs the recovery over rows the earlier run left behind.
    ManagedState next;
    ASSERT_TRUE(setup_application(next));
    with_catalogue(next, [](sqlite3& db) {
        const std::string message =
            "Opération interrompue par la fermeture de l’application ; aucune reprise automatique. Consulter le "
            "rapport et le journal avant toute relance.";
        for (const char* id : {"q", "r"}) {
            const std::string where = std::string(" FROM operations WHERE id='") + id + "'";
            EXPECT_EQ(query_text(db, "SELECT status" + where), "interrupted") << id;
            EXPECT_EQ(query_text(db, "SELECT error_message" + where), message) << id;
        }
        EXPECT_NE(query_text(db, "SELECT finished_at FROM operations WHERE id='q'"), "NULL");
        // Both rows get a finished_at, and a single distinct value shows one timestamp is stamped
        // on them all in one pass.
        EXPECT_EQ(query_text(db, "SELECT count(DISTINCT finished_at) FROM operations WHERE id IN ('q','r')"), "1");
        // Finished rows keep their status, finish time and message untouched.
        EXPECT_EQ(query_text(db, "SELECT status || ' ' || finished_at FROM operations WHERE id='d'"),
                  "done 2026-01-01T09:05:00+01:00");
        EXPECT_EQ(query_text(db, "SELECT status || ' ' || error_message FROM operations WHERE id='e'"), "error raté");
    });
}

}  // namespace
}  // namespace zv::app::test
