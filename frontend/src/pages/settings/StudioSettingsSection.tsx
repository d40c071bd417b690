import { useEffect, useState } from "react";
import { NumberField, TextField } from "../../components/FormFields";
import { callCommand, type CommandResults } from "../../services/bridge";
import { failureText, pickFolder } from "../../services/ui";
import { useCommand } from "../../services/useCommand";
import { Button, Card } from "../../shell/ui";
import type { SettingsPageStatus } from "./settingsStatus";

export type StudioSettings = CommandResults["get_studio_settings"];
type FolderField = "defaultProjectFolder" | "defaultExportFolder";

export const SAVED_NOTICE = "Paramètres enregistrés.";

/** The studio's identity and working folders, as loaded from the core and saved back whole. */
export function StudioSettingsSection({ status }: { status: SettingsPageStatus }) {
  const [settings, setSettings] = useState<StudioSettings | null>(null);
  const { setError, setNotice, run } = status;
  const { run: load } = useCommand("get_studio_settings", {
    ...status.commandOptions,
    result: [settings, setSettings],
  });

  useEffect(() => {
    void load({});
  }, [load]);

  const edit = <K extends keyof StudioSettings>(field: K, value: StudioSettings[K]) => {
    setSettings((current) => (current === null ? current : { ...current, [field]: value }));
    setNotice("");
  };

  const chooseFolder = (field: FolderField) => {
    void pickFolder({ title: "Dossier par défaut", directory: true }).then(
      (chosen) => typeof chosen === "string" && edit(field, chosen),
      (failure: unknown) => setError(failureText(failure)),
    );
  };

  // Every refusal comes from the core and is shown as it comes; the typed values stay.
  const save = () => {
    if (settings === null) return;
    void run(async () => {
      setSettings(await callCommand("save_studio_settings", { settings }));
      return SAVED_NOTICE;
    });
  };

  return (
    <Card title="Identité et préférences">
      {settings !== null && (
        <div className="flex flex-col gap-4">
          <p className="text-sm text-muted">
            Le nom du studio et l’e-mail figurent dans les rapports de galerie Markdown. Le dossier d’export est proposé
            dans les sélecteurs de sortie ; le choix reste à confirmer.
          </p>
          <TextField
            label="Nom du studio"
            value={settings.studioName}
            maxLength={200}
            onChange={(value) => edit("studioName", value)}
          />
          <TextField
            label="E-mail de contact"
            type="email"
            value={settings.contactEmail}
            onChange={(value) => edit("contactEmail", value)}
          />
          <TextField
            label="Préfixe initial (carrousel et optimisation web)"
            value={settings.exportPrefix}
            onChange={(value) => edit("exportPrefix", value)}
          />
          <NumberField
            label="Limite du cache de miniatures (Mo)"
            min={64}
            max={8192}
            value={settings.thumbnailCacheMb}
            onChange={(value) => edit("thumbnailCacheMb", value)}
          />
          <FolderSetting
            label="Dossier parent des projets"
            value={settings.defaultProjectFolder}
            onChange={(value) => edit("defaultProjectFolder", value)}
            onChoose={() => chooseFolder("defaultProjectFolder")}
          />
          <FolderSetting
            label="Dossier d’export"
            value={settings.defaultExportFolder}
            onChange={(value) => edit("defaultExportFolder", value)}
            onChoose={() => chooseFolder("defaultExportFolder")}
          />
          <Button className="self-start" onClick={save}>
            Enregistrer les paramètres
          </Button>
        </div>
      )}
    </Card>
  );
}

interface FolderSettingProps {
  label: string;
  value: string;
  onChange: (value: string) => void;
  onChoose: () => void;
}

function FolderSetting({ label, value, onChange, onChoose }: FolderSettingProps) {
  return (
    <div className="flex flex-col items-start gap-1">
      <TextField label={label} value={value} onChange={onChange} className="w-full" />
      <Button variant="ghost" className="px-2 py-1 text-xs" onClick={onChoose}>
        Choisir le dossier…
      </Button>
    </div>
  );
}
