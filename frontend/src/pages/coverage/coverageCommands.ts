// The coverage checker's calls to the core: the listing and the analysis of a folder, both managed
// long commands, and the thumbnails of its first pictures.

import { callCommand } from "../../services/bridge";
import { thumbnailArgs } from "../../services/ui";
import { THUMBNAIL_GROUP, thumbnailGroupStarts, type CoverageReport, type FolderImage } from "./coverageModel";

export function listFolderImages(folder: string): Promise<FolderImage[]> {
  return callCommand("list_folder_images", { folder });
}

export function analyzeCoverage(folder: string): Promise<CoverageReport> {
  return callCommand("analyze_coverage", { folder });
}

export type ThumbnailMap = Record<string, string | null>;

/**
 * The thumbnails of the first groups of 8 pictures (at most 64): the requests of a group run together,
 * the next group waits for all of them, and `publish` hears what has been gathered after each group.
 * A failed request gives null.
 */
export async function loadCoverageThumbnails(images: readonly FolderImage[], publish: (thumbs: ThumbnailMap) => void) {
  const gathered: ThumbnailMap = {};
  for (const start of thumbnailGroupStarts(images.length)) {
    const group = images.slice(start, start + THUMBNAIL_GROUP);
    const loaded = await Promise.all(
      group.map((image) =>
        callCommand("get_media_thumbnail", thumbnailArgs(image.path, image.mediaType, image.sizeBytes)).catch(
          () => null,
        ),
      ),
    );
    group.forEach((image, index) => {
      gathered[image.path] = loaded[index] ?? null;
    });
    publish({ ...gathered });
  }
}
