import { useLocation } from "react-router";
import { ProjectPicker } from "../components/ProjectPicker";
import { routeTitle } from "../routes";
import { Icon } from "./icons";
import { ThemeToggle } from "./ThemeToggle";
import { Truncated } from "./ui";

/** The sticky bar above every page: where the user is, the active project and the theme. */
export function Header() {
  const { pathname } = useLocation();
  const title = routeTitle(pathname);
  return (
    <header className="glass sticky top-0 z-30 flex items-center justify-between gap-4 border-x-0 border-t-0 px-6 py-3">
      <div className="flex min-w-0 items-center gap-3">
        <span className="grid size-8 shrink-0 place-items-center rounded-md bg-accent/12 text-accent">
          <Icon name={title.icon} />
        </span>
        <Truncated className="text-sm font-semibold text-ink" text={title.label} />
      </div>
      <div className="flex shrink-0 items-center gap-2">
        <ProjectPicker />
        <ThemeToggle />
      </div>
    </header>
  );
}
