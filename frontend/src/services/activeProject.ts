// The active project: the working context of every tool. Its id lives in local storage (the
// reference that the bridge and the page state store read directly); this module keeps the
// in-memory copy the interface shows, the project list, and the project's folder tree roles.

import {
  createContext,
  createElement,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from "react";
import { listProjects, type Project } from "./bridge";
import { notifyScopeChange } from "./store";
import { ACTIVE_PROJECT_KEY, readActiveProjectId, removeLocal, writeLocal } from "./storage";

export type { Project } from "./bridge";
export { ACTIVE_PROJECT_KEY, readActiveProjectId } from "./storage";

// ---------------------------------------------------------------------------------------------
// Active id

// Read before the first render, so the first frame already shows the remembered project.
let activeId: string | null = readActiveProjectId();
const activeIdListeners = new Set<() => void>();

export function getActiveProjectId(): string | null {
  return activeId;
}

/** Makes a project active (or none): memory, storage, then every page switches its state scope. */
export function setActiveProjectId(id: string | null): void {
  activeId = id;
  try {
    if (id === null) removeLocal(ACTIVE_PROJECT_KEY);
    else writeLocal(ACTIVE_PROJECT_KEY, id);
  } catch {
    // Storage refused: the choice holds for this session only.
  }
  notifyScopeChange();
  for (const listener of Array.from(activeIdListeners)) listener();
}

function subscribeActiveId(listener: () => void): () => void {
  activeIdListeners.add(listener);
  return () => activeIdListeners.delete(listener);
}

/** The active project id as a value that changes with the choice; usable anywhere. */
export function useActiveProjectId(): string | null {
  return useSyncExternalStore(subscribeActiveId, getActiveProjectId);
}

// ---------------------------------------------------------------------------------------------
// Provider

export interface ProjectsContextValue {
  /** The project list in the order the core gives it (empty until loaded or after a failure). */
  projects: Project[];
  active: Project | null;
  activeId: string | null;
  setActiveId: (id: string | null) => void;
  /** Reads the list again; settles once the reply (or a failure's empty list) is in the list shown. */
  reload: () => Promise<void>;
  /** False until the first list reply or failure. */
  loaded: boolean;
}

const ProjectsContext = createContext<ProjectsContextValue | null>(null);

/** Loads the project list and gives the active-project context to the whole interface. */
export function ProjectProvider({ children }: { children?: ReactNode }) {
  const currentId = useActiveProjectId();
  const [projects, setProjects] = useState<Project[]>([]);
  const [loaded, setLoaded] = useState(false);
  const latestRequest = useRef(0);

  const reload = useCallback(() => {
    const request = ++latestRequest.current;
    // A failed list is not reported: the picker shows no project and the stored id is cleared.
    const apply = (list: Project[]) => {
      if (request !== latestRequest.current) return;
      setProjects(list);
      setLoaded(true);
    };
    return listProjects().then(
      (list) => apply(Array.isArray(list) ? list : []),
      () => apply([]),
    );
  }, []);

  useEffect(() => {
    void reload();
    // Replies arriving after unmounting are ignored.
    return () => {
      latestRequest.current += 1;
    };
  }, [reload]);

  useEffect(() => {
    if (loaded && currentId !== null && !projects.some((project) => project.id === currentId)) {
      setActiveProjectId(null);
    }
  }, [loaded, currentId, projects]);

  const value = useMemo<ProjectsContextValue>(
    () => ({
      projects,
      active: projects.find((project) => project.id === currentId) ?? null,
      activeId: currentId,
      setActiveId: setActiveProjectId,
      reload,
      loaded,
    }),
    [projects, currentId, reload, loaded],
  );
  return createElement(ProjectsContext.Provider, { value }, children);
}

export function useProjects(): ProjectsContextValue {
  const value = useContext(ProjectsContext);
  if (!value) throw new Error("useProjects doit être utilisé dans <ProjectProvider>.");
  return value;
}

/** The active project, its id and the way to change it. */
export function useActiveProject(): Pick<ProjectsContextValue, "active" | "activeId" | "setActiveId"> {
  const { active, activeId: id, setActiveId } = useProjects();
  return { active, activeId: id, setActiveId };
}

// ---------------------------------------------------------------------------------------------
// How a project is named in lists

/** The first place-like text a project has: its location, else its package, else its event type. */
export function projectPlace(project: Pick<Project, "location" | "packageName" | "eventType">): string | undefined {
  // Older records may carry null where a text is expected: treat it as empty.
  return [project.location, project.packageName, project.eventType].find((text) => Boolean(text));
}

/** When and where: the date, or "date ?" when it is unknown, then " · " and the place when known. */
export function whenWhereText(date: string | undefined, place: string | undefined): string {
  const when = date ? date : "date ?";
  return place ? `${when} · ${place}` : when;
}

/** The line under a project's couple names in the project lists. */
export function projectDetailLine(
  project: Pick<Project, "eventDate" | "location" | "packageName" | "eventType">,
): string {
  return whenWhereText(project.eventDate, projectPlace(project));
}

// ---------------------------------------------------------------------------------------------
// Folder roles

/** Sub-folders of a project's tree, by the role a tool asks for. */
export const PROJECT_FOLDER_ROLES = {
  rush: "02_RUSHS",
  rushPhoto: "02_RUSHS/PHOTO",
  rushVideo: "02_RUSHS/VIDEO",
  rushDrone: "02_RUSHS/DRONE",
  selectionClient: "04_SELECTIONS/CLIENT",
  selectionPortfolio: "04_SELECTIONS/PORTFOLIO",
  selectionSite: "04_SELECTIONS/SITE",
  selectionInstagram: "04_SELECTIONS/INSTAGRAM",
  exportTeaser: "06_EXPORTS/TEASER",
  gallery: "07_GALERIE_CLIENT",
  galleryHd: "07_GALERIE_CLIENT/PHOTOS_HD",
  galleryWeb: "07_GALERIE_CLIENT/PHOTOS_WEB",
  archives: "08_ARCHIVES",
  reports: "09_RAPPORTS",
} as const;

export type ProjectFolderRole = keyof typeof PROJECT_FOLDER_ROLES;

/**
 * The folder of a role inside a project folder, written with the project folder's own separator.
 * Nothing is created or tested here: the tool that uses the path tests it.
 */
export function projectFolder(mainFolder: string, role: ProjectFolderRole): string {
  const separator = mainFolder.includes("\\") ? "\\" : "/";
  const base = mainFolder.replace(/[\\/]+$/, "");
  return base + separator + PROJECT_FOLDER_ROLES[role].split("/").join(separator);
}
