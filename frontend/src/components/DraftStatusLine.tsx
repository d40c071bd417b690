import type { DraftStatus } from "../services/drafts";

/** Where a workspace draft stands: loading, saving, failed (with why) or saved. */
export function DraftStatusLine({ status, error }: { status: DraftStatus; error: string }) {
  const text =
    status === "loading"
      ? "Chargement du brouillon…"
      : status === "saving"
        ? "Enregistrement…"
        : status === "error"
          ? `Échec d'enregistrement : ${error}`
          : "Brouillon enregistré";
  return (
    <p role="status" className={`text-xs ${status === "error" ? "text-danger" : "text-muted"}`}>
      {text}
    </p>
  );
}
