import type { ReactNode } from "react";
import { PaginatedItems } from "../services/ReportView";

interface PictureGridProps<T extends { path: string }> {
  pictures: readonly T[];
  renderPicture: (picture: T) => ReactNode;
}

// The shared paginated list lays its items one under the other; here its item box becomes a grid
// of cards while its navigation bars keep the whole width.
const GRID_LAYOUT =
  "[&>div]:grid [&>div]:grid-cols-[repeat(auto-fill,minmax(190px,1fr))] [&>div]:gap-3 [&>div>nav]:col-span-full";

/**
 * The pictures as cards, 60 a page, with the page bar above and below the grid (a page of cards is
 * taller than the window); a card keeps its preview when the list is sorted again.
 */
export function PictureGrid<T extends { path: string }>({ pictures, renderPicture }: PictureGridProps<T>) {
  return (
    <div className={GRID_LAYOUT}>
      <PaginatedItems
        items={pictures}
        label="Fichiers"
        pageSize={60}
        navigationBelow
        itemKey={(picture) => picture.path}
        renderItem={(picture) => renderPicture(picture)}
      />
    </div>
  );
}
