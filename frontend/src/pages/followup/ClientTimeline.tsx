import { Badge, Button } from "../../shell/ui";
import { FollowupStepCard } from "./FollowupStepCard";
import {
  FOLLOWUP_STEPS,
  sentCount,
  stepState,
  toggleSent,
  withNote,
  type FollowupClient,
  type Steps,
  type Templates,
} from "./followupModel";

interface ClientTimelineProps {
  selected: FollowupClient;
  steps: Steps;
  templates: Templates;
  onDelete: () => void;
  onTemplate: (key: string, text: string) => void;
  onSteps: (changed: Steps) => void;
  onOpen: (key: string, channel: "whatsapp" | "sms") => void;
  onCopy: (message: string) => Promise<boolean>;
}

/** One client's follow-up: each step's message, when it is due and whether it went. */
export function ClientTimeline({
  selected,
  steps,
  templates,
  onDelete,
  onTemplate,
  onSteps,
  onOpen,
  onCopy,
}: ClientTimelineProps) {
  return (
    <div className="flex min-w-0 flex-col gap-3">
      <div className="flex flex-wrap items-center gap-3">
        <div className="min-w-0">
          <h2 className="truncate text-lg font-semibold text-ink" title={selected.coupleName}>
            {selected.coupleName}
          </h2>
          <p className="text-sm text-muted">
            {selected.eventDate === "" ? "date non renseignée" : selected.eventDate} ·{" "}
            {selected.phone === "" ? "sans téléphone" : selected.phone}
          </p>
        </div>
        <div className="ml-auto flex items-center gap-2">
          <Badge tone="accent">{`${sentCount(steps)}/${FOLLOWUP_STEPS.length} envoyés`}</Badge>
          <Button variant="danger" className="px-3 py-1.5 text-xs" onClick={onDelete}>
            Supprimer
          </Button>
        </div>
      </div>
      {FOLLOWUP_STEPS.map((step, index) => (
        <FollowupStepCard
          key={step.key}
          position={index + 1}
          step={step}
          state={stepState(steps, step.key)}
          client={selected}
          template={templates[step.key] ?? step.template}
          today={new Date()}
          onTemplate={(text) => onTemplate(step.key, text)}
          onToggleSent={() => onSteps(toggleSent(steps, step.key, new Date()))}
          onNote={(note) => onSteps(withNote(steps, step.key, note))}
          onOpen={(channel) => onOpen(step.key, channel)}
          onCopy={onCopy}
        />
      ))}
      <p className="text-xs text-muted">
        Les modèles sont modifiables (bouton « Modèle ») et {"{couple}"} / {"{date}"} sont remplis automatiquement.
      </p>
    </div>
  );
}
