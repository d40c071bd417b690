// Test support: a window with storages and window events, for services tested outside a browser.

import { vi } from "vitest";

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
