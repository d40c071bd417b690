import { useCallback } from "react";
import { callCommand } from "../../services/bridge";
import { errorText, pickExportFolder, pickFolder, useToast } from "../../services/ui";
import { useCommand, useTask } from "../../services/useCommand";
import { Badge, Button, Card } from "../../shell/ui";
import { PageLayout } from "../../components/PageLayout";
import {
  chosenPaths,
  detectedText,
  draftAfterChoice,
  EMPTY_DRAFT,
  exportedMarkers,
  nextDraft,
  suggestedMarker,
  VIDEO_EXTENSIONS,
  videoCountText,
  type Marker,
} from "./demoReelModel";
import { MarkerForm } from "./MarkerForm";
import { MarkerTable } from "./MarkerTable";
import { useDemoReelField } from "./pageState";

/**
 * Lists the best passages of wedding films for a demo reel: typed by hand or suggested from the
 * loud moments of a film's sound, then exported as a CSV table for the editing software.
 */
export function DemoReelSelectorPage() {
  const { toast, success, error: showError } = useToast();
  const [videos, setVideos] = useDemoReelField<string[]>("videos", []);
  const [markers, setMarkers] = useDemoReelField<Marker[]>("markers", []);
  const [draft, setDraft] = useDemoReelField<Marker>("draft", EMPTY_DRAFT);
  // The detecting flag lives in the page state: the suggestions arrive even once the page is left.
  const highlights = useCommand("detect_video_highlights", {
    busy: useDemoReelField("detecting", false),
    failureTitle: "Analyse audio impossible",
  });
  const csvExport = useTask<unknown>({ failureTitle: "Export impossible" });

  const chooseVideos = useCallback(() => {
    pickFolder({
      title: "Choisir des vidéos",
      multiple: true,
      filters: [{ name: "Vidéos", extensions: VIDEO_EXTENSIONS }],
    }).then(
      (answer) => {
        const chosen = chosenPaths(answer);
        if (chosen.length === 0) return;
        setVideos(chosen);
        setDraft((current) => draftAfterChoice(current, chosen));
      },
      (failure: unknown) => showError("Erreur", errorText(failure)),
    );
  }, [setVideos, setDraft, showError]);

  const mark = useCallback(() => {
    setMarkers((current) => [...current, draft]);
    setDraft(nextDraft(draft));
  }, [draft, setMarkers, setDraft]);

  const { run: runHighlights } = highlights;
  const detect = useCallback(() => {
    const video = draft.file;
    if (video === "") {
      toast({ tone: "warn", title: "Choisissez d'abord une vidéo." });
      return;
    }
    void runHighlights(
      { path: video },
      {
        onSuccess: (peaks) => {
          if (peaks.length === 0) {
            toast({ tone: "info", title: "Aucun temps fort détecté", message: "Le signal audio est trop uniforme." });
            return;
          }
          setMarkers((current) => [...current, ...peaks.map((peak) => suggestedMarker(video, peak))]);
          success(detectedText(peaks.length), "Ajoutés aux marqueurs — à confirmer.");
        },
      },
    );
  }, [draft.file, runHighlights, setMarkers, toast, success]);

  // Cancelling the folder dialog writes nothing and says nothing.
  const exportCsv = () => {
    void csvExport.run(async () => {
      const destDir = await pickExportFolder("Dossier d'export du CSV");
      if (destDir === null) return;
      const written = await callCommand("export_video_markers", { destDir, markers: exportedMarkers(markers) });
      success("CSV exporté", String(written));
    });
  };

  const remove = (index: number) => setMarkers((current) => current.filter((_, at) => at !== index));

  return (
    <PageLayout
      width="5xl"
      eyebrow="Vidéo & marketing"
      title="Sélecteur de Démo Vidéo"
      subtitle="Marquez manuellement les meilleurs passages (timecodes, type, note) et exportez un CSV pour le montage. La détection automatique repère les temps forts par analyse du son (applaudissements, acclamations)."
    >
      <Card>
        <div className="flex flex-wrap items-center gap-3">
          <Button variant="secondary" icon="folder" onClick={chooseVideos}>
            Choisir des vidéos…
          </Button>
          <span className="text-sm text-soft">{videoCountText(videos.length)}</span>
          {videos.length > 0 && (
            <Button
              icon="sparkles"
              className="ml-auto"
              onClick={detect}
              disabled={draft.file === "" || highlights.busy}
            >
              {highlights.busy ? "Analyse audio…" : "Détecter les temps forts"}
            </Button>
          )}
        </div>
        {videos.length > 0 && (
          <p className="mt-3 text-xs text-muted">
            Analyse la piste audio de la vidéo sélectionnée et ajoute des marqueurs aux pics sonores (à confirmer).
            Aucune image n'est interprétée — uniquement le son réel.
          </p>
        )}
      </Card>
      {videos.length > 0 && <MarkerForm videos={videos} draft={draft} onDraft={setDraft} onMark={mark} />}
      {markers.length > 0 && (
        <Card>
          <div className="mb-3 flex flex-wrap items-center gap-3">
            <Badge tone="accent">{`${markers.length} passage(s)`}</Badge>
            <Button variant="secondary" className="ml-auto" onClick={exportCsv}>
              Exporter le CSV…
            </Button>
          </div>
          <MarkerTable markers={markers} onRemove={remove} />
        </Card>
      )}
    </PageLayout>
  );
}
