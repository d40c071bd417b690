import { useCallback } from "react";
import { ScoreRing } from "../../components/ScoreRing";
import { currentScope, usePageState } from "../../services/store";
import { errorText, useFolderChoice, useToast } from "../../services/ui";
import { Badge, Button, Card, PageHeader } from "../../shell/ui";
import { analyzeCoverage, listFolderImages, loadCoverageThumbnails, type ThumbnailMap } from "./coverageCommands";
import {
  DEFAULT_MOMENTS,
  SCOPE_CHANGED_MESSAGE,
  STATUS_LOOK,
  addMoment,
  clockText,
  coveragePercent,
  durationText,
  momentStatus,
  nextStatus,
  removeMoment,
  suggestedPictures,
  type CoverageReport,
  type FolderImage,
  type Moment,
  type MomentStatus,
} from "./coverageModel";
import { FolderChoiceRow } from "../../components/FolderChoiceRow";

const SUGGESTIONS_SHOWN = 8;

/** How well the day was covered: the phases read from the capture times, and a checklist of moments. */
export function WeddingCoverageCheckerPage() {
  const { error: showError } = useToast();
  const { chooseFolder: askFolder } = useFolderChoice();
  const [folder, setFolder] = usePageState("WeddingCoverageCheckerPage.folder", "");
  const [images, setImages] = usePageState<FolderImage[]>("WeddingCoverageCheckerPage.images", []);
  const [items, setItems] = usePageState<Moment[]>("WeddingCoverageCheckerPage.items", () => [...DEFAULT_MOMENTS]);
  const [override, setOverride] = usePageState<Record<string, MomentStatus>>("WeddingCoverageCheckerPage.override", {});
  const [thumbs, setThumbs] = usePageState<ThumbnailMap>("WeddingCoverageCheckerPage.thumbs", {});
  const [busy, setBusy] = usePageState("WeddingCoverageCheckerPage.busy", false);
  const [report, setReport] = usePageState<CoverageReport | null>("WeddingCoverageCheckerPage.report", null);
  const [phaseLabels, setPhaseLabels] = usePageState<Record<number, string>>("WeddingCoverageCheckerPage.phaseLabels", {});

  const load = useCallback(
    async (chosen: string) => {
      const scope = currentScope();
      setFolder(chosen);
      setOverride({});
      setPhaseLabels({});
      setReport(null);
      setImages([]);
      setThumbs({});
      setBusy(true);
      try {
        const listed = await listFolderImages(chosen);
        if (currentScope() !== scope) throw new Error(SCOPE_CHANGED_MESSAGE);
        const analysed = await analyzeCoverage(chosen);
        setImages(listed);
        setReport(analysed);
        await loadCoverageThumbnails(listed, setThumbs);
      } catch (failure) {
        showError("Erreur", errorText(failure));
      } finally {
        setBusy(false);
      }
    },
    [setFolder, setOverride, setPhaseLabels, setReport, setImages, setThumbs, setBusy, showError],
  );

  const chooseFolder = useCallback(() => askFolder("Dossier des photos du mariage", (chosen) => void load(chosen)), [askFolder, load]);

  return (
    <div className="flex w-full max-w-6xl flex-col gap-5">
      <PageHeader
        eyebrow="Intelligence média"
        title="Vérificateur de Couverture Mariage"
        subtitle="Détecte automatiquement les phases de la journée par horodatage EXIF et repère les trous de couverture. La checklist par moments complète l'analyse."
      />
      <Card>
        <FolderChoiceRow
          folder={folder}
          chooseLabel="Choisir le dossier photos…"
          onChooseFolder={chooseFolder}
          projectRole="rushPhoto"
          projectLabel="Photos du projet"
          onProjectFolder={(chosen) => void load(chosen)}
          disabled={busy}
          folderNote={images.length > 0 && ` · ${images.length} photo(s)`}
        >
          {busy && <span className="animate-pulse text-xs text-muted">chargement…</span>}
        </FolderChoiceRow>
      </Card>
      {report !== null && report.dated > 0 && (
        <Chronology report={report} phaseLabels={phaseLabels} onLabel={(index, text) => setPhaseLabels((current) => ({ ...current, [index]: text }))} />
      )}
      {report !== null && report.dated === 0 && images.length > 0 && (
        <Card>
          <p className="text-sm text-warn">
            Aucune photo ne porte d'horodatage EXIF lisible : la chronologie automatique n'est pas disponible. Utilisez la
            checklist ci-dessous.
          </p>
        </Card>
      )}
      {images.length > 0 && (
        <Checklist
          images={images}
          items={items}
          override={override}
          thumbs={thumbs}
          onStatus={(label, status) => setOverride((current) => ({ ...current, [label]: status }))}
          onAdd={() => setItems((current) => addMoment(current))}
          onRemove={(label) => setItems((current) => removeMoment(current, label))}
        />
      )}
    </div>
  );
}

interface ChronologyProps {
  report: CoverageReport;
  phaseLabels: Readonly<Record<number, string>>;
  onLabel: (index: number, text: string) => void;
}

function Chronology({ report, phaseLabels, onLabel }: ChronologyProps) {
  const start = report.start !== null ? clockText(report.start) : "?";
  const end = report.end !== null ? clockText(report.end) : "?";
  return (
    <Card title="Chronologie détectée (horodatage EXIF)">
      <div className="flex flex-col gap-3 text-sm">
        <div className="flex flex-wrap gap-2">
          <Badge tone="accent">{report.phases.length} phase(s)</Badge>
          <Badge tone="neutral">
            {start} → {end} ({durationText(report.spanMinutes)})
          </Badge>
          <Badge tone="success">{report.dated} datée(s)</Badge>
          {report.undated > 0 && <Badge tone="warning">{report.undated} sans date EXIF</Badge>}
          {report.holes.length > 0 && <Badge tone="danger">{report.holes.length} trou(s) de couverture</Badge>}
        </div>
        <ul className="flex flex-col gap-2">
          {report.phases.map((phase, index) => (
            <li key={`${phase.start}-${index}`} className="flex flex-wrap items-center gap-3">
              <span className="w-28 font-mono text-xs text-soft">
                {clockText(phase.start)}–{clockText(phase.end)}
              </span>
              <input
                className="min-w-0 flex-1 rounded-md border border-line bg-transparent px-2 py-1 text-sm text-ink"
                aria-label={`Libellé de la phase de ${clockText(phase.start)}`}
                value={phaseLabels[index] ?? phase.label}
                onChange={(event) => onLabel(index, event.target.value)}
              />
              <span className="font-mono text-xs text-muted">{durationText(phase.minutes)}</span>
              <Badge tone="neutral">{phase.count} photo(s)</Badge>
            </li>
          ))}
        </ul>
        {report.holes.length > 0 && (
          <div className="rounded-md border border-line p-3">
            <p className="mb-1 font-semibold text-danger">Trous de couverture potentiels (à vérifier)</p>
            <ul className="flex flex-col gap-1 text-xs">
              {report.holes.map((hole, index) => (
                <li key={`${hole.start}-${index}`}>
                  {clockText(hole.start)} → {clockText(hole.end)} — {durationText(hole.minutes)} sans photo ({hole.between})
                </li>
              ))}
            </ul>
          </div>
        )}
        <p className="text-xs text-muted">
          Les libellés de phase sont des <strong>suggestions</strong> basées sur l'heure — modifiez-les librement. L'analyse
          ne lit que les horodatages, jamais le contenu des images (aucune donnée inventée).
        </p>
      </div>
    </Card>
  );
}

interface ChecklistProps {
  images: readonly FolderImage[];
  items: readonly Moment[];
  override: Readonly<Record<string, MomentStatus>>;
  thumbs: ThumbnailMap;
  onStatus: (label: string, status: MomentStatus) => void;
  onAdd: () => void;
  onRemove: (label: string) => void;
}

function Checklist({ images, items, override, thumbs, onStatus, onAdd, onRemove }: ChecklistProps) {
  const rows = items.map((item) => {
    const suggestions = suggestedPictures(images, item);
    return { item, suggestions, status: momentStatus(item, override, suggestions.length) };
  });
  const statuses = rows.map((row) => row.status);
  const count = (status: MomentStatus) => statuses.filter((candidate) => candidate === status).length;
  const missing = rows.filter((row) => row.status === "missing").map((row) => row.item.label);
  const percent = coveragePercent(statuses);
  return (
    <>
      <Card>
        <div className="flex flex-wrap items-center gap-4">
          <ScoreRing score={percent} />
          <div className="flex min-w-0 flex-1 flex-col gap-2 text-sm">
            <p className="font-semibold text-ink">Couverture : {percent}%</p>
            <div className="flex flex-wrap gap-2">
              <Badge tone="success">{count("detected")} détecté(s)</Badge>
              <Badge tone="warning">{count("to_verify")} à vérifier</Badge>
              <Badge tone="danger">{count("missing")} manquant(s)</Badge>
            </div>
            {missing.length > 0 && <p className="text-xs text-danger">Manque : {missing.join(", ")}</p>}
          </div>
          <Button variant="secondary" onClick={onAdd}>
            + Moment
          </Button>
        </div>
      </Card>
      <Card>
        <ul className="flex flex-col gap-3">
          {rows.map(({ item, suggestions, status }) => (
            <MomentRow
              key={item.label}
              moment={item}
              status={status}
              suggestions={suggestions}
              thumbs={thumbs}
              onNext={() => onStatus(item.label, nextStatus(status))}
              onRemove={() => onRemove(item.label)}
            />
          ))}
        </ul>
        <p className="mt-3 text-xs text-muted">
          La pré-détection repose sur le nom des fichiers ; la validation reste humaine. Une reconnaissance de scène par IA
          pourra l'enrichir.
        </p>
      </Card>
    </>
  );
}

interface MomentRowProps {
  moment: Moment;
  status: MomentStatus;
  suggestions: readonly FolderImage[];
  thumbs: ThumbnailMap;
  onNext: () => void;
  onRemove: () => void;
}

function MomentRow({ moment, status, suggestions, thumbs, onNext, onRemove }: MomentRowProps) {
  const look = STATUS_LOOK[status];
  return (
    <li className="flex flex-col gap-1.5">
      <div className="flex flex-wrap items-center gap-3 text-sm">
        <button
          type="button"
          title="Cliquer pour changer le statut"
          aria-label={`${moment.label} : statut ${look.label}. Changer le statut.`}
          onClick={onNext}
        >
          <Badge tone={look.tone}>{look.label}</Badge>
        </button>
        <span className="font-medium text-ink">{moment.label}</span>
        <span className="text-xs text-muted">{suggestions.length} photo(s) suggérée(s)</span>
        <button
          type="button"
          className="ml-auto text-xs text-muted hover:text-danger"
          aria-label={`Retirer le moment « ${moment.label} »`}
          onClick={onRemove}
        >
          ✕
        </button>
      </div>
      {suggestions.length > 0 && (
        <div className="flex flex-wrap gap-1.5">
          {suggestions.slice(0, SUGGESTIONS_SHOWN).map((picture) => (
            <SuggestedThumbnail key={picture.path} picture={picture} thumbnail={thumbs[picture.path]} />
          ))}
        </div>
      )}
    </li>
  );
}

function SuggestedThumbnail({ picture, thumbnail }: { picture: FolderImage; thumbnail: string | null | undefined }) {
  return (
    <span
      title={picture.fileName}
      className="flex size-12 items-center justify-center overflow-hidden rounded-md bg-black/10 text-xs text-muted"
    >
      {thumbnail === undefined && "…"}
      {thumbnail === null && "—"}
      {typeof thumbnail === "string" && <img src={thumbnail} alt={picture.fileName} className="size-full object-cover" />}
    </span>
  );
}
