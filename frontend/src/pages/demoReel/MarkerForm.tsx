import { useEffect, useId, useState, type ReactNode } from "react";
import { Button, Card } from "../../shell/ui";
import {
  canMark,
  fileName,
  MAX_SCORE,
  MIN_SCORE,
  PASSAGE_KINDS,
  typedScore,
  videoChoices,
  type Marker,
} from "./demoReelModel";

const FIELD =
  "w-full rounded-md border border-line-2 surface-faint px-3 py-2 text-sm text-ink outline-none placeholder:text-muted focus-visible:ring-2 focus-visible:ring-accent";

function Field({
  id,
  label,
  children,
  wide = false,
}: {
  id: string;
  label: string;
  children: ReactNode;
  wide?: boolean;
}) {
  return (
    <div className={wide ? "sm:col-span-2" : undefined}>
      <label htmlFor={id} className="mb-1.5 block text-xs text-soft">
        {label}
      </label>
      {children}
    </div>
  );
}

interface MarkerFormProps {
  videos: readonly string[];
  draft: Marker;
  onDraft: (draft: Marker) => void;
  onMark: () => void;
}

/**
 * The passage being typed. The score field may hold any text while it is typed; the draft keeps
 * the whole score from 1 to 5 it stands for, which the field shows again once left.
 */
export function MarkerForm({ videos, draft, onDraft, onMark }: MarkerFormProps) {
  const id = useId();
  const [scoreText, setScoreText] = useState(String(draft.score));
  useEffect(() => setScoreText(String(draft.score)), [draft.score]);
  const change = (field: keyof Marker) => (value: string) => onDraft({ ...draft, [field]: value });

  return (
    <Card title="Ajouter un passage">
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
        <Field id={`${id}-video`} label="Vidéo" wide>
          <select
            id={`${id}-video`}
            value={draft.file}
            onChange={(event) => change("file")(event.target.value)}
            className={FIELD}
          >
            {videoChoices(videos, draft.file).map((video) => (
              <option key={video} value={video}>
                {fileName(video)}
              </option>
            ))}
          </select>
        </Field>
        <Field id={`${id}-start`} label="Début (mm:ss)">
          <input
            id={`${id}-start`}
            value={draft.start}
            placeholder="01:23"
            onChange={(event) => change("start")(event.target.value)}
            className={FIELD}
          />
        </Field>
        <Field id={`${id}-end`} label="Fin (mm:ss)">
          <input
            id={`${id}-end`}
            value={draft.end}
            placeholder="01:31"
            onChange={(event) => change("end")(event.target.value)}
            className={FIELD}
          />
        </Field>
        <Field id={`${id}-kind`} label="Type">
          <select
            id={`${id}-kind`}
            value={draft.kind}
            onChange={(event) => change("kind")(event.target.value)}
            className={FIELD}
          >
            {PASSAGE_KINDS.map((kind) => (
              <option key={kind} value={kind}>
                {kind}
              </option>
            ))}
          </select>
        </Field>
        <Field id={`${id}-score`} label="Score (1-5)">
          <input
            id={`${id}-score`}
            type="number"
            min={MIN_SCORE}
            max={MAX_SCORE}
            step={1}
            value={scoreText}
            onChange={(event) => {
              setScoreText(event.target.value);
              const score = typedScore(event.target.value);
              if (score !== null) onDraft({ ...draft, score });
            }}
            onBlur={() => setScoreText(String(draft.score))}
            className={FIELD}
          />
        </Field>
        <Field id={`${id}-note`} label="Note de montage" wide>
          <input
            id={`${id}-note`}
            value={draft.note}
            placeholder="Ralenti, coupe sur applaudissement…"
            onChange={(event) => change("note")(event.target.value)}
            className={FIELD}
          />
        </Field>
      </div>
      <div className="mt-4">
        <Button icon="check" onClick={onMark} disabled={!canMark(draft)}>
          Marquer ce passage
        </Button>
      </div>
    </Card>
  );
}
