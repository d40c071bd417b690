import { pickFolder } from "../../services/ui";

/** The folder of pictures to analyse, chosen in the dialog; null when the user cancels. */
export async function chooseAnalysedFolder(): Promise<string | null> {
  const chosen = await pickFolder({ title: "Dossier photo à analyser", directory: true });
  return typeof chosen === "string" ? chosen : null;
}
