import { PaginatedItems } from "../../services/ReportView";
import { Badge, Button, Card } from "../../shell/ui";
import { incompleteText, type BeforeAfterMatch, type BeforeAfterPair } from "./beforeAfterModel";

/** How many pairs were made, and the originals or retouches left without their other half. */
export function MatchSummary({ match }: { match: BeforeAfterMatch }) {
  const incomplete = match.pairs.filter((candidate) => candidate.status !== "matched");
  return (
    <>
      <div className="flex flex-wrap items-center gap-3">
        <Badge tone="success">{match.matched} paire(s)</Badge>
        {match.unmatched > 0 && <Badge tone="warning">{match.unmatched} orpheline(s)</Badge>}
      </div>
      {incomplete.length > 0 && (
        <Card title="Paires incomplètes (signalées)">
          <PaginatedItems
            items={incomplete}
            label="Paires incomplètes"
            itemKey={(candidate) => candidate.stem}
            renderItem={(candidate) => (
              <p className="text-sm">
                <span className="font-mono">{candidate.stem}</span> —{" "}
                <span className="text-soft">{incompleteText(candidate)}</span>
              </p>
            )}
          />
        </Card>
      )}
    </>
  );
}

interface PairPickerProps {
  pairs: BeforeAfterPair[];
  shownStem: string | undefined;
  disabled: boolean;
  onPick: (pair: BeforeAfterPair) => void;
}

/** One button per matched pair; the one on screen is pressed. */
export function PairPicker({ pairs, shownStem, disabled, onPick }: PairPickerProps) {
  return (
    <div className="[&>div]:flex-row [&>div]:flex-wrap [&>div>nav]:w-full">
      <PaginatedItems
        items={pairs}
        label="Paires"
        itemKey={(candidate) => candidate.stem}
        renderItem={(candidate) => (
          <Button
            variant={candidate.stem === shownStem ? "primary" : "secondary"}
            aria-pressed={candidate.stem === shownStem}
            disabled={disabled}
            onClick={() => onPick(candidate)}
          >
            {candidate.stem}
          </Button>
        )}
      />
    </div>
  );
}
