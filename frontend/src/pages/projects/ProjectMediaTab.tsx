import { useCallback, useEffect, useLayoutEffect, useMemo, useRef } from "react";
import type { MediaFile, ScanSummary } from "../../services/commands.generated";
import { pickFolder } from "../../services/ui";
import { useCommand } from "../../services/useCommand";
import { formatBytes } from "../../shell/format";
import { Button, EmptyState } from "../../shell/ui";
import { DetailPanel } from "./MediaDetailPanel";
import { MediaTable } from "./MediaTable";
import { MediaToolbar } from "./MediaToolbar";
import { useProjectMediaField } from "./pageState";
import { countByKind, mediaWindow, WINDOW_SIZE } from "./projectModel";
import { MediaGrid } from "./ProjectMediaGrid";
import { SummaryBanner } from "./ScanSummaryBanner";

/** The project's catalogued media: import a folder, filter, page by 120, and look at one file. */
export function ProjectMediaTab({ projectId }: { projectId: string }) {
  const [files, setFiles] = useProjectMediaField<MediaFile[]>(projectId, "files", []);
  const [filter, setFilter] = useProjectMediaField<string>(projectId, "filter", "ALL");
  const [view, setView] = useProjectMediaField<"grid" | "list">(projectId, "view", "grid");
  const [selected, setSelected] = useProjectMediaField<MediaFile | null>(projectId, "selected", null);
  const [limit, setLimit] = useProjectMediaField<number>(projectId, "limit", WINDOW_SIZE);
  const summarySlot = useProjectMediaField<ScanSummary | null>(projectId, "summary", null);
  const errorSlot = useProjectMediaField<string | null>(projectId, "error", null);
  // Both tell their failure in the tab's alert, never in a toast; the newest listing wins.
  const listing = useCommand("list_media_files", { error: errorSlot, failureShown: "inline", latest: true });
  const importing = useCommand("scan_media_folder", {
    busy: useProjectMediaField(projectId, "busy", false),
    result: summarySlot,
    error: errorSlot,
    failureShown: "inline",
  });
  const { busy, result: summary, error } = importing;
  const { run: list } = listing;
  const setSummary = summarySlot[1];

  const loadFiles = useCallback(() => list({ projectId }, { onSuccess: setFiles }), [list, projectId, setFiles]);

  useEffect(() => {
    setLimit(WINDOW_SIZE);
    void loadFiles();
  }, [loadFiles, setLimit]);

  // The list is read again once the scan has ended, the button still showing the scan.
  const importFolder = async () => {
    const folder = await pickFolder({ title: "Choisir le dossier média à importer (ex : 02_RUSHS)", directory: true });
    if (typeof folder !== "string") return;
    await importing.run(
      { projectId, folder },
      {
        onStart: () => setSummary(null),
        onSuccess: async () => {
          await loadFiles();
        },
      },
    );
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
                <MediaGrid
                  files={window.shown}
                  selectedId={selected?.id ?? null}
                  onSelect={setSelected}
                  scrollArea={scrollArea}
                />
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
