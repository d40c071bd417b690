import type { ReactNode } from "react";
import { PaginatedItems } from "../services/ReportView";

interface PictureGridProps<T> {
  pictures: readonly T[];
  renderPicture: (picture: T) => ReactNode;
}

// The shared paginated list lays its items one under the other; here its item box becomes a grid
// of cards while its navigation bar keeps the whole width.
const GRID_LAYOUT =
  "[&>div]:grid [&>div]:grid-cols-[repeat(auto-fill,minmax(190px,1fr))] [&>div]:gap-3 [&>div>nav]:col-span-full";

/** The pictures as cards, 60 a page. */
export function PictureGrid<T>({ pictures, renderPicture }: PictureGridProps<T>) {
  return (
    <div className={GRID_LAYOUT}>
      <PaginatedItems items={pictures} label="Fichiers" pageSize={60} renderItem={(picture) => renderPicture(picture)} />
    </div>
  );
}
