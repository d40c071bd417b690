/*
 * Helpers for the catalogue database tests. They open a fixture SQLite file, build its schema as
 * it stood at a given version, fill it with sample rows, then read it back as names, counts and
 * quoted row dumps, or corrupt one page of it. Every helper throws std::runtime_error on a
 * database error, so a test fails at the first broken step. Build a catalogue at a version before
 * filling it at that same version, because fill_catalogue writes columns and tables that only
 * later migrations add.
 */
#include "catalogue_fixture.hpp"

#include "db/migrations.hpp"
#include "db/schema.hpp"
#include "db/statement.hpp"

#include <fstream>
#include <stdexcept>

namespace zv::db::test {

Connection open_catalogue_file(const std::filesystem::path& file) {
    sqlite3* handle = nullptr;
    const int result = sqlite3_open_v2(
        file.c_str(), &handle,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
        nullptr);
    Connection connection(handle);
    if (result != SQLITE_OK) throw std::runtime_error("cannot open fixture catalogue " + file.string());
    exec(*connection, "PRAGMA foreign_keys = 1");
    return connection;
}

// The error message carries the whole SQL text, so a failing statement inside a batch can be
// found.
void exec(sqlite3& db, std::string_view sql) {
    if (auto ran = execute_batch(db, sql); !ran) {
        throw std::runtime_error(std::string(sql) + " -> " + error_text(ran.error()));
    }
}

// Steps are cumulative: version 3 runs the v1 schema, then the migrations to 2 and 3, then sets
// user_version to 3. Versions of 1 or less get only the v1 schema, and versions above 4 get every
// migration while user_version still records the number given.
void build_catalogue_at_version(sqlite3& db, std::int64_t version) {
    exec(db, kSchemaV1);
    if (version >= 2) exec(db, kMigrationToV2);
    if (version >= 3) exec(db, kMigrationToV3);
    if (version >= 4) exec(db, kMigrationToV4);
    exec(db, "PRAGMA user_version = " + std::to_string(version));
}

// The rows written here use only v1 columns. They mix fully filled rows with rows holding NULL in
// every optional column, and include non-ASCII text, so a dump taken after a migration shows
// whether each kind survived. Rows are inserted before any row that names their id.
void fill_catalogue(sqlite3& db, std::int64_t version) {
    exec(db, R"sql(
        INSERT INTO projects(id,name,couple_name,event_date,location,event_type,package_name,main_folder,
                             photographer,videographer,assistants,has_drone,has_live_teaser,has_album,
                             contract_link,notes,created_at,updated_at,status)
        VALUES ('p1','Mariage Léa & Tom','Léa & Tom','2024-06-15','Annecy','mariage','Prestige','/studio/p1',
                'Anne',NULL,'["Jo"]',1,0,1,NULL,'notes « guillemets »','2024-01-02T10:00:00+01:00',
                '2024-01-03T10:00:00+01:00','active'),
               ('p2','Mariage B',NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,0,0,0,NULL,NULL,
                '2024-02-02T10:00:00+01:00','2024-02-02T10:00:00+01:00','archived');
        INSERT INTO media_files(id,project_id,file_path,file_name,extension,media_type,size_bytes,checksum,
                                camera_model,captured_at,width,height,duration_ms,technical_score,emotion_score,
                                marketing_score,brand_score,manual_rating,status,created_at)
        VALUES ('m1','p1','/studio/p1/a.CR3','a.CR3','CR3','photo_raw',123456789,'ab12','EOS R5',
                '2024-06-15 14:03:27',8192,5464,NULL,0.75,0.5,NULL,NULL,4,'imported','2024-06-16T09:00:00+02:00'),
               ('m2','p2','/studio/p2/b.mp4','b.mp4',NULL,'video',NULL,NULL,NULL,NULL,NULL,NULL,65000,NULL,NULL,
                NULL,NULL,NULL,NULL,'2024-06-16T09:00:00+02:00');
        INSERT INTO operations(id,project_id,module_name,operation_type,status,started_at,finished_at,summary_json,log_path)
        VALUES ('o1','p1','secure_card_backup','run_backup','partial','2024-06-16T09:00:00+02:00',
                '2024-06-16T09:10:00+02:00','{"failed":1}','/studio/p1/journal.jsonl'),
               ('o2',NULL,'wedding_project_generator','create_structure','running','2024-06-17T09:00:00+02:00',
                NULL,NULL,NULL);
        INSERT INTO reports(id,project_id,report_type,title,content_json,file_path,created_at)
        VALUES ('r1','p1','backup','Sauvegarde carte — 3 fichiers','{"totalFiles":3}',NULL,'2024-06-16T09:10:00+02:00');
        INSERT INTO followup_clients(id,couple_name,event_date,phone,notes,created_at)
        VALUES ('f1','Léa & Tom','2024-06-15','+33 6 00 00 00 00',NULL,'2024-06-18T10:00:00+02:00');
        INSERT INTO testimonials(id,author,text,tags_json,photos_json,created_at)
        VALUES ('t1',NULL,'Merci !','["émotion"]','[]','2024-07-01T10:00:00+02:00');
        INSERT INTO memory_cards(id,label,brand,model,capacity_gb,internal_number,purchase_date,last_used_at,
                                 last_project_id,backup_count,error_count,status,notes)
        VALUES ('c1','Carte A','SanDisk','Extreme PRO',128,'SD-01','2023-01-01',NULL,'p1',3,0,'surveiller',NULL);
    )sql");
    // Version 2 rows: the request, parameter and progress columns of operation o1, plus one item
    // belonging to it.
    if (version >= 2) {
        exec(db, R"sql(
            UPDATE operations SET request_id='req-1',parameters_json='{"source":"/card"}',source_root='/card',
                                  progress_json='{"done":1,"total":2,"currentName":"a"}',error_message=NULL
            WHERE id='o1';
            INSERT INTO operation_items(id,operation_id,source_path,destination_path,status,error_message,metadata_json)
            VALUES ('i1','o1','/card/a.CR3','/dest/a.CR3','verified',NULL,'{}');
        )sql");
    }
    // Version 3 rows: the scan columns of media file m1 and one complete scan. Version 4 adds
    // nothing further.
    if (version >= 3) {
        exec(db, R"sql(
            UPDATE media_files SET scan_root='/studio/p1',file_identity='2049:1234',modified_ns='1718452800000000000',
                                   missing=1,last_seen_at='2024-06-16T09:00:00+02:00'
            WHERE id='m1';
            INSERT INTO media_scans(id,project_id,root_path,started_at,finished_at,complete,errors_json)
            VALUES ('s1','p1','/studio/p1','2024-06-16T07:00:00.000000000Z','2024-06-16T09:00:00+02:00',1,'[]');
        )sql");
    }
}

std::vector<std::string> column_names(sqlite3& db, std::string_view table) {
    auto columns = read_table_columns(db, table);
    if (!columns) throw std::runtime_error(error_text(columns.error()));
    std::vector<std::string> names;
    for (const auto& column : *columns) names.push_back(column.name);
    return names;
}

// quote() turns each value into its SQL literal, so NULL, the text 'NULL', 1 and '1' all dump
// differently. For the columns {id, size_bytes} of media_files the query is SELECT
// quote(id),quote(size_bytes) FROM media_files ORDER BY rowid. Ordering by rowid makes two dumps
// of the same table comparable line by line. The first column that cannot be read as text stops
// the dump with its error.
Rows dump_rows(sqlite3& db, std::string_view table, const std::vector<std::string>& columns) {
    std::string select = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        select += (i == 0 ? "quote(" : ",quote(") + columns[i] + ")";
    }
    select += " FROM " + std::string(table) + " ORDER BY rowid";
    auto statement = Statement::prepare(db, select);
    if (!statement) throw std::runtime_error(error_text(statement.error()));
    auto rows = collect_rows(*statement, [&](const Row& row) -> std::expected<std::vector<std::string>, DbError> {
        std::vector<std::string> values;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            auto value = row.text(static_cast<int>(i));
            if (!value) return std::unexpected(value.error());
            values.push_back(*value);
        }
        return values;
    });
    if (!rows) throw std::runtime_error(error_text(rows.error()));
    return *rows;
}

namespace {

// Returns the first column of every row as text.
std::vector<std::string> texts_of(sqlite3& db, std::string_view query) {
    auto statement = Statement::prepare(db, query);
    if (!statement) throw std::runtime_error(error_text(statement.error()));
    auto rows = collect_rows(*statement, first_column_text);
    if (!rows) throw std::runtime_error(error_text(rows.error()));
    return *rows;
}

// Expects exactly the shape of one row and reads its first column as an integer.
std::int64_t integer_of(sqlite3& db, std::string_view query) {
    auto statement = Statement::prepare(db, query);
    if (!statement) throw std::runtime_error(error_text(statement.error()));
    auto value = query_single_row(*statement, [](const Row& row) { return row.integer(0); });
    if (!value) throw std::runtime_error(error_text(value.error()));
    return *value;
}

}  // namespace

std::int64_t user_version(sqlite3& db) { return integer_of(db, "PRAGMA user_version"); }

std::int64_t count_rows(sqlite3& db, std::string_view table) {
    return integer_of(db, "SELECT count(*) FROM " + std::string(table));
}

// Names starting with sqlite_ belong to SQLite itself and are left out. Sorting by name makes the
// list comparable across schemas built in different orders.
std::vector<std::string> index_names(sqlite3& db) {
    return texts_of(db, "SELECT name FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite_%' ORDER BY name");
}

// Same filter and order as index_names, applied to tables.
std::vector<std::string> table_names(sqlite3& db) {
    return texts_of(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
}

// Looks only at the folder's direct entries, and returns them in directory order, which the
// filesystem does not fix.
std::vector<std::filesystem::path> migration_backups(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("migration-backup-")) found.push_back(entry.path());
    }
    return found;
}

// Pages are counted from 1, as SQLite numbers them, and a page size of 4096 is assumed. Page 2
// from byte 100 seeks to 4196 and writes 3996 bytes, up to the end of that page. from_byte must
// not exceed 4096. A file that cannot be opened also fails the write, so it ends in the same
// exception.
void overwrite_page(const std::filesystem::path& file, std::uint32_t page, std::uint32_t from_byte) {
    constexpr std::uint32_t page_size = 4096;
    std::fstream stream(file, std::ios::binary | std::ios::in | std::ios::out);
    stream.seekp(static_cast<std::streamoff>(page - 1) * page_size + from_byte);
    const std::string garbage(page_size - from_byte, '\x5A');
    stream.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    if (!stream) throw std::runtime_error("cannot damage " + file.string());
}

}  // namespace zv::db::test
