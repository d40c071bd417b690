// The analysis a picture tool runs over one folder: the folder, the last result, whether a launch
// runs and how far it got. Everything lives in the page state, so that a launch that ends while its
// page is hidden still leaves its outcome there for the next visit.

import { useCallback, useEffect, useRef } from "react";
import { type ProgressPayload } from "./bridge";
import { analysePictureFolder, subscribePictureProgress, type PictureAnalysisCommand } from "./pictureCommands";
import { usePageState } from "./store";
import { errorText, useFolderChoice, useShownProgress, useToast } from "./ui";

/** The progress shown from a launch until the core's first event. */
export const ANALYSIS_STARTED: ProgressPayload = { done: 0, total: 0, currentName: "" };

/** Where one analysis writes. */
export interface AnalysisWrites<T> {
  setBusy: (busy: boolean) => void;
  setProgress: (progress: ProgressPayload | null) => void;
  setResult: (result: T) => void;
  /** Told the wording of a failure. */
  reportFailure: (message: string) => void;
  /** False once the user has chosen another folder: the reply no longer describes the page's folder. */
  stillWanted?: () => boolean;
}

/**
 * One analysis: busy with an empty progress first, then the core's reply replaces the result,
 * unless another folder was chosen meanwhile. A failure is reported and leaves the previous result.
 * Busy and progress are cleared either way.
 */
export async function runAnalysis<T>(launch: () => Promise<T>, writes: AnalysisWrites<T>): Promise<void> {
  writes.setBusy(true);
  writes.setProgress(ANALYSIS_STARTED);
  try {
    const result = await launch();
    if (writes.stillWanted?.() ?? true) writes.setResult(result);
  } catch (failure) {
    writes.reportFailure(errorText(failure));
  } finally {
    writes.setBusy(false);
    writes.setProgress(null);
  }
}


/**
 * The folder line of a picture tool: `page` names its page-state group, `resultField` the field of
 * the analysed pictures. Choosing a folder empties that list; the page's selection is its own.
 */
export function useFolderAnalysis<T>(page: string, command: PictureAnalysisCommand, resultField: string) {
  const { error: showError } = useToast();
  const [folder, setFolder] = usePageState(`${page}.folder`, "");
  const [pictures, setPictures] = usePageState<T[]>(`${page}.${resultField}`, []);
  const [busy, setBusy] = usePageState(`${page}.busy`, false);
  const [progress, setProgress] = usePageState<ProgressPayload | null>(`${page}.progress`, null);
  // The folder chosen last, read when a launch ends: a reply for an earlier folder must not be shown
  // (and later exported) as the pictures of the new one.
  const chosenFolder = useRef(folder);
  useEffect(() => {
    chosenFolder.current = folder;
  }, [folder]);

  useShownProgress(subscribePictureProgress, setProgress);
  const { chooseFolder: askFolder } = useFolderChoice();

  // The setters write to the store even once the page is left.
  const analyse = useCallback(() => {
    void runAnalysis(() => analysePictureFolder<T>(command, folder), {
      setBusy,
      setProgress,
      setResult: setPictures,
      reportFailure: (message) => showError("Erreur", message),
      stillWanted: () => chosenFolder.current === folder,
    });
  }, [command, folder, setBusy, setProgress, setPictures, showError]);

  const takeFolder = useCallback(
    (chosen: string) => {
      chosenFolder.current = chosen;
      setFolder(chosen);
      setPictures([]);
    },
    [setFolder, setPictures],
  );

  const chooseFolder = useCallback(() => askFolder("Dossier photo à analyser", takeFolder), [askFolder, takeFolder]);

  // What the page's folder line shows and does, but for its button's label.
  const line = { folder, busy, progress, onChooseFolder: chooseFolder, onProjectFolder: takeFolder, onAnalyse: analyse };
  return { folder, pictures, line };
}
