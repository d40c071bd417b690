// Workspace drafts: documents that the carousel and album tools build by hand over days, stored in
// the catalogue per work folder and active project. A change is saved half a second after the last
// one, with an optimistic revision check so that two pages or windows never overwrite each other
// silently. Documents stay cached across page visits, bounded like the page state store.

import { useCallback, useEffect, useSyncExternalStore } from "react";
import { invokeCommand } from "./bridge";
import type { WorkspaceDraft } from "./commands.generated";
import { useActiveProjectId } from "./activeProject";
import { currentScope, estimateSize, isScopeBusy, onStoreEviction, STORE_BYTE_LIMIT } from "./store";
import { dispatchWindowEvent, readLocal, writeLocal } from "./storage";
import { failureText } from "./ui";

export const DRAFT_ERROR_EVENT = "zvkd-draft-error";
export const DRAFT_SAVE_DELAY_MS = 500;
export const DRAFT_CACHE_LIMIT = 8;

export const UNSUPPORTED_DRAFT_VERSION = "Version de brouillon non prise en charge";
export const INVALID_DRAFT = "Brouillon invalide";

export type DraftStatus = "loading" | "saving" | "saved" | "error";
export type DraftContent = Record<string, unknown>;

export interface DraftSnapshot<T> {
  draft: T;
  /** Loaded (or known to be new): only then does the draft accept changes. */
  ready: boolean;
  status: DraftStatus;
  error: string;
  /** Stored revision this content is based on; 0 for a draft never stored. */
  revision: number;
}

// ---------------------------------------------------------------------------------------------
// Keys

/** The folder as the draft key knows it: "/" separators, no trailing "/", lower case. */
export function normaliseFolder(folder: string): string {
  return folder.replace(/\\/g, "/").replace(/\/+$/, "").toLowerCase();
}

/** One draft per (active project, folder): the same folder written differently gives the same key. */
export function workspaceKey(projectId: string | null, folder: string): string {
  return JSON.stringify([projectId, normaliseFolder(folder)]);
}

export function workFolderStorageKey(moduleName: string, projectId: string | null): string {
  return `zvkd-workspace-folder:${moduleName}:${projectId ?? "standalone"}`;
}

// ---------------------------------------------------------------------------------------------
// Documents

/** What the cache needs of a document, whatever its content type. */
interface CachedDraft {
  readonly cacheKey: string;
  bytes: number;
  used: number;
  isEvictable(): boolean;
  flush(): Promise<void>;
  cancelTimer(): void;
}

export class DraftDocument<T extends DraftContent = DraftContent> implements CachedDraft {
  readonly cacheKey: string;
  readonly scope = currentScope();
  bytes: number;
  used = 0;
  private snapshot: DraftSnapshot<T>;
  private dirty = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private loading: Promise<void> | null = null;
  private writing: Promise<void> | null = null;
  private readonly listeners = new Set<() => void>();

  constructor(
    readonly key: string,
    readonly moduleName: string,
    private readonly initial: T,
    private readonly validate?: (content: T) => boolean,
  ) {
    this.cacheKey = draftCacheKey(key, moduleName);
    this.snapshot = { draft: initial, ready: false, status: "loading", error: "", revision: 0 };
    this.bytes = estimateSize(initial);
  }

  getSnapshot = (): DraftSnapshot<T> => this.snapshot;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
      draftCache.planEviction();
    };
  };

  /** May the cache drop this document without losing anything? */
  isEvictable(): boolean {
    return (
      this.listeners.size === 0 &&
      this.snapshot.ready &&
      this.snapshot.status === "saved" &&
      !this.dirty &&
      !this.loading &&
      !this.writing &&
      !this.timer &&
      !isScopeBusy(this.scope)
    );
  }

  /** Loads the stored draft once; callers share a load in progress. Failures show in the status. */
  load(): Promise<void> {
    if (this.snapshot.ready) return Promise.resolve();
    if (!this.loading) {
      this.loading = this.readStored().finally(() => {
        this.loading = null;
        draftCache.planEviction();
      });
    }
    return this.loading;
  }

  /** Applies a change (to the cached document when another one holds this key) and plans its save. */
  change(update: (previous: T) => T): void {
    const cached = draftCache.get(this.cacheKey);
    if (cached && cached !== this) {
      (cached as unknown as DraftDocument<T>).change(update);
      return;
    }
    if (!this.snapshot.ready) return;
    draftCache.put(this);
    const draft = update(this.snapshot.draft);
    this.dirty = true;
    this.bytes = estimateSize(draft);
    this.used = draftCache.nextStamp();
    this.publish({ draft, status: "saving", error: "" });
    this.cancelTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      // A failed timed save stays visible as the status "error".
      this.flush().catch(() => undefined);
    }, DRAFT_SAVE_DELAY_MS);
  }

  /** Saves now; fails when the save fails (the content stays in memory, dirty). */
  async flush(): Promise<void> {
    this.cancelTimer();
    if (this.loading) await this.loading;
    if (this.writing) {
      await this.writing.catch(() => undefined);
      if (this.dirty) await this.flush();
      return;
    }
    if (!this.dirty) {
      draftCache.planEviction();
      return;
    }
    this.writing = this.writeWhileDirty();
    try {
      await this.writing;
    } finally {
      this.writing = null;
    }
    draftCache.planEviction();
  }

  /** Drops a planned save (the cache is being emptied). */
  cancelTimer(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }

  private async readStored(): Promise<void> {
    if (this.snapshot.status !== "loading") this.publish({ status: "loading", error: "" });
    try {
      const stored = await invokeCommand("load_workspace_draft", {
        workspaceKey: this.key,
        moduleName: this.moduleName,
      });
      if (stored) {
        const content = this.storedContent(stored);
        this.bytes = estimateSize(content);
        this.publish({ draft: content, ready: true, status: "saved", error: "", revision: stored.revision });
      } else {
        this.publish({ ready: true, status: "saved", error: "", revision: 0 });
      }
    } catch (error) {
      this.fail(error);
    }
  }

  /** The initial content overlaid by the stored fields, once the stored form is accepted. */
  private storedContent(stored: WorkspaceDraft): T {
    if (stored.documentVersion !== 1) throw new Error(UNSUPPORTED_DRAFT_VERSION);
    let parsed: unknown;
    try {
      parsed = JSON.parse(stored.contentJson);
    } catch {
      throw new Error(INVALID_DRAFT);
    }
    if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) throw new Error(INVALID_DRAFT);
    if (this.validate && !this.validate(parsed as T)) throw new Error(INVALID_DRAFT);
    // A field missing from the stored content keeps its initial value.
    return { ...this.initial, ...(parsed as DraftContent) } as T;
  }

  private async writeWhileDirty(): Promise<void> {
    while (this.dirty) {
      const contentJson = JSON.stringify(this.snapshot.draft);
      this.dirty = false;
      if (this.snapshot.status !== "saving") this.publish({ status: "saving", error: "" });
      try {
        const saved = await invokeCommand("save_workspace_draft", {
          workspaceKey: this.key,
          moduleName: this.moduleName,
          expectedRevision: this.snapshot.revision,
          contentJson,
        });
        this.publish({ revision: saved.revision });
      } catch (error) {
        this.dirty = true;
        this.fail(error);
        throw error;
      }
    }
    this.publish({ status: "saved", error: "" });
  }

  private fail(error: unknown): void {
    const text = failureText(error);
    this.publish({ status: "error", error: text });
    dispatchWindowEvent(new CustomEvent(DRAFT_ERROR_EVENT, { detail: text }));
  }

  private publish(change: Partial<DraftSnapshot<T>>): void {
    this.snapshot = { ...this.snapshot, ...change };
    for (const listener of Array.from(this.listeners)) listener();
  }
}

function draftCacheKey(key: string, moduleName: string): string {
  return JSON.stringify([key, moduleName]);
}

// ---------------------------------------------------------------------------------------------
// Cache

class DraftCache {
  private readonly documents = new Map<string, CachedDraft>();
  private stamp = 0;
  private evictionPlanned = false;

  nextStamp(): number {
    return ++this.stamp;
  }

  get(cacheKey: string): CachedDraft | undefined {
    return this.documents.get(cacheKey);
  }

  put(document: CachedDraft): void {
    if (!this.documents.has(document.cacheKey)) this.documents.set(document.cacheKey, document);
  }

  /** The cached document of a key, created when missing; stamped at each opening. */
  open<T extends DraftContent>(
    key: string,
    moduleName: string,
    initial: T,
    validate?: (content: T) => boolean,
  ): DraftDocument<T> {
    const cacheKey = draftCacheKey(key, moduleName);
    let document = this.documents.get(cacheKey) as DraftDocument<T> | undefined;
    if (!document) {
      document = new DraftDocument<T>(key, moduleName, initial, validate);
      this.documents.set(cacheKey, document);
    }
    document.used = this.nextStamp();
    return document;
  }

  all(): CachedDraft[] {
    return Array.from(this.documents.values());
  }

  clear(): void {
    for (const document of this.documents.values()) document.cancelTimer();
    this.documents.clear();
  }

  planEviction(): void {
    if (this.evictionPlanned) return;
    this.evictionPlanned = true;
    setTimeout(() => {
      this.evictionPlanned = false;
      this.evict();
    }, 0);
  }

  /** Drops the least recently used saved documents that no page shows, past 8 or 8 MiB. */
  evict(): void {
    const candidates = this.all()
      .filter((document) => document.isEvictable())
      .sort((a, b) => a.used - b.used);
    let count = candidates.length;
    let bytes = candidates.reduce((sum, document) => sum + document.bytes, 0);
    for (const document of candidates) {
      if (count <= DRAFT_CACHE_LIMIT && bytes <= STORE_BYTE_LIMIT) break;
      if (this.documents.get(document.cacheKey) === document) this.documents.delete(document.cacheKey);
      bytes -= document.bytes;
      count -= 1;
    }
  }
}

const draftCache = new DraftCache();
onStoreEviction(() => draftCache.planEviction());

/** Opens (or creates) the cached document of a workspace key and module. */
export function openDraft<T extends DraftContent>(
  key: string,
  moduleName: string,
  initial: T,
  validate?: (content: T) => boolean,
): DraftDocument<T> {
  return draftCache.open(key, moduleName, initial, validate);
}

/** True while the cache holds a document for that key and module (it may have been evicted). */
export function isDraftCached(key: string, moduleName: string): boolean {
  return draftCache.get(draftCacheKey(key, moduleName)) !== undefined;
}

/** Saves every cached draft; fails (after trying all) when any save fails. */
export async function flushDrafts(): Promise<void> {
  const outcomes = await Promise.allSettled(draftCache.all().map((document) => document.flush()));
  const failure = outcomes.find((outcome): outcome is PromiseRejectedResult => outcome.status === "rejected");
  if (failure) throw failure.reason;
}

/** Empties the cache; used after a studio restore, just before the reload. */
export function clearDraftCache(): void {
  draftCache.clear();
}

// ---------------------------------------------------------------------------------------------
// Hooks

export interface WorkspaceDraftHandle<T extends DraftContent> extends DraftSnapshot<T> {
  setDraft: (update: T | ((previous: T) => T)) => void;
  setField: <K extends keyof T>(field: K, value: T[K] | ((previous: T[K]) => T[K])) => void;
  /** Saves now. */
  flush: () => Promise<void>;
}

/**
 * The draft of a workspace key and module: loaded when the page mounts, saved 500 ms after the
 * last change and when the page unmounts. `initial` is used until a stored draft is loaded;
 * `validate`, when given, must accept a loaded content.
 */
export function useWorkspaceDraft<T extends DraftContent>(
  key: string,
  moduleName: string,
  initial: T,
  validate?: (content: T) => boolean,
): WorkspaceDraftHandle<T> {
  const document = openDraft(key, moduleName, initial, validate);

  useEffect(() => {
    void document.load();
    return () => {
      document.flush().catch(() => undefined);
    };
  }, [document]);

  const snapshot = useSyncExternalStore(document.subscribe, document.getSnapshot);
  const setDraft = useCallback(
    (update: T | ((previous: T) => T)) =>
      document.change((previous) => (typeof update === "function" ? (update as (previous: T) => T)(previous) : update)),
    [document],
  );
  const setField = useCallback(
    <K extends keyof T>(field: K, value: T[K] | ((previous: T[K]) => T[K])) =>
      document.change((previous) => ({
        ...previous,
        [field]: typeof value === "function" ? (value as (previous: T[K]) => T[K])(previous[field]) : value,
      })),
    [document],
  );
  const flush = useCallback(() => document.flush(), [document]);
  return { ...snapshot, setDraft, setField, flush };
}

const folderListeners = new Set<() => void>();
// The folders chosen in this session, so a storage that refuses writes still updates the display.
const chosenFolders = new Map<string, string>();

function subscribeFolders(listener: () => void): () => void {
  folderListeners.add(listener);
  return () => folderListeners.delete(listener);
}

/** The work folder of a tool for the active project, and the workspace key it gives. */
export function useWorkFolder(moduleName: string): {
  folder: string;
  setFolder: (folder: string) => void;
  workspaceKey: string;
} {
  const projectId = useActiveProjectId();
  const storageKey = workFolderStorageKey(moduleName, projectId);
  const folder = useSyncExternalStore(
    subscribeFolders,
    () => chosenFolders.get(storageKey) ?? readLocal(storageKey) ?? "",
  );
  const setFolder = useCallback(
    (next: string) => {
      chosenFolders.set(storageKey, next);
      try {
        writeLocal(storageKey, next);
      } catch {
        // Remembered for this session only.
      }
      for (const listener of Array.from(folderListeners)) listener();
    },
    [storageKey],
  );
  return { folder, setFolder, workspaceKey: workspaceKey(projectId, folder) };
}
