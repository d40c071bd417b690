import { useEffect, useId, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { projectDetailLine, useProjects, type Project } from "../services/activeProject";
import { Icon } from "../shell/icons";
import { Truncated } from "../shell/ui";

const PICKER_TITLE = "Projet actif — contexte de travail des modules";

/** Where an arrow, Home or End key leads among `count` options from `current`; null for other keys. */
function optionIndexAfterKey(key: string, current: number, count: number): number | null {
  if (key === "ArrowDown") return Math.min(count - 1, current + 1);
  if (key === "ArrowUp") return Math.max(0, current - 1);
  if (key === "Home") return 0;
  if (key === "End") return count - 1;
  return null;
}

/**
 * The header's choice of the active project, the working context of every tool. The list opens
 * below the button; a press anywhere else, Escape or Tab closes it.
 */
export function ProjectPicker() {
  const { projects, active, activeId, setActiveId } = useProjects();
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const listId = useId();

  useEffect(() => {
    if (!open) return undefined;
    const closeOnPressOutside = (event: MouseEvent) => {
      if (!(event.target instanceof Node) || !root.current?.contains(event.target)) setOpen(false);
    };
    document.addEventListener("mousedown", closeOnPressOutside);
    return () => document.removeEventListener("mousedown", closeOnPressOutside);
  }, [open]);

  const choose = (id: string | null) => {
    setActiveId(id);
    setOpen(false);
    button.current?.focus();
  };

  const onListKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      setOpen(false);
      button.current?.focus();
      return;
    }
    if (event.key === "Tab") {
      setOpen(false);
      return;
    }
    const options = Array.from(event.currentTarget.querySelectorAll<HTMLElement>('[role="option"]'));
    const current = options.findIndex((option) => option === document.activeElement);
    const next = optionIndexAfterKey(event.key, current, options.length);
    if (next === null) return;
    event.preventDefault();
    options[next]?.focus();
  };

  return (
    <div ref={root} className="relative">
      <button
        ref={button}
        type="button"
        title={PICKER_TITLE}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        onClick={() => setOpen((wasOpen) => !wasOpen)}
        className="inline-flex max-w-64 items-center gap-2 rounded-md border border-line-2 surface-faint px-3 py-1.5 text-sm text-ink transition hover:border-accent/60 focus-visible:ring-2 focus-visible:ring-accent focus-visible:outline-none"
      >
        <Icon name="folder-kanban" className="shrink-0 text-accent" />
        <Truncated text={active ? active.coupleName : "Aucun projet"} />
        <Icon name="chevron-down" className={`shrink-0 text-muted transition ${open ? "rotate-180" : ""}`} />
      </button>
      {open && (
        <ProjectList id={listId} projects={projects} activeId={activeId} onChoose={choose} onKeyDown={onListKeyDown} />
      )}
    </div>
  );
}

interface ProjectListProps {
  id: string;
  projects: readonly Project[];
  activeId: string | null;
  onChoose: (id: string | null) => void;
  onKeyDown: (event: KeyboardEvent<HTMLElement>) => void;
}

function ProjectList({ id, projects, activeId, onChoose, onKeyDown }: ProjectListProps) {
  const list = useRef<HTMLDivElement>(null);

  // The keyboard starts on the chosen option, as a native list would.
  useEffect(() => {
    const options = list.current?.querySelectorAll<HTMLElement>('[role="option"]');
    const selected = list.current?.querySelector<HTMLElement>('[aria-selected="true"]');
    (selected ?? options?.[0])?.focus();
  }, []);

  return (
    <div
      ref={list}
      // Opaque: a blur inside the header's own glass would not reach the page underneath.
      className="absolute top-full right-0 z-40 mt-2 flex w-72 max-w-[calc(100vw-2rem)] flex-col rounded-md border border-line-2 bg-panel p-1.5 shadow-xl animate-rise"
      onKeyDown={onKeyDown}
    >
      <div id={id} role="listbox" aria-label="Projet actif" className="flex max-h-96 flex-col overflow-y-auto">
        <ProjectOption selected={activeId === null} onChoose={() => onChoose(null)}>
          <span className="text-sm text-ink">Aucun projet (dossiers libres)</span>
        </ProjectOption>
        {projects.length > 0 && (
          <div role="group" aria-label="Projets" className="mt-1.5 flex flex-col border-t border-line pt-1.5">
            {projects.map((project) => (
              <ProjectOption key={project.id} selected={project.id === activeId} onChoose={() => onChoose(project.id)}>
                <Truncated className="text-sm text-ink" text={project.coupleName} />
                <Truncated className="text-xs text-muted" text={projectDetailLine(project)} />
              </ProjectOption>
            ))}
          </div>
        )}
      </div>
      {projects.length === 0 && <p className="px-3 py-2 text-xs text-muted">Aucun projet créé pour l'instant.</p>}
    </div>
  );
}

interface ProjectOptionProps {
  selected: boolean;
  onChoose: () => void;
  children: ReactNode;
}

function ProjectOption({ selected, onChoose, children }: ProjectOptionProps) {
  const chooseOnKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault();
    onChoose();
  };
  return (
    <div
      role="option"
      aria-selected={selected}
      tabIndex={-1}
      onClick={onChoose}
      onKeyDown={chooseOnKey}
      className="flex cursor-pointer items-center gap-2 rounded-md px-3 py-2 text-left outline-none hover-surface focus-visible:bg-accent/10 focus:bg-accent/10"
    >
      <span className="flex min-w-0 flex-1 flex-col">{children}</span>
      {selected && <Icon name="check" className="shrink-0 text-accent" />}
    </div>
  );
}
