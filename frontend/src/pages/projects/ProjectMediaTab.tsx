import { useCallback, useEffect, useLayoutEffect, useMemo, useRef } from "react";
import { callCommand } from "../../services/bridge";
import type { MediaFile } from "../../services/commands.generated";
import { usePageState } from "../../services/store";
import { errorText, pickFolder } from "../../services/ui";
import { formatBytes } from "../../shell/format";
import { Button, EmptyState } from "../../shell/ui";
import { DetailPanel } from "./MediaDetailPanel";
import { MediaTable } from "./MediaTable";
import { MediaToolbar } from "./MediaToolbar";
import { countByKind, mediaWindow, WINDOW_SIZE, type ScanSummary } from "./projectModel";
import { MediaGrid } from "./ProjectMediaGrid";
import { SummaryBanner } from "./ScanSummaryBanner";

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
      <MediaToolbar
        total={files.length}
        counts={counts}
        filter={filter}
        view={view}
        onFilter={chooseFilter}
        onView={setView}
        importButton={importButton}
      />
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
