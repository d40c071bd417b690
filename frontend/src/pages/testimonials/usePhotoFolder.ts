import { useCallback, useEffect, useRef } from "react";
import { callCommand } from "../../services/bridge";
import { errorText, thumbnailArgs, useFolderChoice, useToast } from "../../services/ui";
import { useTestimonialsField } from "./pageState";
import { thumbnailGroups, type FolderPicture } from "./testimonialsModel";

export type Thumbs = Record<string, string | null>;

/**
 * The folder the photos of a testimonial are chosen from, its pictures and their thumbnails. Each
 * choice carries a number: the replies of an earlier choice, or of a page that was left, are dropped.
 */
export function usePhotoFolder(onChosen: () => void) {
  const [folder, setFolder] = useTestimonialsField("folder", "");
  const [photos, setPhotos] = useTestimonialsField<FolderPicture[]>("photos", []);
  const [thumbs, setThumbs] = useTestimonialsField<Thumbs>("thumbs", {});
  const { error: showError } = useToast();
  const latestChoice = useRef(0);

  useEffect(
    () => () => {
      latestChoice.current += 1;
    },
    [],
  );

  const loadThumbnails = useCallback(
    async (pictures: FolderPicture[], isCurrent: () => boolean) => {
      let loaded: Thumbs = {};
      for (const group of thumbnailGroups(pictures)) {
        const replies = await Promise.all(
          group.map((picture) =>
            callCommand("get_media_thumbnail", thumbnailArgs(picture.path, picture.mediaType, picture.sizeBytes)).catch(() => null),
          ),
        );
        if (!isCurrent()) return;
        loaded = { ...loaded, ...Object.fromEntries(group.map((picture, index) => [picture.path, replies[index] ?? null])) };
        setThumbs(loaded);
      }
    },
    [setThumbs],
  );

  const list = useCallback(
    async (chosen: string) => {
      const choice = ++latestChoice.current;
      const isCurrent = () => choice === latestChoice.current;
      setThumbs({});
      setFolder(chosen);
      onChosen();
      try {
        const pictures = (await callCommand("list_folder_images", { folder: chosen })) as FolderPicture[];
        if (!isCurrent()) return;
        setPhotos(pictures);
        await loadThumbnails(pictures, isCurrent);
      } catch (failure) {
        if (isCurrent()) showError("Erreur", errorText(failure));
      }
    },
    [loadThumbnails, onChosen, setFolder, setPhotos, setThumbs, showError],
  );

  const { chooseFolder } = useFolderChoice();
  const choose = useCallback(() => chooseFolder("Dossier des photos", (chosen) => void list(chosen)), [chooseFolder, list]);

  return { folder, photos, thumbs, choose };
}
