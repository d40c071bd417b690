import { Badge, Button } from "../../shell/ui";
import type { Testimonial } from "./testimonialsModel";

/** One saved testimonial: its author, text, themes and photo count, with its export and its removal. */
export function TestimonialCard({
  testimonial,
  onExport,
  onDelete,
}: {
  testimonial: Testimonial;
  onExport: () => void;
  onDelete: () => void;
}) {
  return (
    <article className="glass flex flex-col gap-3 rounded-lg p-5">
      {testimonial.author !== "" && <p className="text-sm font-semibold text-ink">{testimonial.author}</p>}
      <p className="text-sm whitespace-pre-wrap text-soft">{`« ${testimonial.text} »`}</p>
      <div className="flex flex-wrap items-center gap-2">
        {testimonial.tags.map((tag) => (
          <Badge key={tag} tone="accent">
            {tag}
          </Badge>
        ))}
        {testimonial.photos.length > 0 && <Badge>{`${testimonial.photos.length} photo(s)`}</Badge>}
        <div className="ml-auto flex gap-2">
          <Button variant="secondary" className="px-3 py-1.5 text-xs" onClick={onExport}>
            Exporter…
          </Button>
          <Button
            variant="danger"
            className="px-3 py-1.5 text-xs"
            aria-label="Supprimer ce témoignage"
            onClick={onDelete}
          >
            Suppr.
          </Button>
        </div>
      </div>
    </article>
  );
}
