import { useEffect } from "react";
import { useFolderChoice } from "../../services/ui";
import { useCommand } from "../../services/useCommand";
import { PageLayout } from "../../components/PageLayout";
import { deliveryInputsKey, photoRequirements, type DeliveryReport } from "./deliveryModel";
import { keptPreset, type PresetOption } from "../../services/presets";
import { DeliveryForm } from "./DeliveryForm";
import { DeliveryReportView } from "./DeliveryReportView";
import { useDeliveryField } from "./pageState";

interface StoredReport {
  report: DeliveryReport;
  inputs: string;
}

/** Checks a client delivery folder against a delivery formula before it is sent. Only reads. */
export function DeliveryCheckerPage() {
  const { chooseFolder: askFolder } = useFolderChoice();
  const [longEdge, setLongEdge] = useDeliveryField("longEdge", "");
  const [shortEdge, setShortEdge] = useDeliveryField("shortEdge", "");
  const [presets, setPresets] = useDeliveryField<PresetOption[]>("presets", []);
  const [preset, setPreset] = useDeliveryField("preset", "wedding_full");
  const [folder, setFolder] = useDeliveryField("folder", "");
  const [stored, setStored] = useDeliveryField<StoredReport | null>("report", null);
  const presetList = useCommand("list_delivery_presets", { failureTitle: "Formules indisponibles" });
  const delivery = useCommand("check_delivery", { busy: useDeliveryField("busy", false) });

  const { run: listPresets } = presetList;
  useEffect(() => {
    void listPresets(
      {},
      {
        onSuccess: (list) => {
          setPresets(list);
          setPreset((chosen) => keptPreset(list, chosen));
        },
      },
    );
  }, [listPresets, setPresets, setPreset]);

  const inputs = deliveryInputsKey(folder, preset, longEdge, shortEdge);
  const report = stored !== null && stored.inputs === inputs ? stored.report : null;

  // A report is for the inputs it was made with: changing any of them drops it, and typing an old
  // value back does not bring it back.
  const droppingReport = (set: (value: string) => void) => (value: string) => {
    set(value);
    setStored(null);
  };
  const takeFolder = droppingReport(setFolder);
  const choosePreset = droppingReport(setPreset);
  const typeLongEdge = droppingReport(setLongEdge);
  const typeShortEdge = droppingReport(setShortEdge);
  const check = () => {
    const requirements = photoRequirements(longEdge, shortEdge);
    if (requirements === "invalid") return;
    void delivery.run(
      { folder, preset, photoRequirements: requirements },
      {
        onStart: () => setStored(null),
        onSuccess: (result) => setStored({ report: result, inputs }),
      },
    );
  };

  return (
    <PageLayout
      width="5xl"
      eyebrow="Livraison"
      title="Vérificateur de Livraison Client"
      subtitle="Vérifie qu'un dossier client contient tous les livrables attendus avant de l'envoyer. Lecture seule."
    >
      <DeliveryForm
        presets={presets}
        preset={preset}
        onPreset={choosePreset}
        longEdge={longEdge}
        onLongEdge={typeLongEdge}
        shortEdge={shortEdge}
        onShortEdge={typeShortEdge}
        folder={folder}
        onChooseFolder={() => askFolder("Dossier client à vérifier", takeFolder)}
        onProjectFolder={takeFolder}
        busy={delivery.busy}
        onCheck={check}
      />
      {report !== null && <DeliveryReportView report={report} />}
    </PageLayout>
  );
}
