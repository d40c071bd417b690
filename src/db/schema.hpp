/*
 * Holds the catalogue's schema as SQL batches. kSchemaV1 creates the seven base tables and their
 * indexes, and each migration text moves a catalogue up by one version, ending at the version that
 * kCatalogueSchemaVersion names. The migrations carry no IF NOT EXISTS, so each would fail on a
 * catalogue that already has its tables; each fits only a catalogue at the previous version.
 * Version 2 rebuilds operations by copy, drop and rename, since SQLite cannot change a CHECK in
 * place, and recreates the project index because dropping the old table dropped it.
 */
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace zv::db {

// The catalogue's tables in their fixed order; the first seven are those of the first form.
inline constexpr std::array<std::string_view, 12> kCatalogueTables = {
    "projects",     "media_files",     "operations",  "reports",          "followup_clients", "testimonials",
    "memory_cards", "operation_items", "media_scans", "workspace_drafts", "media_ratings",    "studio_settings",
};
// The first seven entries are exactly the tables that kSchemaV1 creates. The other five follow in
// the order of the migrations that add them: operation_items from version 2, media_scans from
// version 3, and workspace_drafts, media_ratings and studio_settings from version 4. The count of
// seven is written by hand, so a table added to the first version, or a reordering of the array,
// must be matched here. The span points into the constexpr array itself and copies nothing.
inline constexpr std::span<const std::string_view> kBaseTables{kCatalogueTables.data(), 7};

// The value that a migrated catalogue carries in user_version.
inline constexpr std::int64_t kCatalogueSchemaVersion = 4;

// Version 1: the seven base tables and their indexes. Every statement carries IF NOT EXISTS, so the
// batch may run over a catalogue that has them already; the indexes come after all the tables.
inline constexpr std::string_view kSchemaV1 = R"sql(
CREATE TABLE IF NOT EXISTS projects (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    couple_name TEXT,
    event_date TEXT,
    location TEXT,
    event_type TEXT,
    package_name TEXT,
    main_folder TEXT,
    photographer TEXT,
    videographer TEXT,
    assistants TEXT,
    has_drone INTEGER DEFAULT 0,
    has_live_teaser INTEGER DEFAULT 0,
    has_album INTEGER DEFAULT 0,
    contract_link TEXT,
    notes TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    status TEXT NOT NULL CHECK (status IN ('active','archived','done'))
);
CREATE TABLE IF NOT EXISTS media_files (
    id TEXT PRIMARY KEY,
    project_id TEXT NOT NULL,
    file_path TEXT NOT NULL,
    file_name TEXT NOT NULL,
    extension TEXT,
    media_type TEXT,
    size_bytes INTEGER,
    checksum TEXT,
    camera_model TEXT,
    captured_at TEXT,
    width INTEGER,
    height INTEGER,
    duration_ms INTEGER,
    technical_score REAL,
    emotion_score REAL,
    marketing_score REAL,
    brand_score REAL,
    manual_rating INTEGER,
    status TEXT,
    created_at TEXT NOT NULL,
    FOREIGN KEY(project_id) REFERENCES projects(id)
);
CREATE TABLE IF NOT EXISTS operations (
    id TEXT PRIMARY KEY,
    project_id TEXT,
    module_name TEXT NOT NULL,
    operation_type TEXT NOT NULL,
    status TEXT NOT NULL CHECK (status IN ('done','partial','error','running')),
    started_at TEXT NOT NULL,
    finished_at TEXT,
    summary_json TEXT,
    log_path TEXT,
    FOREIGN KEY(project_id) REFERENCES projects(id) ON DELETE SET NULL
);
CREATE TABLE IF NOT EXISTS reports (
    id TEXT PRIMARY KEY,
    project_id TEXT,
    report_type TEXT NOT NULL,
    title TEXT NOT NULL,
    content_json TEXT NOT NULL,
    file_path TEXT,
    created_at TEXT NOT NULL,
    FOREIGN KEY(project_id) REFERENCES projects(id) ON DELETE SET NULL
);
CREATE TABLE IF NOT EXISTS followup_clients (
    id TEXT PRIMARY KEY,
    couple_name TEXT NOT NULL,
    event_date TEXT,
    phone TEXT,
    notes TEXT,
    steps_json TEXT NOT NULL DEFAULT '{}',
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS testimonials (
    id TEXT PRIMARY KEY,
    author TEXT,
    text TEXT NOT NULL,
    tags_json TEXT NOT NULL DEFAULT '[]',
    photos_json TEXT NOT NULL DEFAULT '[]',
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS memory_cards (
    id TEXT PRIMARY KEY,
    label TEXT NOT NULL,
    brand TEXT,
    model TEXT,
    capacity_gb INTEGER,
    internal_number TEXT,
    purchase_date TEXT,
    last_used_at TEXT,
    last_project_id TEXT,
    backup_count INTEGER DEFAULT 0,
    error_count INTEGER DEFAULT 0,
    status TEXT NOT NULL CHECK (status IN ('ok','surveiller','remplacer','retiree')),
    notes TEXT,
    FOREIGN KEY(last_project_id) REFERENCES projects(id) ON DELETE SET NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_media_project_path ON media_files(project_id, file_path);
CREATE INDEX IF NOT EXISTS idx_operations_project ON operations(project_id);
CREATE INDEX IF NOT EXISTS idx_reports_project ON reports(project_id);
CREATE INDEX IF NOT EXISTS idx_projects_created ON projects(created_at);
CREATE INDEX IF NOT EXISTS idx_followup_created ON followup_clients(created_at);
)sql";

// Version 2: operations rebuilt with the fields of managed operations (every old row keeps its nine
// columns, the new ones are NULL), and the operation items.
inline constexpr std::string_view kMigrationToV2 = R"sql(
CREATE TABLE operations_v2 (
    id TEXT PRIMARY KEY,
    project_id TEXT REFERENCES projects(id) ON DELETE SET NULL,
    module_name TEXT NOT NULL,
    operation_type TEXT NOT NULL,
    status TEXT NOT NULL CHECK(status IN ('queued','running','done','partial','error','cancelled','interrupted')),
    started_at TEXT NOT NULL,
    finished_at TEXT,
    summary_json TEXT,
    log_path TEXT,
    request_id TEXT UNIQUE,
    parameters_json TEXT,
    source_root TEXT,
    progress_json TEXT,
    error_message TEXT
);
INSERT INTO operations_v2(id,project_id,module_name,operation_type,status,started_at,finished_at,summary_json,log_path) SELECT id,project_id,module_name,operation_type,status,started_at,finished_at,summary_json,log_path FROM operations;
DROP TABLE operations;
ALTER TABLE operations_v2 RENAME TO operations;
CREATE INDEX idx_operations_project ON operations(project_id);
CREATE TABLE operation_items (
    id TEXT PRIMARY KEY,
    operation_id TEXT NOT NULL REFERENCES operations(id) ON DELETE CASCADE,
    source_path TEXT,
    destination_path TEXT,
    status TEXT NOT NULL,
    error_message TEXT,
    metadata_json TEXT
);
CREATE INDEX idx_operation_items_operation ON operation_items(operation_id);
)sql";

// Version 3: media scans, and the scan columns of media files (existing rows are not missing).
inline constexpr std::string_view kMigrationToV3 = R"sql(
ALTER TABLE media_files ADD COLUMN scan_root TEXT;
ALTER TABLE media_files ADD COLUMN file_identity TEXT;
ALTER TABLE media_files ADD COLUMN modified_ns TEXT;
ALTER TABLE media_files ADD COLUMN missing INTEGER NOT NULL DEFAULT 0;
ALTER TABLE media_files ADD COLUMN last_seen_at TEXT;
CREATE INDEX idx_media_scan_root ON media_files(project_id,scan_root);
CREATE TABLE media_scans (
    id TEXT PRIMARY KEY,
    project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
    root_path TEXT NOT NULL,
    started_at TEXT NOT NULL,
    finished_at TEXT,
    complete INTEGER NOT NULL DEFAULT 0,
    errors_json TEXT
);
)sql";

// Version 4: workspace drafts, media ratings and studio settings.
inline constexpr std::string_view kMigrationToV4 = R"sql(
CREATE TABLE workspace_drafts (
    workspace_key TEXT NOT NULL,
    module_name TEXT NOT NULL,
    document_version INTEGER NOT NULL,
    revision INTEGER NOT NULL CHECK(revision > 0),
    content_json TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    PRIMARY KEY(workspace_key,module_name)
);
CREATE TABLE media_ratings (
    file_path TEXT PRIMARY KEY,
    rating INTEGER NOT NULL CHECK(rating BETWEEN 0 AND 5),
    updated_at TEXT NOT NULL
);
CREATE TABLE studio_settings (
    key TEXT PRIMARY KEY,
    value_json TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
)sql";

}  // namespace zv::db
