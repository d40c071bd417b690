import { Link, useLocation } from "react-router";
import { isCurrentRoute, NAV_SECTIONS, type NavEntry } from "../routes";
import { Icon } from "./icons";

function BrandBlock() {
  return (
    <div className="flex items-center gap-3 px-3 pt-1 pb-5">
      <span className="grid size-9 shrink-0 place-items-center rounded-md bg-accent/15 text-accent">
        <Icon name="sparkles" size={18} />
      </span>
      <div className="min-w-0">
        <p className="font-serif text-lg leading-6 font-semibold text-ink">
          Zorvell <span className="text-champagne">Karndel</span>
        </p>
        <p className="text-[11px] leading-4 text-muted">Outils studio photo / vidéo</p>
      </div>
    </div>
  );
}

function NavItem({ entry, current }: { entry: NavEntry; current: boolean }) {
  const look = current
    ? "bg-accent/12 text-ink ring-1 ring-accent/35 ring-inset [&_svg]:text-accent"
    : "text-soft hover-surface hover:text-ink";
  return (
    <li>
      <Link
        to={entry.route}
        aria-current={current ? "page" : undefined}
        className={`flex items-center gap-2.5 rounded-md px-3 py-1.5 text-sm transition-colors outline-none focus-visible:ring-2 focus-visible:ring-accent ${look}`}
      >
        <Icon name={entry.icon} className="shrink-0" />
        <span className="min-w-0 leading-5">{entry.label}</span>
      </Link>
    </li>
  );
}

/** The brand and the five sections of tools; the entry of the current route is highlighted. */
export function Sidebar() {
  const { pathname } = useLocation();
  return (
    <aside className="glass flex w-72 shrink-0 flex-col overflow-y-auto border-y-0 border-l-0 px-3 py-5">
      <BrandBlock />
      <nav aria-label="Navigation principale" className="flex flex-col gap-4">
        {NAV_SECTIONS.map((section) => (
          <section key={section.title} aria-label={section.title}>
            <h2 className="label-caps px-3 pb-1.5 font-sans text-muted">{section.title}</h2>
            <ul className="flex flex-col gap-0.5">
              {section.entries.map((entry) => (
                <NavItem key={entry.route} entry={entry} current={isCurrentRoute(entry.route, pathname)} />
              ))}
            </ul>
          </section>
        ))}
      </nav>
    </aside>
  );
}
