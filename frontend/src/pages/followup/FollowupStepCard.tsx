import { useEffect, useRef, useState } from "react";
import { FIELD_CLASS, FieldBox } from "../../components/FormFields";
import { Badge, Button } from "../../shell/ui";
import { dueLabel, fillTemplate, type FollowupClient, type FollowupStep, type StepState } from "./followupModel";

interface FollowupStepCardProps {
  position: number;
  step: FollowupStep;
  state: StepState;
  client: FollowupClient;
  template: string;
  today: Date;
  onTemplate: (text: string) => void;
  onToggleSent: () => void;
  onNote: (note: string) => void;
  onOpen: (channel: "whatsapp" | "sms") => void;
  /** Writes the message to the clipboard; resolves false when the clipboard refuses. */
  onCopy: (message: string) => Promise<boolean>;
}

const COPIED_MS = 1500;
const SMALL = "px-2.5 py-1 text-xs";

/** One message of the timeline: its due date, its template or filled text, its note and its actions. */
export function FollowupStepCard({
  position,
  step,
  state,
  client,
  template,
  today,
  ...actions
}: FollowupStepCardProps) {
  const [editing, setEditing] = useState(false);
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const message = fillTemplate(template, client);
  const due = state.sent ? null : dueLabel(step, client.eventDate, today);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const copy = async () => {
    if (!(await actions.onCopy(message))) return;
    setCopied(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };

  return (
    <section
      aria-label={step.label}
      className={`glass flex flex-col gap-3 rounded-lg p-4 ${state.sent ? "border-safe/60" : ""}`}
    >
      <div className="flex flex-wrap items-center gap-2">
        <span className="grid size-6 place-items-center rounded-full surface-faint text-xs text-soft tabular-nums">
          {position}
        </span>
        <h3 className="text-sm font-semibold text-ink">{step.label}</h3>
        {state.sent ? <Badge tone="success">Envoyé</Badge> : due !== null && <Badge tone={due.tone}>{due.text}</Badge>}
        <div className="ml-auto flex flex-wrap items-center gap-1.5">
          <Button variant="ghost" className={SMALL} onClick={() => setEditing((open) => !open)}>
            {editing ? "Fermer" : "Modèle"}
          </Button>
          <Button
            variant="secondary"
            className={SMALL}
            title="Ouvrir WhatsApp avec le message pré-rempli"
            onClick={() => actions.onOpen("whatsapp")}
          >
            WhatsApp
          </Button>
          <Button
            variant="secondary"
            className={SMALL}
            title="Ouvrir l'app SMS avec le message pré-rempli"
            onClick={() => actions.onOpen("sms")}
          >
            SMS
          </Button>
          <Button variant="secondary" className={SMALL} onClick={() => void copy()}>
            {copied ? "Copié ✓" : "Copier"}
          </Button>
          <label className="flex cursor-pointer items-center gap-1.5 pl-1 text-xs text-soft">
            <input
              type="checkbox"
              checked={state.sent}
              onChange={actions.onToggleSent}
              className="accent-(--color-accent)"
            />
            envoyé
          </label>
        </div>
      </div>
      {editing ? (
        <FieldBox>
          <textarea
            aria-label={`Modèle de message ${step.label}`}
            rows={3}
            value={template}
            onChange={(event) => actions.onTemplate(event.target.value)}
            className={`${FIELD_CLASS} resize-none`}
          />
        </FieldBox>
      ) : (
        <p className="text-sm whitespace-pre-wrap text-soft select-text">{message}</p>
      )}
      <FieldBox>
        <input
          aria-label={`Note de personnalisation ${step.label}`}
          placeholder="Note de personnalisation…"
          value={state.note}
          onChange={(event) => actions.onNote(event.target.value)}
          className={FIELD_CLASS}
        />
      </FieldBox>
    </section>
  );
}
