import { useCallback } from "react";
import { Thumbnail } from "../../components/Thumbnail";
import { callCommand, progressSubscriber, type ProgressPayload } from "../../services/bridge";
import { PaginatedItems } from "../../services/ReportView";
import { usePageState } from "../../services/store";
import { useFolderChoice, useShownProgress, useToast } from "../../services/ui";
import { Badge, Button, Card, PageHeader, Truncated } from "../../shell/ui";
import { AnalysisFolderLine } from "../../components/AnalysisFolderLine";
import { runAnalysis } from "../../services/folderAnalysis";
import { useSelectionExport } from "../../services/useSelectionExport";
import {
  BRAND_PRESETS,
  CUSTOM_PRESET,
  FIRST_PRESET,
  splitByBrand,
  TRAIT_LABELS,
  type BrandOverrides,
  type BrandPicture,
  type BrandProfile,
} from "./brandModel";

const PAGE = "BrandConsistencyCheckerPage";
const subscribeBrandProgress = progressSubscriber("brand://progress");

/** Compares the colour character of a folder's pictures with the studio's brand profile. */
export function BrandConsistencyCheckerPage() {
  const { error: showError } = useToast();
  const [folder, setFolder] = usePageState(`${PAGE}.folder`, "");
  const [profile, setProfile] = usePageState<BrandProfile>(`${PAGE}.profile`, FIRST_PRESET.profile);
  const [presetKey, setPresetKey] = usePageState(`${PAGE}.presetKey`, FIRST_PRESET.key);
  const [threshold, setThreshold] = usePageState(`${PAGE}.threshold`, 65);
  const [results, setResults] = usePageState<BrandPicture[]>(`${PAGE}.results`, []);
  const [busy, setBusy] = usePageState(`${PAGE}.busy`, false);
  const [progress, setProgress] = usePageState<ProgressPayload | null>(`${PAGE}.progress`, null);
  const [override, setOverride] = usePageState<BrandOverrides>(`${PAGE}.override`, {});
  const { inBrand, offBrand } = splitByBrand(results, threshold, override);
  const { chooseAndExport } = useSelectionExport(
    folder,
    inBrand.map((picture) => picture.path),
    "Exporter les photos « dans la marque »",
  );

  useShownProgress(subscribeBrandProgress, setProgress);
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
    void runAnalysis(() => callCommand("analyze_brand", { folder, profile }) as Promise<BrandPicture[]>, {
      setBusy,
      setProgress,
      setResult: setResults,
      reportFailure: (message) => showError("Erreur", message),
    });
  };
  const force = (path: string, inside: boolean) => setOverride((current) => ({ ...current, [path]: inside }));

  return (
    <div className="flex w-full max-w-6xl flex-col gap-5">
      <PageHeader
        eyebrow="Intelligence média"
        title="Analyseur de Cohérence de Marque"
        subtitle="Mesure des traits visuels (luminosité, saturation, contraste, chaleur) et compare à votre profil de marque. L'outil propose — vous ajustez le seuil et forcez au besoin."
      />
      <Card title="Profil de marque">
        <div className="flex flex-col gap-4">
          <div className="flex flex-wrap gap-2">
            {BRAND_PRESETS.map((preset) => (
              <Button
                key={preset.key}
                variant={preset.key === presetKey ? "primary" : "secondary"}
                aria-pressed={preset.key === presetKey}
                onClick={() => {
                  setPresetKey(preset.key);
                  setProfile(preset.profile);
                }}
              >
                {preset.label}
              </Button>
            ))}
          </div>
          <div className="grid gap-3 sm:grid-cols-2">
            {TRAIT_LABELS.map(({ trait, label }) => (
              <RangeField
                key={trait}
                label={label}
                value={profile[trait]}
                min={0}
                max={100}
                onChange={(value) => {
                  setProfile((current) => ({ ...current, [trait]: value }));
                  setPresetKey(CUSTOM_PRESET);
                }}
              />
            ))}
          </div>
          <RangeField
            label="Seuil « dans la marque »"
            announced="Seuil dans la marque"
            value={threshold}
            min={40}
            max={95}
            onChange={setThreshold}
          />
        </div>
      </Card>
      <AnalysisFolderLine
        folder={folder}
        busy={busy}
        progress={progress}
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
            <Button variant="secondary" icon="folder-kanban" disabled={inBrand.length === 0} onClick={() => chooseAndExport()}>
              Exporter les « marque »…
            </Button>
          </div>
          {inBrand.length > 0 && (
            <BrandList title={`Correspond à la marque (${inBrand.length})`} pictures={inBrand} tone="success" action="Retirer" onAction={(path) => force(path, false)} />
          )}
          {offBrand.length > 0 && (
            <BrandList title={`Hors positionnement (${offBrand.length})`} pictures={offBrand} tone="warning" action="Inclure" onAction={(path) => force(path, true)} />
          )}
        </>
      )}
    </div>
  );
}

interface RangeFieldProps {
  label: string;
  announced?: string;
  value: number;
  min: number;
  max: number;
  onChange: (value: number) => void;
}

function RangeField({ label, announced, value, min, max, onChange }: RangeFieldProps) {
  return (
    <label className="flex flex-col gap-1 text-sm">
      <span className="flex justify-between text-soft">
        <span>{label}</span>
        <span className="font-mono">{value}</span>
      </span>
      <input
        type="range"
        aria-label={announced ?? label}
        min={min}
        max={max}
        step={1}
        value={value}
        onChange={(event) => onChange(Number(event.target.value))}
      />
    </label>
  );
}

interface BrandListProps {
  title: string;
  pictures: readonly BrandPicture[];
  tone: "success" | "warning";
  action: string;
  onAction: (path: string) => void;
}

function BrandList({ title, pictures, tone, action, onAction }: BrandListProps) {
  return (
    <Card title={title}>
      <div className="[&>div]:grid [&>div]:grid-cols-[repeat(auto-fill,minmax(150px,1fr))] [&>div]:gap-3 [&>div>nav]:col-span-full">
        <PaginatedItems
          items={pictures}
          label="Fichiers"
          pageSize={60}
          itemKey={(picture) => picture.path}
          renderItem={(picture) => (
            <div className="glass flex flex-col gap-2 rounded-lg p-2">
              <div className="relative aspect-square overflow-hidden rounded-md">
                <Thumbnail path={picture.path} name={picture.fileName} mediaType={picture.mediaType} sizeBytes={picture.sizeBytes} className="h-full w-full object-cover" />
                <span className="absolute top-1 left-1">
                  <Badge tone={tone}>{picture.brandScore}</Badge>
                </span>
              </div>
              <Truncated className="text-xs text-soft" text={picture.fileName} />
              <Button variant="ghost" onClick={() => onAction(picture.path)} aria-label={`${action} ${picture.fileName}`}>
                {action}
              </Button>
            </div>
          )}
        />
      </div>
    </Card>
  );
}
