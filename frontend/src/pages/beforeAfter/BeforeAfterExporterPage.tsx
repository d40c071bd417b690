import { PageLayout } from "../../components/PageLayout";
import { useActiveProjectId } from "../../services/activeProject";
import { exportToast, useFolderChoice, useToast } from "../../services/ui";
import { useCommand } from "../../services/useCommand";
import {
  inputsKey,
  matchedPairs,
  validReport,
  validSelection,
  type BeforeAfterPair,
  type Layout,
  type PairingReport,
} from "./beforeAfterModel";
import { PairingCard } from "./PairingCard";
import { useBeforeAfterField } from "./pageState";
import { MatchSummary, PairPicker } from "./Pairs";
import { PreviewCard } from "./PreviewCard";
import { useCompositePreview } from "./useCompositePreview";

/** Pairs originals with their retouched versions and exports a comparison of every pair. */
export function BeforeAfterExporterPage() {
  const { toast } = useToast();
  const projectId = useActiveProjectId();
  const [before, setBefore] = useBeforeAfterField("before", "");
  const [after, setAfter] = useBeforeAfterField("after", "");
  const [report, setReport] = useBeforeAfterField<PairingReport | null>("report", null);
  const [layout, setLayout] = useBeforeAfterField<Layout>("layout", "square");
  const [vertical, setVertical] = useBeforeAfterField("vertical", false);
  const [sel, setSel] = useBeforeAfterField<BeforeAfterPair | null>("sel", null);
  const [slider, setSlider] = useBeforeAfterField("slider", 50);
  const pairing = useCommand("match_before_after", { busy: useBeforeAfterField("planning", false) });
  const exporting = useCommand("export_before_after", { busy: useBeforeAfterField("busy", false) });
  const planning = pairing.busy;
  const busy = exporting.busy;

  const match = validReport(report, before, after);
  const shown = validSelection(match, sel);
  const matched = matchedPairs(match);
  const { shownComposite, previewing, retryPreview } = useCompositePreview(shown, layout, vertical, projectId);
  const locked = busy || planning || previewing;

  const { chooseFolder: chooseSide, chooseExportFolder } = useFolderChoice();
  const takeBefore = (folder: string) => {
    setBefore(folder);
    setReport(null);
    setSel(null);
  };
  const takeAfter = (folder: string) => {
    setAfter(folder);
    setReport(null);
    setSel(null);
  };

  const pair = () => {
    const key = inputsKey(before, after);
    void pairing.run(
      { before, after },
      {
        onStart: () => {
          setReport(null);
          setSel(null);
        },
        onSuccess: (result) => {
          setReport({ inputsKey: key, match: result });
          setSel(result.pairs.find((candidate) => candidate.status === "matched") ?? null);
        },
      },
    );
  };

  const exportTo = (dest: string) => {
    if (match === null || locked) return;
    void exporting.run(
      { before, after, dest, layout, vertical },
      {
        onSuccess: (result) => toast(exportToast(result.done, result.failed, result.destDir)),
      },
    );
  };
  const chooseAndExport = () => chooseExportFolder("Dossier d'export des comparatifs", exportTo);

  return (
    <PageLayout
      width="6xl"
      eyebrow="Vidéo & marketing"
      title="Générateur Avant / Après"
      subtitle="Associe automatiquement les photos originales et retouchées (par nom), puis génère des comparatifs. Les originaux ne sont jamais modifiés."
    >
      <PairingCard
        before={before}
        after={after}
        locked={locked}
        planning={planning}
        onChooseBefore={() => chooseSide("Dossier des originaux (avant)", takeBefore)}
        onProjectBefore={takeBefore}
        onChooseAfter={() => chooseSide("Dossier des retouchés (après)", takeAfter)}
        onPair={pair}
      />
      {match !== null && <MatchSummary match={match} />}
      {shown?.before && shown.after && (
        <PreviewCard
          shown={{ stem: shown.stem, before: shown.before, after: shown.after }}
          slider={slider}
          onSlider={setSlider}
          layout={layout}
          onLayout={setLayout}
          vertical={vertical}
          onVertical={setVertical}
          busy={busy}
          locked={locked}
          matchedCount={matched.length}
          onExportTo={exportTo}
          onChooseExport={chooseAndExport}
          composite={shownComposite}
          onRetry={retryPreview}
        />
      )}
      {matched.length > 1 && <PairPicker pairs={matched} shownStem={shown?.stem} disabled={busy} onPick={setSel} />}
    </PageLayout>
  );
}
