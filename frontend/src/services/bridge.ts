// The page's road to the core. Plain commands are called directly; long commands are started as
// managed operations with a request id of our own, kept in local storage until their outcome is
// known (so a reload or a crash reuses it instead of starting the work twice), and followed by
// polling until they end.

import { useEffect, useRef } from "react";
import { invoke, listen, type HostEvent } from "../platform";
import {
  COMMAND_KINDS,
  MANAGED_COMMANDS,
  type CommandArguments,
  type CommandName,
  type CommandResults,
  type ManagedCommandName,
  type ManagedOperation,
  type ProgressEvents,
  type ProgressPayload,
  type Project,
  type ProjectInput,
} from "./commands.generated";
import { dispatchWindowEvent, readActiveProjectId, readLocal, removeLocal, writeLocal } from "./storage";

export { MANAGED_COMMANDS };
export type {
  CommandArguments,
  CommandName,
  CommandResults,
  ManagedCommandName,
  ManagedOperation,
  ProgressEvents,
  ProgressPayload,
};

/** True for a long command, which is never called directly but started as a managed operation. */
export function isManagedCommand(command: string): command is ManagedCommandName {
  return Object.hasOwn(COMMAND_KINDS, command) && COMMAND_KINDS[command as CommandName] === "managed";
}

/** A command's arguments as the core reads them; they may be left out when the command needs none. */
export type ArgumentList<N extends CommandName> =
  Record<never, never> extends CommandArguments[N] ? [args?: CommandArguments[N]] : [args: CommandArguments[N]];

export type CommandArgs = Record<string, unknown>;

/** Window event: the list of operations may have changed (launch, end, retry). */
export const OPERATIONS_CHANGED_EVENT = "zvkd-operations-changed";
/** Window event: unfold the operations centre and bring it into view. */
export const OPEN_OPERATIONS_EVENT = "zvkd-open-operations";

export const LAUNCH_REGISTRY_KEY = "zvkd-unresolved-operations";
/** The single-entry registry of an earlier version, read when the list is absent. */
export const LEGACY_LAUNCH_REGISTRY_KEY = "zvkd-unresolved-operation";

export const POLL_INTERVAL_MS = 400;

export const CLOSING_MESSAGE = "La fermeture est en cours : aucun nouveau traitement ne peut démarrer.";
export const UNREADABLE_REGISTRY_MESSAGE =
  "Le registre des lancements en attente est illisible. Consultez le centre des opérations avant toute nouvelle exécution.";
export const UNSTORED_RESULT_MESSAGE = "Résultat non enregistré : consultez le centre des opérations.";
export const MISSING_RESULT_MESSAGE = "Résultat enregistré absent : consultez le centre des opérations.";
export const UNREADABLE_RESULT_MESSAGE = "Résultat enregistré illisible : consultez le centre des opérations.";
export const UNSTORED_RESULT_CLOSE_MESSAGE = "Résultat non enregistré : réessayez son enregistrement avant de fermer.";
const REGISTRY_WRITE_FAILED_MESSAGE = "Le registre des lancements en attente ne peut pas être enregistré : ";

// ---------------------------------------------------------------------------------------------
// Plain commands and events

/** Calls a command by name and gives its reply, or rejects with the core's error text. */
export function invokeCommand<N extends Exclude<CommandName, ManagedCommandName>>(
  command: N,
  ...[args]: ArgumentList<N>
): Promise<CommandResults[N]> {
  return invoke<CommandResults[N]>(command, args ?? {});
}

/**
 * The call every page uses: a plain command is invoked directly; a long command is launched as a
 * managed operation and gives the command's parsed result. The name, the arguments and the result
 * are those of the core's command table (commands.generated.ts).
 */
export function callCommand<N extends CommandName>(command: N, ...[args]: ArgumentList<N>): Promise<CommandResults[N]> {
  const given: CommandArgs = args ?? {};
  return isManagedCommand(command)
    ? launchManaged<CommandResults[N]>(command, given)
    : invoke<CommandResults[N]>(command, given);
}

/**
 * Subscribes to a core event; resolves with the unsubscribe function. The program has one window
 * and the core addresses no event to a particular window, so a window name changes nothing here.
 */
export function listenEvent<E extends keyof ProgressEvents>(
  event: E,
  handler: (event: HostEvent<ProgressEvents[E]>) => void,
  _windowName?: string,
): Promise<() => void> {
  return listen<ProgressEvents[E]>(event, handler);
}

export function listManagedOperations(limit = 20): Promise<ManagedOperation[]> {
  return invokeCommand("list_managed_operations", { limit });
}

export function getManagedOperation(id: string): Promise<ManagedOperation> {
  return invokeCommand("get_managed_operation", { id });
}

export function retryManagedOperationPersistence(id: string): Promise<ManagedOperation> {
  return invokeCommand("retry_managed_operation_persistence", { id });
}

export function isActiveOperation(operation: Pick<ManagedOperation, "status">): boolean {
  return operation.status === "queued" || operation.status === "running";
}

export function hasPersistenceError(operation: Pick<ManagedOperation, "persistenceError">): boolean {
  return operation.persistenceError;
}

// ---------------------------------------------------------------------------------------------
// Launch registry

export interface LaunchRegistryEntry {
  key: string;
  requestId: string;
}

function isRegistryEntry(value: unknown): value is LaunchRegistryEntry {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  const entry = value as Record<string, unknown>;
  return typeof entry.key === "string" && typeof entry.requestId === "string";
}

/** The pending launches, oldest first; throws the unreadable-registry message when damaged. */
export function readLaunchRegistry(): LaunchRegistryEntry[] {
  const current = readLocal(LAUNCH_REGISTRY_KEY);
  if (current !== null) {
    const parsed = parseJsonOrUndefined(current);
    if (!Array.isArray(parsed) || !parsed.every(isRegistryEntry)) throw new Error(UNREADABLE_REGISTRY_MESSAGE);
    return parsed.map(({ key, requestId }) => ({ key, requestId }));
  }
  const legacy = readLocal(LEGACY_LAUNCH_REGISTRY_KEY);
  if (legacy === null) return [];
  const parsed = parseJsonOrUndefined(legacy);
  if (!isRegistryEntry(parsed)) throw new Error(UNREADABLE_REGISTRY_MESSAGE);
  return [{ key: parsed.key, requestId: parsed.requestId }];
}

function writeLaunchRegistry(entries: LaunchRegistryEntry[]): void {
  try {
    writeLocal(LAUNCH_REGISTRY_KEY, JSON.stringify(entries));
  } catch (error) {
    // Without a kept request id a reload could start the same work twice: refuse instead.
    throw new Error(REGISTRY_WRITE_FAILED_MESSAGE + errorMessageOf(error), { cause: error });
  }
  removeLocal(LEGACY_LAUNCH_REGISTRY_KEY);
}

function requestIdFor(key: string): string {
  const entries = readLaunchRegistry();
  const known = entries.find((entry) => entry.key === key);
  if (known) return known.requestId;
  const requestId = randomUuid();
  writeLaunchRegistry([...entries, { key, requestId }]);
  return requestId;
}

/** Drops the pending launch of a key whose outcome the caller obtained otherwise. */
export function forgetPendingLaunch(key: string): void {
  let entries: LaunchRegistryEntry[];
  try {
    entries = readLaunchRegistry();
  } catch {
    return;
  }
  const pending = entries.find((entry) => entry.key === key);
  if (pending) forgetRequestId(pending.requestId);
}

function forgetRequestId(requestId: string): void {
  let entries: LaunchRegistryEntry[];
  try {
    entries = readLaunchRegistry();
  } catch {
    // A damaged registry is left for the user to see; nothing sound can be removed from it.
    return;
  }
  try {
    writeLaunchRegistry(entries.filter((entry) => entry.requestId !== requestId));
  } catch {
    // The outcome is known; a stale entry only makes the next identical call replay it.
  }
}

/** A random version 4 UUID, also where `crypto.randomUUID` is not offered (non-secure origins). */
export function randomUuid(): string {
  if (typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = ((bytes[6] ?? 0) & 0x0f) | 0x40;
  bytes[8] = ((bytes[8] ?? 0) & 0x3f) | 0x80;
  const hex = Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

// ---------------------------------------------------------------------------------------------
// Managed launches

export interface LaunchOptions {
  /** Receives the operation record at its start and at every poll. */
  onOperation?: (operation: ManagedOperation) => void;
}

interface InFlightLaunch {
  promise: Promise<unknown>;
  observers: Set<(operation: ManagedOperation) => void>;
}

const inFlight = new Map<string, InFlightLaunch>();
let closing = false;

/** True while the window is closing: every managed launch is then refused. */
export function isClosing(): boolean {
  return closing;
}

/** Set by the close guard for the length of a close attempt. */
export function setClosing(value: boolean): void {
  closing = value;
}

/** The launch arguments: a copy of the call's arguments whose `projectId` is a text or null. */
export function launchArguments(args: CommandArgs): CommandArgs & { projectId: string | null } {
  const projectId = typeof args.projectId === "string" ? args.projectId : readActiveProjectId();
  return { ...args, projectId };
}

/** Identical calls (same name, same arguments in the same key order) give the same key. */
export function launchKey(command: string, launchArgs: CommandArgs): string {
  return JSON.stringify([command, launchArgs]);
}

/**
 * Starts a long command as a managed operation (or joins the identical launch in progress),
 * follows it to its end and gives the command's parsed result. A "partial" end is a success:
 * the result itself carries the problems.
 */
export function launchManaged<T = unknown>(
  command: string,
  args: CommandArgs = {},
  options: LaunchOptions = {},
): Promise<T> {
  if (closing) return Promise.reject(new Error(CLOSING_MESSAGE));
  const launchArgs = launchArguments(args);
  const key = launchKey(command, launchArgs);

  const running = inFlight.get(key);
  if (running) {
    if (options.onOperation) running.observers.add(options.onOperation);
    return running.promise as Promise<T>;
  }

  const observers = new Set<(operation: ManagedOperation) => void>();
  if (options.onOperation) observers.add(options.onOperation);
  const notify = (operation: ManagedOperation) => {
    for (const observer of Array.from(observers)) observer(operation);
  };
  const promise = followLaunch(command, launchArgs, key, notify);
  inFlight.set(key, { promise, observers });
  const remove = () => {
    if (inFlight.get(key)?.promise === promise) inFlight.delete(key);
  };
  promise.then(remove, remove);
  return promise as Promise<T>;
}

async function followLaunch(
  command: string,
  launchArgs: CommandArgs & { projectId: string | null },
  key: string,
  notify: (operation: ManagedOperation) => void,
): Promise<unknown> {
  const requestId = requestIdFor(key);
  let operation = await invokeCommand("start_managed_operation", {
    requestId,
    command,
    args: launchArgs,
    projectId: launchArgs.projectId,
  });
  dispatchWindowEvent(new Event(OPERATIONS_CHANGED_EVENT));
  notify(operation);
  while (isActiveOperation(operation)) {
    await delay(POLL_INTERVAL_MS);
    operation = await getManagedOperation(operation.id);
    notify(operation);
  }
  dispatchWindowEvent(new Event(OPERATIONS_CHANGED_EVENT));
  return outcomeOf(operation, requestId);
}

/** Applies the outcome rules to a finished record; the registry entry goes only with a final answer. */
function outcomeOf(operation: ManagedOperation, requestId: string): unknown {
  if (hasPersistenceError(operation)) throw new Error(operation.errorMessage ?? UNSTORED_RESULT_MESSAGE);
  if (operation.status !== "done" && operation.status !== "partial") {
    forgetRequestId(requestId);
    throw new Error(operation.errorMessage ?? `Opération ${operation.status}. Consultez son rapport.`);
  }
  if (operation.summaryJson === null || operation.summaryJson === undefined) throw new Error(MISSING_RESULT_MESSAGE);
  let result: unknown;
  try {
    result = JSON.parse(operation.summaryJson);
  } catch {
    throw new Error(UNREADABLE_RESULT_MESSAGE);
  }
  forgetRequestId(requestId);
  return result;
}

/** Resolves once every launch in progress has settled, whatever its outcome. */
export async function settleInFlightLaunches(): Promise<void> {
  while (inFlight.size > 0) {
    await Promise.allSettled(Array.from(inFlight.values(), (launch) => launch.promise));
  }
}

/**
 * The close's wait: refuses new launches, waits for ours, then until none of the 20 most recent
 * operations is queued or running. A result held in memory stops the wait. On failure the
 * refusal is lifted again and the failure passed on.
 */
export async function waitForQuiet(): Promise<void> {
  closing = true;
  try {
    await settleInFlightLaunches();
    for (;;) {
      const operations = await listManagedOperations(20);
      const held = operations.find(hasPersistenceError);
      if (held) throw new Error(held.errorMessage ?? UNSTORED_RESULT_CLOSE_MESSAGE);
      if (!operations.some(isActiveOperation)) return;
      await delay(POLL_INTERVAL_MS);
    }
  } catch (error) {
    closing = false;
    throw error;
  }
}

// ---------------------------------------------------------------------------------------------
// Progress events

export type ProgressSubscribe = (handler: (payload: ProgressPayload) => void) => Promise<() => void>;

/** The "<area>://progress" events of the long commands: those whose payload is a ProgressPayload. */
export type OperationProgressEvent = {
  [E in keyof ProgressEvents]: ProgressEvents[E] extends ProgressPayload ? E : never;
}[keyof ProgressEvents];

/** A subscribe function for one progress event; create it once per page, outside rendering. */
export function progressSubscriber(eventName: OperationProgressEvent): ProgressSubscribe {
  return (handler) => listenEvent(eventName, (event) => handler(event.payload));
}

/**
 * Keeps one subscription alive while the page is mounted. A subscription that completes after
 * the page left is dropped at once; a failed one reaches the error callback.
 */
export function useProgressEvents(
  subscribe: ProgressSubscribe,
  onProgress: (payload: ProgressPayload) => void,
  onError: (error: unknown) => void,
): void {
  const progressRef = useRef(onProgress);
  const errorRef = useRef(onError);
  progressRef.current = onProgress;
  errorRef.current = onError;

  useEffect(() => followProgress(subscribe, progressRef, errorRef), [subscribe]);
}

/** The subscription lifecycle behind `useProgressEvents`; returns the cleanup. */
export function followProgress(
  subscribe: ProgressSubscribe,
  progress: { readonly current: (payload: ProgressPayload) => void },
  failure: { readonly current: (error: unknown) => void },
): () => void {
  let mounted = true;
  let unsubscribe: (() => void) | null = null;
  subscribe((payload) => {
    if (mounted) progress.current(payload);
  }).then(
    (stop) => {
      if (mounted) unsubscribe = stop;
      else stop();
    },
    (error: unknown) => {
      if (mounted) failure.current(error);
    },
  );
  return () => {
    mounted = false;
    unsubscribe?.();
  };
}

// ---------------------------------------------------------------------------------------------
// Plain commands used by several parts of the interface

export type { Project } from "./commands.generated";

export function ping(): Promise<string> {
  return callCommand("ping");
}

export function listProjects(): Promise<Project[]> {
  return callCommand("list_projects");
}

export function getProject(id: string): Promise<Project> {
  return callCommand("get_project", { id });
}

export function createProjectStructure(input: ProjectInput): Promise<Project> {
  return callCommand("create_project_structure", { input });
}

// ---------------------------------------------------------------------------------------------
// Helpers

function parseJsonOrUndefined(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

function errorMessageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function delay(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
