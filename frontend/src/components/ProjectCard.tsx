import { whenWhereText } from "../services/activeProject";
import { formatCount } from "../shell/format";
import { StatusPill, Truncated } from "../shell/ui";

export interface ProjectCardProps {
  name: string;
  date?: string;
  place?: string | undefined;
  cover?: string;
  status?: string;
  photos?: number;
  videos?: number;
  onClick?: () => void;
}

function countsText(photos: number | undefined, videos: number | undefined): string {
  const parts: string[] = [];
  if (photos !== undefined) parts.push(`${formatCount(photos)} photos`);
  if (videos !== undefined) parts.push(`${formatCount(videos)} vidéos`);
  return parts.join(" · ");
}

/** A project as a tile: cover (or the studio's mark), name, date and place, and its counts. */
export function ProjectCard({ name, date, place, cover, status, photos, videos, onClick }: ProjectCardProps) {
  const counts = countsText(photos, videos);
  return (
    <button
      type="button"
      onClick={onClick}
      className="group glass flex w-full flex-col overflow-hidden rounded-lg text-left transition duration-200 hover:-translate-y-0.5 hover:border-white/15 hover:shadow-xl outline-none focus-visible:ring-2 focus-visible:ring-accent"
    >
      <span className="relative block aspect-video w-full overflow-hidden bg-charbon">
        {cover ? (
          <img src={cover} alt="" className="size-full object-cover transition duration-300 group-hover:scale-103" />
        ) : (
          <span aria-hidden="true" className="grid size-full place-items-center text-2xl text-line-3">
            ✦
          </span>
        )}
        {status && (
          <span className="absolute top-2 right-2">
            <StatusPill status={status} size="sm" />
          </span>
        )}
      </span>
      <span className="flex flex-col gap-0.5 p-3.5">
        <Truncated className="font-serif text-base font-semibold text-ink" text={name} />
        <span className="text-sm text-muted">{whenWhereText(date, place)}</span>
        {counts !== "" && <span className="font-mono text-[11px] text-soft">{counts}</span>}
      </span>
    </button>
  );
}
