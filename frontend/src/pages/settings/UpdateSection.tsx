import { useEffect, useState } from "react";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { callCommand, listenEvent, type CommandResults, type ProgressEvents } from "../../services/bridge";
import { updateErrorText } from "../../services/ui";
import { Button, Card } from "../../shell/ui";

/** The host of the update endpoint that the program is built with (config/zorvell.json). */
export const UPDATE_HOST = "updates.karndel.example";

type UpdateCheck = CommandResults["check_app_update"];

type UpdateProgress = ProgressEvents["app-update-progress"];

const megabytes = (bytes: number) => (bytes / 1_048_576).toFixed(1);

/** The download line: the size so far, and the total when the server announced one. */
export function progressLine(progress: UpdateProgress | null): string {
  if (progress === null) return "Préparation de la mise à jour…";
  const total = progress.total ? ` / ${megabytes(progress.total)}` : "";
  return `Téléchargement : ${megabytes(progress.downloaded)}${total} Mo`;
}

/** The program's updates: a check on demand, and an install that the core refuses while work runs. */
export function UpdateSection() {
  const [check, setCheck] = useState<UpdateCheck | null>(null);
  const [checking, setChecking] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [error, setError] = useState<{ message: string; detail: string | null } | null>(null);
  const [progress, setProgress] = useState<UpdateProgress | null>(null);

  useEffect(() => {
    let shown = true;
    let stop: (() => void) | null = null;
    const follow = (event: { payload: UpdateProgress }) => {
      if (shown) setProgress(event.payload);
    };
    Promise.resolve(listenEvent("app-update-progress", follow)).then(
      (unlisten) => {
        if (typeof unlisten !== "function") return;
        if (shown) stop = unlisten;
        else unlisten();
      },
      () => undefined,
    );
    return () => {
      shown = false;
      stop?.();
    };
  }, []);

  const search = async () => {
    setChecking(true);
    setError(null);
    setCheck(null);
    try {
      setCheck(await callCommand("check_app_update"));
    } catch (failure) {
      setError(updateErrorText(failure, "check"));
    } finally {
      setChecking(false);
    }
  };

  // A successful install never answers: the program ends and the installer takes over.
  const install = async () => {
    const version = check?.available?.version;
    setConfirming(false);
    if (!version) return;
    setInstalling(true);
    setError(null);
    setProgress(null);
    try {
      await callCommand("install_app_update", { expectedVersion: version });
    } catch (failure) {
      setError(updateErrorText(failure, "install"));
      setInstalling(false);
    }
  };

  const available = check?.available ?? null;
  return (
    <Card title="Mises à jour">
      <div className="flex flex-col items-start gap-3 text-sm">
        <p className="text-muted">
          Les mises à jour viennent de {UPDATE_HOST}. Leur signature est vérifiée avant installation. L’application se
          ferme pendant l’installation, puis se relance ; l’installation est refusée tant qu’une opération est en cours.
        </p>
        {error !== null && (
          <div role="alert" className="w-full rounded-md border tone-danger px-4 py-3 break-words">
            <p>{error.message}</p>
            {error.detail !== null && (
              <details className="mt-2">
                <summary>Détail technique</summary>
                <pre className="mt-1 whitespace-pre-wrap font-mono text-xs">{error.detail}</pre>
              </details>
            )}
          </div>
        )}
        {check !== null && available === null && (
          <p className="text-safe">Version {check.currentVersion} : l’application est à jour.</p>
        )}
        {check !== null && available !== null && (
          <div className="flex w-full flex-col items-start gap-2 rounded-md border border-line-2 px-4 py-3">
            <p>
              Version {available.version} disponible (installée : {check.currentVersion}).
            </p>
            {available.notes && <p className="whitespace-pre-line text-muted">{available.notes}</p>}
            <Button disabled={installing} onClick={() => setConfirming(true)}>
              Installer la version {available.version}…
            </Button>
          </div>
        )}
        {installing && <p>{progressLine(progress)}</p>}
        <Button variant="secondary" disabled={checking || installing} onClick={() => void search()}>
          {checking ? "Recherche…" : "Rechercher une mise à jour"}
        </Button>
      </div>
      {confirming && available !== null && (
        <ConfirmDialog
          title={`Installer la version ${available.version} ?`}
          message="L’application va télécharger la mise à jour, vérifier sa signature, se fermer pour l’installer, puis se relancer. Vos projets et réglages sont conservés."
          confirmLabel="Installer et relancer"
          onConfirm={() => void install()}
          onCancel={() => setConfirming(false)}
        />
      )}
    </Card>
  );
}
