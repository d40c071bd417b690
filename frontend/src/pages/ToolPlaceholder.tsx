import { useLocation } from "react-router";
import { routeTitle } from "../routes";

/**
 * Stands for a tool whose page is not in this version yet: it shows the tool's title only.
 * Each route using it is replaced by the tool's own page.
 */
export function ToolPlaceholder() {
  const { pathname } = useLocation();
  return (
    <div className="w-full max-w-6xl">
      <h1 className="text-2xl font-semibold text-ink">{routeTitle(pathname).label}</h1>
    </div>
  );
}
