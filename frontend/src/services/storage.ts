// Small guarded access to the web view's storages. Reading never throws: a storage that cannot be
// read (disabled, or absent outside a browser) reads as empty. Writing throws, so that a caller who
// relies on a written value (the launch registry) learns that it was not kept.

function localStore(): Storage | null {
  try {
    return typeof window === "undefined" ? null : window.localStorage;
  } catch {
    return null;
  }
}

export function readLocal(key: string): string | null {
  try {
    return localStore()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeLocal(key: string, value: string): void {
  const store = localStore();
  if (!store) throw new Error("Stockage local indisponible.");
  store.setItem(key, value);
}

export function removeLocal(key: string): void {
  try {
    localStore()?.removeItem(key);
  } catch {
    // A key that cannot be removed stays; the callers tolerate a stale copy.
  }
}

/** Local storage key holding the active project id (absent when none). */
export const ACTIVE_PROJECT_KEY = "zvkd-active-project";

/** The active project id as stored; storage is the reference every service reads. */
export function readActiveProjectId(): string | null {
  const stored = readLocal(ACTIVE_PROJECT_KEY);
  return stored === null || stored === "" ? null : stored;
}

/** Dispatches a plain window event (no-op outside a browser). */
export function dispatchWindowEvent(event: Event): void {
  if (typeof window !== "undefined") window.dispatchEvent(event);
}
