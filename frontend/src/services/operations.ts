// The operations centre's model: the 20 most recent managed operations, refreshed 2 s after each
// reply and whenever the bridge says they changed; the detail of one of them; and the retry of a
// result held in memory because storing it failed. It holds nothing but display state.

import { useEffect, useState, useSyncExternalStore } from "react";
import {
  getManagedOperation,
  hasPersistenceError,
  isActiveOperation,
  listManagedOperations,
  OPEN_OPERATIONS_EVENT,
  OPERATIONS_CHANGED_EVENT,
  retryManagedOperationPersistence,
  type ManagedCommandName,
  type ManagedOperation,
  type Project,
} from "./bridge";
import { dispatchWindowEvent } from "./storage";
import { failureText } from "./ui";

export const OPERATIONS_REFRESH_MS = 2000;
export const OPERATIONS_LIMIT = 20;
export const OPERATIONS_CENTRE_ID = "operations-center";

/** The names of the long commands in the centre; a name the core does not have fails to compile. */
export const COMMAND_LABELS: Readonly<Partial<Record<ManagedCommandName, string>>> = {
  run_backup: "Sauvegarde de carte",
  apply_media_sort: "Tri des médias",
  plan_media_sort: "Simulation du tri",
  quarantine_duplicates: "Mise en quarantaine",
  restore_quarantine: "Restauration de quarantaine",
  find_duplicates: "Recherche de doublons",
  scan_media_folder: "Inventaire du catalogue",
  check_delivery: "Contrôle de livraison",
  verify_gallery: "Vérification de galerie",
  optimize_gallery: "Optimisation web",
  export_before_after: "Export avant/après",
  plan_album: "Analyse pour album",
  export_album: "Export album",
  score_portfolio: "Analyse portfolio",
  find_hero_shots: "Sélection photo",
  export_selection: "Export sélection",
  export_ordered: "Export carrousel",
  analyze_brand: "Analyse de cohérence",
  gallery_report: "Rapport galerie",
  export_gallery_report: "Export rapport",
  scan_raw_previews: "Recherche d'aperçus RAW",
  extract_raw_previews: "Extraction RAW",
  detect_video_highlights: "Analyse audio vidéo",
  export_video_markers: "Export repères vidéo",
  analyze_coverage: "Analyse couverture",
};

export const STATUS_LABELS: Readonly<Record<string, string>> = {
  queued: "En attente",
  running: "En cours",
  done: "Terminé",
  partial: "Partiel",
  error: "Échec",
  interrupted: "Interrompu au redémarrage",
  cancelled: "Annulé",
};

export function commandLabel(command: string): string {
  return Object.hasOwn(COMMAND_LABELS, command) ? (COMMAND_LABELS[command as ManagedCommandName] ?? command) : command;
}

export function statusLabel(status: string): string {
  return Object.hasOwn(STATUS_LABELS, status) ? (STATUS_LABELS[status] as string) : status;
}

/** Ended badly: worth a look. */
export function needsExamination(operation: Pick<ManagedOperation, "status">): boolean {
  return operation.status === "partial" || operation.status === "error" || operation.status === "interrupted";
}

/** The toggle's text, such as "Opérations · 1 en cours · 2 à examiner ▾". */
export function toggleText(operations: ManagedOperation[], unfolded: boolean): string {
  const active = operations.filter(isActiveOperation).length;
  const toExamine = operations.filter(needsExamination).length;
  const running = active > 0 ? `${active} en cours` : "aucune en cours";
  const examine = toExamine > 0 ? ` · ${toExamine} à examiner` : "";
  return `Opérations · ${running}${examine} ${unfolded ? "▴" : "▾"}`;
}

/** The project an operation belongs to, as the list names it. */
export function operationProjectName(projectId: string | null | undefined, projects: Project[]): string {
  if (projectId === null || projectId === undefined) return "Studio";
  return projects.find((project) => project.id === projectId)?.name ?? "Projet archivé";
}

// ---------------------------------------------------------------------------------------------
// Model

export interface OperationsCentreState {
  operations: ManagedOperation[];
  /** Text after "Suivi indisponible : "; empty when none. */
  error: string;
  unfolded: boolean;
  detail: ManagedOperation | null;
  retryingId: string | null;
  /** Raised each time the centre is asked to come into view. */
  scrollRequest: number;
}

export interface OperationsCommands {
  list: (limit: number) => Promise<ManagedOperation[]>;
  get: (id: string) => Promise<ManagedOperation>;
  retry: (id: string) => Promise<ManagedOperation>;
}

const defaultCommands: OperationsCommands = {
  list: listManagedOperations,
  get: getManagedOperation,
  retry: retryManagedOperationPersistence,
};

export class OperationsCentreModel {
  private state: OperationsCentreState = {
    operations: [],
    error: "",
    unfolded: false,
    detail: null,
    retryingId: null,
    scrollRequest: 0,
  };
  private readonly listeners = new Set<() => void>();
  private refreshing = false;
  private removed = false;
  private planned: ReturnType<typeof setTimeout> | null = null;
  private latestConsult = 0;

  constructor(private readonly commands: OperationsCommands = defaultCommands) {}

  getState = (): OperationsCentreState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Refreshes now, then every 2 s after each reply, and on the window events; returns the stop. */
  start(): () => void {
    this.removed = false;
    const onChanged = () => void this.refresh();
    const onOpen = () => this.update({ unfolded: true, scrollRequest: this.state.scrollRequest + 1 });
    window.addEventListener(OPERATIONS_CHANGED_EVENT, onChanged);
    window.addEventListener(OPEN_OPERATIONS_EVENT, onOpen);
    void this.refresh();
    return () => {
      this.removed = true;
      if (this.planned) clearTimeout(this.planned);
      this.planned = null;
      window.removeEventListener(OPERATIONS_CHANGED_EVENT, onChanged);
      window.removeEventListener(OPEN_OPERATIONS_EVENT, onOpen);
    };
  }

  /** One refresh at a time: a request during a refresh is dropped (the next planned one covers it). */
  async refresh(): Promise<void> {
    if (this.refreshing || this.removed) return;
    this.refreshing = true;
    try {
      const operations = await this.commands.list(OPERATIONS_LIMIT);
      if (!this.removed) this.update({ operations, error: "" });
    } catch (error) {
      if (!this.removed) this.update({ error: failureText(error) });
    } finally {
      this.refreshing = false;
    }
    if (this.removed) return;
    if (this.planned) clearTimeout(this.planned);
    this.planned = setTimeout(() => {
      this.planned = null;
      void this.refresh();
    }, OPERATIONS_REFRESH_MS);
  }

  toggle(): void {
    this.update({ unfolded: !this.state.unfolded });
  }

  /** Reads one operation with its stored report; the list never carries the report. */
  async consult(id: string): Promise<void> {
    const consult = ++this.latestConsult;
    try {
      const detail = await this.commands.get(id);
      if (!this.removed && consult === this.latestConsult) this.update({ detail, error: "" });
    } catch (error) {
      if (!this.removed && consult === this.latestConsult) this.update({ error: failureText(error) });
    }
  }

  closeDetail(): void {
    this.latestConsult += 1;
    this.update({ detail: null });
  }

  /** Stores again a result held in memory; one retry at a time. */
  async retry(id: string): Promise<void> {
    if (this.state.retryingId !== null) return;
    this.update({ retryingId: id });
    try {
      const stored = await this.commands.retry(id);
      if (this.removed) return;
      this.latestConsult += 1;
      const operations = this.state.operations.map((operation) => (operation.id === stored.id ? stored : operation));
      this.update({ detail: stored, operations, error: "" });
      dispatchWindowEvent(new Event(OPERATIONS_CHANGED_EVENT));
    } catch (error) {
      if (!this.removed) this.update({ error: failureText(error) });
    } finally {
      if (!this.removed) this.update({ retryingId: null });
    }
  }

  private update(change: Partial<OperationsCentreState>): void {
    this.state = { ...this.state, ...change };
    for (const listener of Array.from(this.listeners)) listener();
  }
}

export interface OperationsCentreView extends OperationsCentreState {
  active: ManagedOperation[];
  heldInMemory: ManagedOperation[];
  toggleText: string;
  toggle: () => void;
  consult: (id: string) => void;
  closeDetail: () => void;
  retry: (id: string) => void;
}

/** The operations centre's state and actions; the centre that uses it is mounted once. */
export function useOperationsCentre(): OperationsCentreView {
  const [model] = useState(() => new OperationsCentreModel());
  useEffect(() => model.start(), [model]);
  const state = useSyncExternalStore(model.subscribe, model.getState);
  return {
    ...state,
    active: state.operations.filter(isActiveOperation),
    heldInMemory: state.operations.filter(hasPersistenceError),
    toggleText: toggleText(state.operations, state.unfolded),
    toggle: () => model.toggle(),
    consult: (id) => void model.consult(id),
    closeDetail: () => model.closeDetail(),
    retry: (id) => void model.retry(id),
  };
}
