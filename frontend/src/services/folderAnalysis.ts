// The analysis a picture tool runs over one folder: the folder, the last result, whether a launch
// runs and how far it got. Everything lives in the page state, so that a launch that ends while its
// page is hidden still leaves its outcome there for the next visit.

import { useCallback, useEffect, useRef } from "react";
import { type CommandResults, type ProgressPayload } from "./bridge";
import { analysePictureFolder, subscribePictureProgress, type PictureAnalysisCommand } from "./pictureCommands";
import type { PageFieldHook } from "./store";
import { useFolderChoice } from "./ui";
import { useTask } from "./useCommand";

/** The fields of its page state an analysis keeps, beside the one of its pictures. */
export type AnalysisField = "folder" | "busy" | "progress";

/**
 * The folder line of a picture tool: `useField` is its page's declared state, `resultField` the
 * field of the analysed pictures. Choosing a folder empties that list; the page's selection is its own.
 */
export function useFolderAnalysis<C extends PictureAnalysisCommand, R extends string>(
  useField: PageFieldHook<AnalysisField | R>,
  command: C,
  resultField: R,
) {
  const [folder, setFolder] = useField("folder", "");
  const [pictures, setPictures] = useField<CommandResults[C]>(resultField, []);
  // Busy and progress live in the page state: the analysis goes on once the page is left.
  const analysis = useTask<CommandResults[C]>({
    busy: useField("busy", false),
    progress: useField<ProgressPayload | null>("progress", null),
    progressEvents: subscribePictureProgress,
  });
  const { busy, progress, run } = analysis;
  // The folder chosen last, read when a launch ends: a reply for an earlier folder must not be shown
  // (and later exported) as the pictures of the new one.
  const chosenFolder = useRef(folder);
  useEffect(() => {
    chosenFolder.current = folder;
  }, [folder]);

  const { chooseFolder: askFolder } = useFolderChoice();

  const analyse = useCallback(() => {
    void run(() => analysePictureFolder(command, folder), {
      onSuccess: (result) => {
        if (chosenFolder.current === folder) setPictures(result);
      },
    });
  }, [command, folder, run, setPictures]);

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
  const line = {
    folder,
    busy,
    progress,
    onChooseFolder: chooseFolder,
    onProjectFolder: takeFolder,
    onAnalyse: analyse,
  };
  return { folder, pictures, line };
}
