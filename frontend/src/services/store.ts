// Page state store: tool pages keep their inputs, busy flags and last results here instead of in
// component state, so that leaving a page while a long command runs loses nothing, and so that each
// active project keeps its own copy of every page. Bounded to 8 groups and 8 MiB of estimate: past
// that, the least recently used pages not on screen lose their results and untouched values —
// never what the user typed, never a busy page. Nothing is written to disk.

import { useCallback, useSyncExternalStore } from "react";
import { readActiveProjectId } from "./storage";

export const STORE_GROUP_LIMIT = 8;
export const STORE_BYTE_LIMIT = 8 * 1024 * 1024;
/** What an estimate gives when the walk is too large or too deep: always over the limit. */
export const OVER_LIMIT = STORE_BYTE_LIMIT + 1;
const NODE_BUDGET = 20_000;
const MAX_DEPTH = 20;

/**
 * What a page keeps in a field, declared beside the page: an `input` is what the user chose or
 * typed, kept once written; a `result` is what the page computed or fetched, droppable even after a
 * write; a `busy` flag says a command runs: while it holds true, nothing of its scope is dropped.
 */
export type FieldKind = "input" | "result" | "busy";

/** The fields of one page's state, each with its kind. */
export interface PageStateDefinition<Field extends string = string> {
  /**
   * The group name: every field is stored as "<page>.<field>"; for a state kept per record, as
   * "<page>.<record>.<field>", one group per record.
   */
  readonly page: string;
  readonly fields: Readonly<Record<Field, FieldKind>>;
  /** True for a view that keeps one state per record it shows (as a project's media tab, per project). */
  readonly perRecord: boolean;
}

/**
 * Declares a page's fields by kind; a field listed twice is a mistake of the page and throws. With
 * `perRecord`, the page keeps one group per record: its hook is made by `recordFieldHook`.
 */
export function definePageState<
  const I extends string = never,
  const R extends string = never,
  const B extends string = never,
>(
  page: string,
  kinds: { input?: readonly I[]; result?: readonly R[]; busy?: readonly B[] },
  { perRecord = false }: { perRecord?: boolean } = {},
): PageStateDefinition<I | R | B> {
  const fields: Record<string, FieldKind> = {};
  const declare = (names: readonly string[] | undefined, kind: FieldKind) => {
    for (const name of names ?? []) {
      if (Object.hasOwn(fields, name)) throw new Error(`${page}.${name} is declared twice`);
      fields[name] = kind;
    }
  };
  declare(kinds.input, "input");
  declare(kinds.result, "result");
  declare(kinds.busy, "busy");
  return { page, fields: fields as Record<I | R | B, FieldKind>, perRecord };
}

/** The fields of a given kind, in their declared order. */
export function fieldsOfKind(definition: PageStateDefinition, kind: FieldKind): string[] {
  return Object.entries(definition.fields)
    .filter(([, declared]) => declared === kind)
    .map(([field]) => field);
}

/** The scope of page state: the active project id, or "studio" without one. */
export function currentScope(): string {
  return readActiveProjectId() ?? "studio";
}

// ---------------------------------------------------------------------------------------------
// Size estimate

/** Estimated size of a value in bytes; shared and circular values count once. */
export function estimateSize(value: unknown): number {
  try {
    const walk = { budget: NODE_BUDGET, seen: new Set<object>() };
    return Math.min(estimateNode(value, 0, walk), OVER_LIMIT);
  } catch {
    return OVER_LIMIT;
  }
}

function estimateNode(value: unknown, depth: number, walk: { budget: number; seen: Set<object> }): number {
  walk.budget -= 1;
  if (walk.budget < 0 || depth > MAX_DEPTH) return OVER_LIMIT;
  if (typeof value === "string") return value.length * 2;
  if (value === null || typeof value !== "object") return 8;
  if (walk.seen.has(value)) return 0;
  walk.seen.add(value);
  if (value instanceof ArrayBuffer || ArrayBuffer.isView(value)) return value.byteLength;

  let total = 64;
  const add = (size: number): boolean => {
    total += size;
    return total > STORE_BYTE_LIMIT;
  };
  if (value instanceof Map) {
    for (const member of value) if (add(estimateNode(member, depth + 1, walk))) break;
  } else if (value instanceof Set) {
    for (const member of value) if (add(estimateNode(member, depth + 1, walk))) break;
  } else {
    for (const name of Object.keys(value)) {
      if (add(name.length * 2 + estimateNode((value as Record<string, unknown>)[name], depth + 1, walk))) break;
    }
  }
  return total;
}

// ---------------------------------------------------------------------------------------------
// The store

export type Updater<T> = T | ((previous: T) => T);
export type Initial<T> = T | (() => T);

export interface PageStateEntry {
  value: unknown;
  readonly listeners: Set<() => void>;
  readonly scope: string;
  readonly name: string;
  readonly group: string;
  readonly field: string;
  readonly kind: FieldKind;
  modified: boolean;
  bytes: number;
  used: number;
}

function isBusyEntry(entry: PageStateEntry): boolean {
  if (entry.kind === "busy" && entry.value === true) return true;
  const value = entry.value;
  return typeof value === "object" && value !== null && (value as { busy?: unknown }).busy === true;
}

function isDroppable(entry: PageStateEntry): boolean {
  return !entry.modified || entry.kind !== "input";
}

function splitName(scope: string, name: string): { group: string; field: string } {
  const dot = name.lastIndexOf(".");
  if (dot < 0) return { group: JSON.stringify([scope, name]), field: name };
  return { group: JSON.stringify([scope, name.slice(0, dot)]), field: name.slice(dot + 1) };
}

function applyUpdater<T>(update: Updater<T>, previous: T): T {
  return typeof update === "function" ? (update as (previous: T) => T)(previous) : update;
}

export interface PageStateStoreOptions {
  readScope?: () => string;
  /** Runs a task once the current one has finished. */
  schedule?: (task: () => void) => void;
}

export class PageStateStore {
  private readonly entries = new Map<string, PageStateEntry>();
  private readonly scopeListeners = new Set<() => void>();
  private readonly evictionListeners = new Set<() => void>();
  private readonly readScope: () => string;
  private readonly schedule: (task: () => void) => void;
  private scope: string;
  private stamp = 0;
  private evictionPlanned = false;

  constructor(options: PageStateStoreOptions = {}) {
    this.readScope = options.readScope ?? currentScope;
    this.schedule = options.schedule ?? ((task) => void setTimeout(task, 0));
    this.scope = this.readScope();
  }

  /** The scope components read; changes only through `scopeChanged`. */
  getScope = (): string => this.scope;

  subscribeScope = (listener: () => void): (() => void) => {
    this.scopeListeners.add(listener);
    return () => this.scopeListeners.delete(listener);
  };

  /** Called after every change of the active project: every page re-reads its scope. */
  scopeChanged(): void {
    this.scope = this.readScope();
    for (const listener of Array.from(this.scopeListeners)) listener();
    this.planEviction();
  }

  /**
   * The entry of a name in a scope, created with the initial value and the kind when missing (an
   * existing entry keeps its own); stamps it.
   */
  entry<T>(scope: string, name: string, initial: Initial<T>, kind: FieldKind): PageStateEntry {
    const key = `${scope}:${name}`;
    let entry = this.entries.get(key);
    if (!entry) {
      const value = typeof initial === "function" ? (initial as () => T)() : initial;
      const { group, field } = splitName(scope, name);
      entry = {
        value,
        listeners: new Set(),
        scope,
        name,
        group,
        field,
        kind,
        modified: false,
        bytes: estimateSize(value),
        used: 0,
      };
      this.entries.set(key, entry);
      this.planEviction();
    }
    entry.used = ++this.stamp;
    return entry;
  }

  /** Reads a value without creating its entry. */
  peek(scope: string, name: string): unknown {
    return this.entries.get(`${scope}:${name}`)?.value;
  }

  subscribe(entry: PageStateEntry, listener: () => void): () => void {
    entry.listeners.add(listener);
    entry.used = ++this.stamp;
    return () => {
      entry.listeners.delete(listener);
      this.planEviction();
    };
  }

  /** Writes through an entry a component holds, even after that entry was evicted. */
  write<T>(held: PageStateEntry, update: Updater<T>): void {
    const key = `${held.scope}:${held.name}`;
    let entry = this.entries.get(key);
    if (!entry) {
      this.entries.set(key, held);
      entry = held;
    }
    entry.value = applyUpdater(update, entry.value as T);
    entry.modified = true;
    entry.bytes = estimateSize(entry.value);
    entry.used = ++this.stamp;
    for (const listener of Array.from(entry.listeners)) listener();
    this.planEviction();
  }

  /** True when any entry of the scope is busy; the draft cache keeps that scope's drafts. */
  isScopeBusy(scope: string): boolean {
    for (const entry of this.entries.values()) if (entry.scope === scope && isBusyEntry(entry)) return true;
    return false;
  }

  /** Registers a function run after every eviction pass; returns its removal. */
  onEviction(listener: () => void): () => void {
    this.evictionListeners.add(listener);
    return () => this.evictionListeners.delete(listener);
  }

  /** Plans one eviction pass after the current task; writes of one task cause one pass. */
  planEviction(): void {
    if (this.evictionPlanned) return;
    this.evictionPlanned = true;
    this.schedule(() => {
      this.evictionPlanned = false;
      this.evict();
    });
  }

  /** Drops the droppable values of the least recently used unprotected pages past the limits. */
  evict(): void {
    const groups = this.evictionCandidates();
    let count = groups.length;
    let bytes = groups.reduce((sum, group) => sum + group.bytes, 0);
    for (const group of groups) {
      if (count <= STORE_GROUP_LIMIT && bytes <= STORE_BYTE_LIMIT) break;
      for (const key of group.keys) this.entries.delete(key);
      bytes -= group.bytes;
      count -= 1;
    }
    for (const listener of Array.from(this.evictionListeners)) listener();
  }

  private evictionCandidates(): Array<{ keys: string[]; bytes: number; used: number }> {
    const byGroup = new Map<string, Array<[string, PageStateEntry]>>();
    for (const pair of this.entries) {
      const members = byGroup.get(pair[1].group) ?? [];
      members.push(pair);
      byGroup.set(pair[1].group, members);
    }
    const candidates: Array<{ keys: string[]; bytes: number; used: number }> = [];
    for (const members of byGroup.values()) {
      const isProtected = members.some(([, entry]) => entry.listeners.size > 0 || isBusyEntry(entry));
      if (isProtected) continue;
      const droppable = members.filter(([, entry]) => isDroppable(entry));
      if (droppable.length === 0) continue;
      candidates.push({
        keys: droppable.map(([key]) => key),
        bytes: droppable.reduce((sum, [, entry]) => sum + entry.bytes, 0),
        used: Math.max(...members.map(([, entry]) => entry.used)),
      });
    }
    return candidates.sort((a, b) => a.used - b.used);
  }
}

/** The one store of the front end. */
export const pageStateStore = new PageStateStore();

/** Tells every page that the active project changed (called by the active-project service). */
export function notifyScopeChange(): void {
  pageStateStore.scopeChanged();
}

export function onStoreEviction(listener: () => void): () => void {
  return pageStateStore.onEviction(listener);
}

export function isScopeBusy(scope: string): boolean {
  return pageStateStore.isScopeBusy(scope);
}

/** The current scope as a value that changes with the active project. */
export function useStateScope(): string {
  return useSyncExternalStore(pageStateStore.subscribeScope, pageStateStore.getScope);
}

function useStoredField<T>(name: string, initial: Initial<T>, kind: FieldKind): [T, (update: Updater<T>) => void] {
  const scope = useStateScope();
  const entry = pageStateStore.entry(scope, name, initial, kind);
  const subscribe = useCallback((listener: () => void) => pageStateStore.subscribe(entry, listener), [entry]);
  const value = useSyncExternalStore(subscribe, () => entry.value) as T;
  const setValue = useCallback((update: Updater<T>) => pageStateStore.write(entry, update), [entry]);
  return [value, setValue];
}

/** A page's own state hook: `[value, setter]` of one of its declared fields. */
export type PageFieldHook<Field extends string> = <T>(
  field: Field,
  initial: Initial<T>,
) => [T, (update: Updater<T>) => void];

/** The state hook of a page kept per record: `[value, setter]` of one declared field of one record. */
export type RecordFieldHook<Field extends string> = <T>(
  record: string,
  field: Field,
  initial: Initial<T>,
) => [T, (update: Updater<T>) => void];

/**
 * The state hook of a declared page, made once beside its declaration (as `useBackupField`): like a
 * component state, each field is kept in the page state store as "<page>.<field>" in the current
 * scope, with the kind the page declared for it. The initial value (or function giving it) is used
 * only when the entry does not exist yet in that scope.
 */
export function pageFieldHook<Field extends string>(definition: PageStateDefinition<Field>): PageFieldHook<Field> {
  if (definition.perRecord)
    throw new Error(`${definition.page} is kept per record: its hook is made by recordFieldHook`);
  return function usePageField<T>(field: Field, initial: Initial<T>) {
    return useStoredField<T>(`${definition.page}.${field}`, initial, definition.fields[field]);
  };
}

/**
 * The state hook of a page declared `perRecord`: as `pageFieldHook`, each field of each record
 * kept as "<page>.<record>.<field>", every record a group of its own.
 */
export function recordFieldHook<Field extends string>(definition: PageStateDefinition<Field>): RecordFieldHook<Field> {
  if (!definition.perRecord)
    throw new Error(`${definition.page} is not kept per record: its hook is made by pageFieldHook`);
  return function useRecordField<T>(record: string, field: Field, initial: Initial<T>) {
    return useStoredField<T>(`${definition.page}.${record}.${field}`, initial, definition.fields[field]);
  };
}
