// After a reload the page has forgotten its running backup, but the bridge's launch registry still
// holds the launch's key and request id. Relaunching those exact arguments reuses the request id,
// so the core answers with the operation it already runs (or its stored result) and starts nothing.
// A registry entry alone is not proof that the core knows the request (a refused start leaves its
// entry too), so a launch is followed again only while the core runs a backup of its project; a
// backup that finished meanwhile is only shown from its stored result, never launched again, so
// that a refused start can never turn into a backup nobody asked for.

import {
  getManagedOperation,
  isActiveOperation,
  launchArguments,
  launchKey,
  listManagedOperations,
  readLaunchRegistry,
  type LaunchRegistryEntry,
  type ManagedOperation,
} from "../../services/bridge";
import type { StoredBackupSummary } from "./backupModel";

export const BACKUP_COMMAND = "run_backup";

export interface BackupLaunch {
  source: string;
  destinations: string[];
  projectId: string | null;
}

/** The backup arguments a registry key was made of, or null for another command or form. */
export function parseBackupLaunch(key: string): BackupLaunch | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(key);
  } catch {
    return null;
  }
  if (!Array.isArray(parsed) || parsed.length !== 2 || parsed[0] !== BACKUP_COMMAND) return null;
  const args: unknown = parsed[1];
  if (typeof args !== "object" || args === null) return null;
  const { source, destinations, projectId } = args as Record<string, unknown>;
  if (typeof source !== "string") return null;
  if (!Array.isArray(destinations) || !destinations.every((item) => typeof item === "string")) return null;
  if (projectId !== null && typeof projectId !== "string") return null;
  return { source, destinations, projectId };
}

/**
 * The backups of the registry that the page's own call, made now, would key identically (same
 * arguments, launched on the active project), newest first: only those reuse their request id,
 * and only those belong to the page state shown now.
 */
export function reproducibleBackups(entries: readonly LaunchRegistryEntry[]): BackupLaunch[] {
  const launches: BackupLaunch[] = [];
  for (const entry of entries) {
    const launch = parseBackupLaunch(entry.key);
    if (launch && backupLaunchKey(launch) === entry.key) launches.push(launch);
  }
  return launches.reverse();
}

/** The arguments the page sends for a backup; the bridge adds the active project. */
export function backupArguments(launch: Pick<BackupLaunch, "source" | "destinations">): {
  source: string;
  destinations: string[];
} {
  return { source: launch.source, destinations: launch.destinations };
}

function sameDestinations(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((item, index) => item === b[index]);
}

/**
 * A stored result that is a backup of exactly these arguments. Its source and destinations are
 * checked; the rest is the core's own record, whose missing lists `readBackupSummary` fills.
 */
function isBackupOf(stored: unknown, launch: BackupLaunch): stored is StoredBackupSummary {
  if (typeof stored !== "object" || stored === null) return false;
  const { source, destinations } = stored as { source?: unknown; destinations?: unknown };
  return (
    source === launch.source &&
    Array.isArray(destinations) &&
    destinations.every((destination) => typeof destination === "string") &&
    sameDestinations(destinations, launch.destinations)
  );
}

/** The stored result of a finished backup, when it is a backup of exactly these arguments. */
async function storedResultOf(operation: ManagedOperation, launch: BackupLaunch): Promise<StoredBackupSummary | null> {
  const detail = await getManagedOperation(operation.id);
  if (!detail.summaryJson) return null;
  try {
    const summary: unknown = JSON.parse(detail.summaryJson);
    return isBackupOf(summary, launch) ? summary : null;
  } catch {
    return null;
  }
}

// The core writes a studio-wide operation's project as null; an absent key means the same.
function ofLaunchProject(operation: ManagedOperation, launch: BackupLaunch): boolean {
  return (operation.projectId ?? null) === launch.projectId;
}

/** What the page finds after a reload: a backup to follow again, or one already finished. */
export type BackupToResume =
  { kind: "running"; launch: BackupLaunch } | { kind: "finished"; launch: BackupLaunch; summary: StoredBackupSummary };

/**
 * The backup launch to take up again, if any: one whose project has a backup running (followed by
 * launching it again, which reuses its request id), or one whose stored result (finished while the
 * page was away) is a backup of exactly its arguments.
 */
export async function findBackupToResume(): Promise<BackupToResume | null> {
  let launches: BackupLaunch[];
  try {
    launches = reproducibleBackups(readLaunchRegistry());
  } catch {
    // A damaged registry blocks launches; the operations centre tells the user.
    return null;
  }
  if (launches.length === 0) return null;

  const backups = (await listManagedOperations(20)).filter((operation) => operation.command === BACKUP_COMMAND);
  const running = launches.find((launch) =>
    backups.some((operation) => isActiveOperation(operation) && ofLaunchProject(operation, launch)),
  );
  if (running) return { kind: "running", launch: running };

  for (const launch of launches) {
    const finished = backups.find(
      (operation) =>
        (operation.status === "done" || operation.status === "partial") && ofLaunchProject(operation, launch),
    );
    const summary = finished ? await storedResultOf(finished, launch) : null;
    if (summary !== null) return { kind: "finished", launch, summary };
  }
  return null;
}

/** The registry key of a backup launch, as the page's own call would make it now. */
export function backupLaunchKey(launch: Pick<BackupLaunch, "source" | "destinations">): string {
  return launchKey(BACKUP_COMMAND, launchArguments(backupArguments(launch)));
}
