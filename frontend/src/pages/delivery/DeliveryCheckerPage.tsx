import { useEffect, useId } from "react";
import { callCommand } from "../../services/bridge";
import { usePageState } from "../../services/store";
import { errorText, useFolderChoice, useToast } from "../../services/ui";
import { Badge, Button, Card, PageHeader } from "../../shell/ui";
import {
  canCheck,
  CONFORMITY,
  deliveryInputsKey,
  ITEM_STATUS,
  photoRequirements,
  type DeliveryItem,
  type DeliveryReport,
} from "./deliveryModel";
import { keptPreset, type PresetOption } from "../../services/presets";
import { FolderChoiceRow } from "../../components/FolderChoiceRow";
import { TextWithPaths } from "../../components/FolderPath";

const FIELD =
  "rounded-md border border-line-2 surface-faint px-2 py-1.5 text-sm text-ink outline-none focus-visible:ring-2 focus-visible:ring-accent";
const COLOUR = { safe: "text-safe", warn: "text-warn", danger: "text-danger" } as const;
const BANNER = { safe: "border-l-safe", warn: "border-l-warn", danger: "border-l-danger" } as const;

interface StoredReport {
  report: DeliveryReport;
  inputs: string;
}

/** Checks a client delivery folder against a delivery formula before it is sent. Only reads. */
export function DeliveryCheckerPage() {
  const { error: showError } = useToast();
  const { chooseFolder: askFolder } = useFolderChoice();
  const [longEdge, setLongEdge] = usePageState("ClientDeliveryCheckerPage.longEdge", "");
  const [shortEdge, setShortEdge] = usePageState("ClientDeliveryCheckerPage.shortEdge", "");
  const [presets, setPresets] = usePageState<PresetOption[]>("ClientDeliveryCheckerPage.presets", []);
  const [preset, setPreset] = usePageState("ClientDeliveryCheckerPage.preset", "wedding_full");
  const [folder, setFolder] = usePageState("ClientDeliveryCheckerPage.folder", "");
  const [stored, setStored] = usePageState<StoredReport | null>("ClientDeliveryCheckerPage.report", null);
  const [busy, setBusy] = usePageState("ClientDeliveryCheckerPage.busy", false);
  const presetId = useId();
  const longId = useId();
  const shortId = useId();

  useEffect(() => {
    (callCommand("list_delivery_presets") as Promise<PresetOption[]>).then(
      (list) => {
        setPresets(list);
        setPreset((chosen) => keptPreset(list, chosen));
      },
      (failure: unknown) => showError("Formules indisponibles", errorText(failure)),
    );
  }, [setPresets, setPreset, showError]);

  const inputs = deliveryInputsKey(folder, preset, longEdge, shortEdge);
  const report = stored !== null && stored.inputs === inputs ? stored.report : null;

  const takeFolder = (chosen: string) => {
    setFolder(chosen);
    setStored(null);
  };
  const chooseFolder = () => askFolder("Dossier client à vérifier", takeFolder);
  const check = async () => {
    const requirements = photoRequirements(longEdge, shortEdge);
    if (requirements === "invalid") return;
    setBusy(true);
    setStored(null);
    try {
      const result = (await callCommand("check_delivery", { folder, preset, photoRequirements: requirements })) as DeliveryReport;
      setStored({ report: result, inputs });
    } catch (failure) {
      showError("Erreur", errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="flex w-full max-w-5xl flex-col gap-5">
      <PageHeader
        eyebrow="Livraison"
        title="Vérificateur de Livraison Client"
        subtitle="Vérifie qu'un dossier client contient tous les livrables attendus avant de l'envoyer. Lecture seule."
      />
      <Card>
        <div className="flex flex-col gap-4 text-sm">
          <div className="flex flex-wrap items-center gap-2 text-soft">
            <label htmlFor={presetId}>Formule de livraison</label>
            <select
              id={presetId}
              value={preset}
              onChange={(event) => {
                setPreset(event.target.value);
                setStored(null);
              }}
              className={FIELD}
            >
              {presets.map((option) => (
                <option key={option.key} value={option.key}>
                  {option.label}
                </option>
              ))}
            </select>
          </div>
          <fieldset className="flex flex-col gap-2">
            <legend className="mb-2 text-soft">Dimensions HD minimales prévues au contrat (facultatif)</legend>
            <div className="flex flex-wrap items-center gap-4 text-soft">
              <label htmlFor={longId}>Grand côté (px)</label>
              <input id={longId} type="number" min={1} step={1} value={longEdge} onChange={(event) => setLongEdge(event.target.value)} className={`${FIELD} w-28`} />
              <label htmlFor={shortId}>Petit côté (px)</label>
              <input id={shortId} type="number" min={1} step={1} value={shortEdge} onChange={(event) => setShortEdge(event.target.value)} className={`${FIELD} w-28`} />
            </div>
          </fieldset>
          <p className="text-xs text-muted">
            Sans ces dimensions, la présence de photos est contrôlée mais la qualité HD reste non qualifiée. Les vidéos nécessitent un contrôle distinct.
          </p>
          <FolderChoiceRow
            folder={folder}
            chooseLabel="Choisir le dossier client…"
            onChooseFolder={chooseFolder}
            projectRole="gallery"
            projectLabel="Galerie du projet"
            onProjectFolder={takeFolder}
          >
            <Button icon="sparkles" disabled={!canCheck(folder, busy, longEdge, shortEdge)} onClick={() => void check()}>
              {busy ? "Vérification…" : "Vérifier la livraison"}
            </Button>
          </FolderChoiceRow>
        </div>
      </Card>
      {report !== null && <DeliveryReportView report={report} />}
    </div>
  );
}

function DeliveryReportView({ report }: { report: DeliveryReport }) {
  const conformity = CONFORMITY[report.conformity];
  return (
    <>
      <div className={`glass flex items-center justify-between gap-3 rounded-lg border-l-4 px-4 py-3 ${BANNER[conformity.colour]}`}>
        <p className={`font-medium ${COLOUR[conformity.colour]}`}>Livraison {conformity.label.toLowerCase()}</p>
        <Badge tone={conformity.badge}>{conformity.label}</Badge>
      </div>
      <Card title="Checklist des livrables">
        <ul className="flex flex-col divide-y divide-line">
          {report.items.map((item) => (
            <DeliveryItemLine key={item.key} item={item} />
          ))}
        </ul>
      </Card>
      {report.missingRequired.length > 0 && (
        <Card title="Actions recommandées avant envoi">
          <ul className="flex flex-col gap-1 text-sm">
            {report.missingRequired.map((label) => (
              <li key={label}>
                <span className="text-danger">✕</span> Ajouter : {label}
              </li>
            ))}
          </ul>
        </Card>
      )}
      <p className="text-xs text-muted">Rapport de conformité enregistré dans l'historique du studio.</p>
    </>
  );
}

function DeliveryItemLine({ item }: { item: DeliveryItem }) {
  const status = ITEM_STATUS[item.status];
  return (
    <li className="flex items-start gap-3 py-2 text-sm">
      <span aria-hidden="true" className={`w-4 shrink-0 font-bold ${COLOUR[status.colour]}`}>
        {status.mark}
      </span>
      <div className="min-w-0 flex-1">
        <p className="text-ink">{item.label}</p>
        {item.qualificationMessage !== "" && (
          <p className="text-xs break-words text-muted">
            <TextWithPaths text={item.qualificationMessage} />
          </p>
        )}
      </div>
      <span className="shrink-0 text-xs text-muted">{item.required ? "requis" : "optionnel"}</span>
      <span className="shrink-0 text-xs text-soft">{item.foundCount} fichier(s)</span>
      <Badge tone={status.badge}>{status.label}</Badge>
    </li>
  );
}
