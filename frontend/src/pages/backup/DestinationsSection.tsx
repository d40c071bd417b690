import type { ReactNode } from "react";
import { PathField } from "../../components/PathField";
import { Badge, Button, Card, type BadgeTone } from "../../shell/ui";
import { warnsSingleDestination } from "./backupModel";

interface DestinationFieldProps {
  label: string;
  badge: string;
  badgeTone: BadgeTone;
  value: string;
  onChoose: () => void;
  extra?: ReactNode;
}

function DestinationField({ label, badge, badgeTone, value, onChoose, extra }: DestinationFieldProps) {
  return (
    <div className="flex flex-col gap-1.5">
      <p className="flex items-center gap-2 text-sm text-soft">
        {label} <Badge tone={badgeTone}>{badge}</Badge>
      </p>
      <div className="flex flex-wrap items-center gap-2">
        <PathField label={label} value={value} placeholder="aucune" />
        <Button variant="secondary" onClick={onChoose}>
          Choisir…
        </Button>
        {extra}
      </div>
    </div>
  );
}

interface DestinationsSectionProps {
  main: string;
  safety: string;
  onChooseMain: () => void;
  onChooseSafety: () => void;
  projectFolderButton: ReactNode;
}

/** Where the copies go: a main destination and, for real safety, a second disk. */
export function DestinationsSection({
  main,
  safety,
  onChooseMain,
  onChooseSafety,
  projectFolderButton,
}: DestinationsSectionProps) {
  return (
    <Card title="2. Destinations (≠ carte source)">
      <div className="flex flex-col gap-4">
        <DestinationField
          label="Destination principale"
          badge="requise"
          badgeTone="accent"
          value={main}
          onChoose={onChooseMain}
          extra={projectFolderButton}
        />
        <DestinationField
          label="Destination sécurité"
          badge="recommandée"
          badgeTone="premium"
          value={safety}
          onChoose={onChooseSafety}
        />
        {warnsSingleDestination(main, safety) && (
          <p role="alert" className="rounded-md border tone-warn px-3 py-2 text-sm">
            Une seule destination configurée : en cas de défaillance de ce disque, aucune copie de secours n'existera.
            Ajoutez une seconde destination pour une vraie sécurité.
          </p>
        )}
      </div>
    </Card>
  );
}
