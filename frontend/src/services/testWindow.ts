// Test support: a window with storages and window events, for services tested outside a browser.

import { afterEach, beforeEach, vi } from "vitest";

export class MemoryStorage implements Storage {
  private readonly items = new Map<string, string>();

  get length(): number {
    return this.items.size;
  }

  clear(): void {
    this.items.clear();
  }

  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }

  key(index: number): string | null {
    return Array.from(this.items.keys())[index] ?? null;
  }

  removeItem(key: string): void {
    this.items.delete(key);
  }

  setItem(key: string, value: string): void {
    this.items.set(key, String(value));
  }
}

/** Installs a fresh window; returns its local storage and the names of the events dispatched. */
export function installTestWindow(): { storage: MemoryStorage; dispatched: Event[] } {
  const storage = new MemoryStorage();
  const target = new EventTarget();
  const dispatched: Event[] = [];
  const dispatchEvent = (event: Event) => {
    dispatched.push(event);
    return EventTarget.prototype.dispatchEvent.call(target, event);
  };
  vi.stubGlobal(
    "window",
    Object.assign(target, { localStorage: storage, sessionStorage: new MemoryStorage(), dispatchEvent }),
  );
  return { storage, dispatched };
}

export interface TestWindowView {
  /** The current test's local storage. */
  storage: MemoryStorage;
  /** The window events the current test dispatched. */
  dispatched: Event[];
}

/**
 * A fresh window around every test of the calling file, with fake timers when asked; the view
 * returned holds the current test's storage and events.
 */
export function withTestWindow(options: { fakeTimers?: boolean } = {}): TestWindowView {
  const view: TestWindowView = { storage: new MemoryStorage(), dispatched: [] };
  beforeEach(() => {
    if (options.fakeTimers) vi.useFakeTimers();
    Object.assign(view, installTestWindow());
  });
  afterEach(() => {
    if (options.fakeTimers) vi.useRealTimers();
    vi.unstubAllGlobals();
  });
  return view;
}
