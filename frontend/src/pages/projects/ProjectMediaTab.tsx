import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { callCommand } from "../../services/bridge";
import type { MediaExif, MediaFile } from "../../services/commands.generated";
import { usePageState } from "../../services/store";
import { errorText, pickFolder } from "../../services/ui";
import { formatBytes } from "../../shell/format";
import { Badge, Button, EmptyState } from "../../shell/ui";
import {
  countByKind,
  exifRows,
  hasUsableExif,
  kindLabel,
  MEDIA_KINDS,
  mediaKind,
  mediaWindow,
  summaryText,
  WINDOW_SIZE,
  type ScanSummary,
} from "./projectModel";
import { MediaGrid, thumbnailOf } from "./ProjectMediaGrid";

/** The project's catalogued media: import a folder, filter, page by 120, and look at one file. */
export function ProjectMediaTab({ projectId }: { projectId: string }) {
  const prefix = `ProjectMedia.${projectId}`;
  const [files, setFiles] = usePageState<MediaFile[]>(`${prefix}.files`, []);
  const [filter, setFilter] = usePageState<string>(`${prefix}.filter`, "ALL");
  const [view, setView] = usePageState<"grid" | "list">(`${prefix}.view`, "grid");
  const [selected, setSelected] = usePageState<MediaFile | null>(`${prefix}.selected`, null);
  const [busy, setBusy] = usePageState<boolean>(`${prefix}.busy`, false);
  const [summary, setSummary] = usePageState<ScanSummary | null>(`${prefix}.summary`, null);
  const [error, setError] = usePageState<string | null>(`${prefix}.error`, null);
  const [limit, setLimit] = usePageState<number>(`${prefix}.limit`, WINDOW_SIZE);

  const loadFiles = useCallback(async () => {
    try {
      setFiles(await callCommand("list_media_files", { projectId }));
      setError(null);
    } catch (failure) {
      setError(errorText(failure));
    }
  }, [projectId, setFiles, setError]);

  useEffect(() => {
    setLimit(WINDOW_SIZE);
    void loadFiles();
  }, [loadFiles, setLimit]);

  const importFolder = async () => {
    const folder = await pickFolder({ title: "Choisir le dossier média à importer (ex : 02_RUSHS)", directory: true });
    if (typeof folder !== "string") return;
    setBusy(true);
    setError(null);
    setSummary(null);
    try {
      setSummary((await callCommand("scan_media_folder", { projectId, folder })) as ScanSummary);
      await loadFiles();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  const chooseFilter = (next: string) => {
    setFilter(next);
    setLimit(WINDOW_SIZE);
  };

  const counts = useMemo(() => countByKind(files), [files]);
  const window = useMemo(() => mediaWindow(files, filter, limit), [files, filter, limit]);
  const totalSize = useMemo(() => files.reduce((sum, file) => sum + file.sizeBytes, 0), [files]);
  // Another window of files is read from its top, as a new page is.
  const scrollArea = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (scrollArea.current) scrollArea.current.scrollTop = 0;
  }, [limit, filter]);
  const importButton = (
    <Button variant="secondary" disabled={busy} onClick={() => void importFolder()}>
      {busy ? "Scan en cours…" : "Importer un dossier…"}
    </Button>
  );

  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <div className="flex flex-wrap gap-1.5" role="group" aria-label="Filtrer par type">
          <FilterButton active={filter === "ALL"} onClick={() => chooseFilter("ALL")}>
            {`Tous (${files.length})`}
          </FilterButton>
          {MEDIA_KINDS.filter((kind) => (counts.get(kind.kind) ?? 0) > 0).map((kind) => (
            <FilterButton key={kind.kind} active={filter === kind.kind} onClick={() => chooseFilter(kind.kind)}>
              {`${kind.label} (${counts.get(kind.kind)})`}
            </FilterButton>
          ))}
        </div>
        <div className="flex items-center gap-2">
          <div className="flex rounded-md border border-line-2" role="group" aria-label="Affichage">
            <FilterButton active={view === "grid"} onClick={() => setView("grid")}>
              Grille
            </FilterButton>
            <FilterButton active={view === "list"} onClick={() => setView("list")}>
              Liste
            </FilterButton>
          </div>
          {importButton}
        </div>
      </div>
      {summary && <SummaryBanner summary={summary} />}
      {error !== null && (
        <div className="tone-danger rounded-lg border px-4 py-3 text-sm" role="alert">
          {error}
        </div>
      )}
      {files.length === 0 ? (
        <EmptyState
          title="Aucun média importé"
          description="Importez le dossier des rushs pour référencer les fichiers du projet. Rien n'est déplacé ni modifié : le scan est en lecture seule."
          action={
            <Button disabled={busy} onClick={() => void importFolder()}>
              Importer un dossier…
            </Button>
          }
        />
      ) : (
        <div className="flex items-start gap-4">
          <div className="flex min-w-0 flex-1 flex-col gap-3">
            <div ref={scrollArea} className="max-h-[460px] overflow-auto">
              {view === "grid" ? (
                <MediaGrid files={window.shown} selectedId={selected?.id ?? null} onSelect={setSelected} scrollArea={scrollArea} />
              ) : (
                <MediaTable files={window.shown} selectedId={selected?.id ?? null} onSelect={setSelected} />
              )}
            </div>
            <div className="flex flex-wrap items-center justify-between gap-3 text-xs text-muted">
              <span>
                {`${window.shown.length} / ${window.filtered.length} affiché(s) — ${files.length} fichier(s), ${formatBytes(totalSize)}. Cliquez un fichier pour ses métadonnées.`}
              </span>
              <span className="flex gap-2">
                {limit > WINDOW_SIZE && (
                  <Button variant="ghost" onClick={() => setLimit(Math.max(WINDOW_SIZE, limit - WINDOW_SIZE))}>
                    Page précédente
                  </Button>
                )}
                {window.moreAfter && (
                  <Button variant="ghost" onClick={() => setLimit(limit + WINDOW_SIZE)}>
                    Page suivante
                  </Button>
                )}
              </span>
            </div>
          </div>
          {selected && <DetailPanel key={selected.id} file={selected} onClose={() => setSelected(null)} />}
        </div>
      )}
    </div>
  );
}

function FilterButton({ active, onClick, children }: { active: boolean; onClick: () => void; children: string }) {
  return (
    <button
      type="button"
      aria-pressed={active}
      onClick={onClick}
      className={`rounded-md px-3 py-1 text-xs ${active ? "bg-accent/15 text-accent" : "text-muted hover:text-ink"}`}
    >
      {children}
    </button>
  );
}

function SummaryBanner({ summary }: { summary: ScanSummary }) {
  return (
    <div role="status" className={`${summary.complete ? "tone-safe" : "tone-warn"} flex flex-col gap-2 rounded-lg border px-4 py-3 text-sm`}>
      <p>{summaryText(summary)}</p>
      {!summary.complete && (
        <p>Les disparitions n'ont pas été appliquées car des dossiers ou fichiers n'ont pas pu être vérifiés.</p>
      )}
      {summary.errors.length > 0 && (
        <ul className="max-h-32 overflow-auto font-mono text-xs">
          {summary.errors.map((issue, index) => (
            <li key={index}>{`${issue.path} : ${issue.message}`}</li>
          ))}
        </ul>
      )}
    </div>
  );
}

interface ListProps {
  files: MediaFile[];
  selectedId: string | null;
  onSelect: (file: MediaFile) => void;
}

function MediaTable({ files, selectedId, onSelect }: ListProps) {
  return (
    <table className="w-full text-left text-sm">
      <thead className="text-xs text-muted">
        <tr>
          <th className="py-2">Fichier</th>
          <th>Type</th>
          <th>Extension</th>
          <th>Taille</th>
        </tr>
      </thead>
      <tbody>
        {files.map((file) => {
          const kind = mediaKind(file.mediaType);
          return (
            <tr
              key={file.id}
              onClick={() => onSelect(file)}
              className={`cursor-pointer border-t border-line ${file.id === selectedId ? "bg-accent/10" : ""}`}
            >
              <td className="py-1.5">
                <button type="button" title={file.filePath} className="text-ink" onClick={() => onSelect(file)}>
                  {file.fileName}
                </button>
                {file.missing && <span className="ml-2 text-xs text-warn">Disparu</span>}
              </td>
              <td>{kind ? <Badge tone={kind.tone}>{kind.label}</Badge> : file.mediaType}</td>
              <td>{file.extension || "—"}</td>
              <td>{formatBytes(file.sizeBytes)}</td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

function DetailPanel({ file, onClose }: { file: MediaFile; onClose: () => void }) {
  const [picture, setPicture] = useState<string | null>(null);
  const [exif, setExif] = useState<MediaExif | null>(null);
  const [reading, setReading] = useState(true);

  useEffect(() => {
    let current = true;
    thumbnailOf(file).then(
      (url) => current && setPicture(url),
      () => undefined,
    );
    callCommand("read_media_exif", { fileId: file.id })
      .then(
        (read) => current && setExif(read),
        () => undefined,
      )
      .finally(() => current && setReading(false));
    return () => {
      current = false;
    };
  }, [file]);

  const rows: Array<[string, string]> = [
    ["Type", kindLabel(file.mediaType)],
    ["Extension", file.extension || "—"],
    ["Taille", formatBytes(file.sizeBytes)],
  ];
  return (
    <aside className="glass flex w-72 shrink-0 flex-col gap-3 rounded-lg p-4 text-sm" aria-label="Détail">
      <div className="flex items-center justify-between">
        <h3 className="font-semibold text-ink">Détail</h3>
        <button type="button" aria-label="Fermer le détail" title="Fermer" onClick={onClose} className="text-muted hover:text-ink">
          ✕
        </button>
      </div>
      <div className="grid aspect-[4/3] place-items-center overflow-hidden rounded-md bg-charbon text-xs text-muted">
        {picture ? <img src={picture} alt="" className="size-full object-contain" /> : `${kindLabel(file.mediaType)} — pas d'aperçu`}
      </div>
      <p className="truncate font-semibold text-ink" title={file.filePath}>
        {file.fileName}
      </p>
      <Rows rows={rows} />
      <h4 className="font-semibold text-ink">Métadonnées</h4>
      {reading && <p className="animate-pulse text-muted">Lecture EXIF…</p>}
      {!reading && !hasUsableExif(exif) && <p className="text-muted">Aucune métadonnée EXIF exploitable pour ce fichier.</p>}
      {!reading && exif && hasUsableExif(exif) && <Rows rows={exifRows(exif)} />}
    </aside>
  );
}

function Rows({ rows }: { rows: Array<[string, string]> }) {
  return (
    <dl className="flex flex-col gap-1">
      {rows.map(([label, value]) => (
        <div key={label} className="flex justify-between gap-3">
          <dt className="text-muted">{label}</dt>
          <dd className="min-w-0 text-right break-words text-ink">{value}</dd>
        </div>
      ))}
    </dl>
  );
}
