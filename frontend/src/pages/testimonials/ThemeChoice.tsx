import { Button } from "../../shell/ui";
import { THEMES } from "./testimonialsModel";

/** The themes a review speaks of, each a pressed or released button. */
export function ThemeChoice({ tags, onToggle }: { tags: readonly string[]; onToggle: (theme: string) => void }) {
  return (
    <div className="flex flex-col gap-1.5">
      <p className="text-xs font-medium text-soft">Thèmes</p>
      <div className="flex flex-wrap gap-2">
        {THEMES.map((theme) => (
          <Button
            key={theme}
            variant={tags.includes(theme) ? "primary" : "secondary"}
            className="px-3 py-1 text-xs"
            aria-pressed={tags.includes(theme)}
            onClick={() => onToggle(theme)}
          >
            {theme}
          </Button>
        ))}
      </div>
    </div>
  );
}
