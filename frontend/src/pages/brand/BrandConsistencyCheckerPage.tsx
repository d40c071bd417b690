import { useCallback } from "react";
import { PageLayout } from "../../components/PageLayout";
import { progressSubscriber, type ProgressPayload } from "../../services/bridge";
import { useFolderChoice } from "../../services/ui";
import { useCommand } from "../../services/useCommand";
import { Badge, Button } from "../../shell/ui";
import { AnalysisFolderLine } from "../../components/AnalysisFolderLine";
import { useSelectionExport } from "../../services/useSelectionExport";
import { BrandList } from "./BrandList";
import {
  CUSTOM_PRESET,
  FIRST_PRESET,
  splitByBrand,
  type BrandOverrides,
  type BrandPicture,
  type BrandProfile,
} from "./brandModel";
import { BrandProfileCard } from "./BrandProfileCard";
import { useBrandField } from "./pageState";

const subscribeBrandProgress = progressSubscriber("brand://progress");

/** Compares the colour character of a folder's pictures with the studio's brand profile. */
export function BrandConsistencyCheckerPage() {
  const [folder, setFolder] = useBrandField("folder", "");
  const [profile, setProfile] = useBrandField<BrandProfile>("profile", FIRST_PRESET.profile);
  const [presetKey, setPresetKey] = useBrandField("presetKey", FIRST_PRESET.key);
  const [threshold, setThreshold] = useBrandField("threshold", 65);
  const [results, setResults] = useBrandField<BrandPicture[]>("results", []);
  const [override, setOverride] = useBrandField<BrandOverrides>("override", {});
  // Busy and progress live in the page state: the analysis goes on while the page is left.
  const analysis = useCommand("analyze_brand", {
    busy: useBrandField("busy", false),
    progress: useBrandField<ProgressPayload | null>("progress", null),
    progressEvents: subscribeBrandProgress,
  });
  const { inBrand, offBrand } = splitByBrand(results, threshold, override);
  const { chooseAndExport } = useSelectionExport(
    folder,
    inBrand.map((picture) => picture.path),
    "Exporter les photos « dans la marque »",
  );

  const { chooseFolder: askFolder } = useFolderChoice();

  const takeFolder = useCallback(
    (chosen: string) => {
      setFolder(chosen);
      setResults([]);
    },
    [setFolder, setResults],
  );
  const chooseFolder = () => askFolder("Dossier photo à analyser", takeFolder);
  const analyse = () => {
    setOverride({});
    void analysis.run({ folder, profile }, { onSuccess: setResults });
  };
  const force = (path: string, inside: boolean) => setOverride((current) => ({ ...current, [path]: inside }));

  return (
    <PageLayout
      width="6xl"
      eyebrow="Intelligence média"
      title="Analyseur de Cohérence de Marque"
      subtitle="Mesure des traits visuels (luminosité, saturation, contraste, chaleur) et compare à votre profil de marque. L'outil propose — vous ajustez le seuil et forcez au besoin."
    >
      <BrandProfileCard
        presetKey={presetKey}
        profile={profile}
        threshold={threshold}
        onPreset={(key, preset) => {
          setPresetKey(key);
          setProfile(preset);
        }}
        onTrait={(trait, value) => {
          setProfile((current) => ({ ...current, [trait]: value }));
          setPresetKey(CUSTOM_PRESET);
        }}
        onThreshold={setThreshold}
      />
      <AnalysisFolderLine
        folder={folder}
        busy={analysis.busy}
        progress={analysis.progress}
        analyseLabel="Analyser la cohérence"
        onChooseFolder={chooseFolder}
        onProjectFolder={takeFolder}
        onAnalyse={analyse}
      />
      {results.length > 0 && (
        <>
          <div className="glass flex flex-wrap items-center gap-3 rounded-lg px-4 py-3 text-sm">
            <Badge tone="success">{inBrand.length} dans la marque</Badge>
            <Badge tone="warning">{offBrand.length} hors positionnement</Badge>
            <span className="flex-1" />
            <Button
              variant="secondary"
              icon="folder-kanban"
              disabled={inBrand.length === 0}
              onClick={() => chooseAndExport()}
            >
              Exporter les « marque »…
            </Button>
          </div>
          {inBrand.length > 0 && (
            <BrandList
              title={`Correspond à la marque (${inBrand.length})`}
              pictures={inBrand}
              tone="success"
              action="Retirer"
              onAction={(path) => force(path, false)}
            />
          )}
          {offBrand.length > 0 && (
            <BrandList
              title={`Hors positionnement (${offBrand.length})`}
              pictures={offBrand}
              tone="warning"
              action="Inclure"
              onAction={(path) => force(path, true)}
            />
          )}
        </>
      )}
    </PageLayout>
  );
}
