// The display components every page builds with; their look is the style sheet's.
export { Badge, type BadgeTone } from "./Badge";
export { Button, type ButtonProps, type ButtonVariant } from "./Button";
export { Card } from "./Card";
export { EmptyState } from "./EmptyState";
export { PageHeader } from "./PageHeader";
export { StatTile, type StatTone } from "./StatTile";
export { StatusPill, type PillTone } from "./StatusPill";
export { ToolCard, type ToolTone } from "./ToolCard";
export { Truncated } from "./Truncated";
