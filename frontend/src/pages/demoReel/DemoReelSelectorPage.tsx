import { useCallback } from "react";
import { callCommand } from "../../services/bridge";
import { usePageState } from "../../services/store";
import { errorText, pickExportFolder, pickFolder, useToast } from "../../services/ui";
import { Badge, Button, Card, PageHeader } from "../../shell/ui";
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
  type AudioPeak,
  type Marker,
} from "./demoReelModel";
import { MarkerForm } from "./MarkerForm";
import { MarkerTable } from "./MarkerTable";

/**
 * Lists the best passages of wedding films for a demo reel: typed by hand or suggested from the
 * loud moments of a film's sound, then exported as a CSV table for the editing software.
 */
export function DemoReelSelectorPage() {
  const { toast, success, error: showError } = useToast();
  const [videos, setVideos] = usePageState<string[]>("DemoReelSelectorPage.videos", []);
  const [markers, setMarkers] = usePageState<Marker[]>("DemoReelSelectorPage.markers", []);
  const [draft, setDraft] = usePageState<Marker>("DemoReelSelectorPage.draft", EMPTY_DRAFT);
  const [detecting, setDetecting] = usePageState("DemoReelSelectorPage.detecting", false);

  const chooseVideos = useCallback(() => {
    pickFolder({ title: "Choisir des vidéos", multiple: true, filters: [{ name: "Vidéos", extensions: VIDEO_EXTENSIONS }] }).then(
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

  // The setters write to the page state even once the page is left: the suggestions arrive anyway.
  const detect = useCallback(async () => {
    const video = draft.file;
    if (video === "") {
      toast({ tone: "warn", title: "Choisissez d'abord une vidéo." });
      return;
    }
    setDetecting(true);
    try {
      const peaks = (await callCommand("detect_video_highlights", { path: video })) as AudioPeak[];
      if (peaks.length === 0) {
        toast({ tone: "info", title: "Aucun temps fort détecté", message: "Le signal audio est trop uniforme." });
      } else {
        setMarkers((current) => [...current, ...peaks.map((peak) => suggestedMarker(video, peak))]);
        success(detectedText(peaks.length), "Ajoutés aux marqueurs — à confirmer.");
      }
    } catch (failure) {
      showError("Analyse audio impossible", errorText(failure));
    } finally {
      setDetecting(false);
    }
  }, [draft.file, setDetecting, setMarkers, toast, success, showError]);

  const exportCsv = useCallback(async () => {
    try {
      const destDir = await pickExportFolder("Dossier d'export du CSV");
      if (destDir === null) return;
      const written = await callCommand("export_video_markers", { destDir, markers: exportedMarkers(markers) });
      success("CSV exporté", String(written));
    } catch (failure) {
      showError("Export impossible", errorText(failure));
    }
  }, [markers, success, showError]);

  const remove = (index: number) => setMarkers((current) => current.filter((_, at) => at !== index));

  return (
    <div className="flex w-full max-w-5xl flex-col gap-5">
      <PageHeader
        eyebrow="Vidéo & marketing"
        title="Sélecteur de Démo Vidéo"
        subtitle="Marquez manuellement les meilleurs passages (timecodes, type, note) et exportez un CSV pour le montage. La détection automatique repère les temps forts par analyse du son (applaudissements, acclamations)."
      />
      <Card>
        <div className="flex flex-wrap items-center gap-3">
          <Button variant="secondary" icon="folder" onClick={chooseVideos}>
            Choisir des vidéos…
          </Button>
          <span className="text-sm text-soft">{videoCountText(videos.length)}</span>
          {videos.length > 0 && (
            <Button icon="sparkles" className="ml-auto" onClick={() => void detect()} disabled={draft.file === "" || detecting}>
              {detecting ? "Analyse audio…" : "Détecter les temps forts"}
            </Button>
          )}
        </div>
        {videos.length > 0 && (
          <p className="mt-3 text-xs text-muted">
            Analyse la piste audio de la vidéo sélectionnée et ajoute des marqueurs aux pics sonores (à confirmer). Aucune image
            n'est interprétée — uniquement le son réel.
          </p>
        )}
      </Card>
      {videos.length > 0 && <MarkerForm videos={videos} draft={draft} onDraft={setDraft} onMark={mark} />}
      {markers.length > 0 && (
        <Card>
          <div className="mb-3 flex flex-wrap items-center gap-3">
            <Badge tone="accent">{`${markers.length} passage(s)`}</Badge>
            <Button variant="secondary" className="ml-auto" onClick={() => void exportCsv()}>
              Exporter le CSV…
            </Button>
          </div>
          <MarkerTable markers={markers} onRemove={remove} />
        </Card>
      )}
    </div>
  );
}
