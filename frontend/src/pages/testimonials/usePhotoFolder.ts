import { useCallback } from "react";
import { callCommand } from "../../services/bridge";
import { thumbnailArgs, useFolderChoice } from "../../services/ui";
import { useTask, type StillWanted } from "../../services/useCommand";
import { useTestimonialsField } from "./pageState";
import { thumbnailGroups, type FolderPicture } from "./testimonialsModel";

export type Thumbs = Record<string, string | null>;

/**
 * The folder the photos of a testimonial are chosen from, its pictures and their thumbnails. The
 * folder chosen last wins: the replies of an earlier choice, or of a page that was left, are dropped.
 */
export function usePhotoFolder(onChosen: () => void) {
  const [folder, setFolder] = useTestimonialsField("folder", "");
  const [photos, setPhotos] = useTestimonialsField<FolderPicture[]>("photos", []);
  const [thumbs, setThumbs] = useTestimonialsField<Thumbs>("thumbs", {});
  const { run: listing } = useTask<void>({ latest: true, whileShown: true });

  const loadThumbnails = useCallback(
    async (pictures: FolderPicture[], stillWanted: StillWanted) => {
      let loaded: Thumbs = {};
      for (const group of thumbnailGroups(pictures)) {
        const replies = await Promise.all(
          group.map((picture) =>
            callCommand("get_media_thumbnail", thumbnailArgs(picture.path, picture.mediaType, picture.sizeBytes)).catch(
              () => null,
            ),
          ),
        );
        if (!stillWanted()) return;
        loaded = {
          ...loaded,
          ...Object.fromEntries(group.map((picture, index) => [picture.path, replies[index] ?? null])),
        };
        setThumbs(loaded);
      }
    },
    [setThumbs],
  );

  const list = useCallback(
    (chosen: string) => {
      setThumbs({});
      setFolder(chosen);
      onChosen();
      return listing(async (stillWanted) => {
        const pictures = await callCommand("list_folder_images", { folder: chosen });
        if (!stillWanted()) return;
        setPhotos(pictures);
        await loadThumbnails(pictures, stillWanted);
      });
    },
    [listing, loadThumbnails, onChosen, setFolder, setPhotos, setThumbs],
  );

  const { chooseFolder } = useFolderChoice();
  const choose = useCallback(
    () => chooseFolder("Dossier des photos", (chosen) => void list(chosen)),
    [chooseFolder, list],
  );

  return { folder, photos, thumbs, choose };
}
