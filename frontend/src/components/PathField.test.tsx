// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { PathField } from "./PathField";

const LONG_PATH = "/media/studio/DISQUE_SAUVEGARDE_2/Mariages/2025/MARIAGE_LEA_HUGO_2025/02_RUSHS/PHOTO";

/** A field as the browser lays it out: `width` pixels of text in a narrower box. */
function showField(value: string, width: number) {
  const view = render(<PathField label="Destination principale" value={value} placeholder="aucune" />);
  const field = screen.getByRole<HTMLInputElement>("textbox", { name: "Destination principale" });
  Object.defineProperty(field, "scrollWidth", { configurable: true, get: () => width });
  return { field, view };
}

/** The resize observers the fields made: each one's callback, element watched, and whether it was let go. */
function watchResizes() {
  const observers: { resized: () => void; watched: Element | null; disconnected: boolean }[] = [];
  vi.stubGlobal(
    "ResizeObserver",
    class {
      private readonly entry = { resized: () => {}, watched: null as Element | null, disconnected: false };
      constructor(callback: () => void) {
        this.entry.resized = callback;
        observers.push(this.entry);
      }
      observe(element: Element) {
        this.entry.watched = element;
      }
      disconnect() {
        this.entry.disconnected = true;
      }
    },
  );
  return observers;
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("PathField", () => {
  it("shows the end of a long path, and the whole path in its tooltip", () => {
    const { field, view } = showField("", 0);
    expect(field.getAttribute("title")).toBeNull();
    expect(field.placeholder).toBe("aucune");

    Object.defineProperty(field, "scrollWidth", { configurable: true, get: () => 640 });
    view.rerender(<PathField label="Destination principale" value={LONG_PATH} placeholder="aucune" />);
    expect(field.value).toBe(LONG_PATH);
    expect(field.readOnly).toBe(true);
    expect(field.scrollLeft).toBe(640);
    expect(field.getAttribute("title")).toBe(LONG_PATH);
  });

  it("goes back to the end when the focus leaves it", () => {
    const { field } = showField(LONG_PATH, 640);
    field.scrollLeft = 0;
    fireEvent.blur(field);
    expect(field.scrollLeft).toBe(640);
  });

  it("shows the end again once the field is narrowed, unless the user is in it", () => {
    const observers = watchResizes();
    const { field, view } = showField(LONG_PATH, 640);
    const [observer] = observers;
    expect(observer?.watched).toBe(field);

    // A narrower window leaves the field scrolled from the left: the path's end is cut off.
    field.scrollLeft = 0;
    observer?.resized();
    expect(field.scrollLeft).toBe(640);

    field.focus();
    field.scrollLeft = 120;
    observer?.resized();
    expect(field.scrollLeft).toBe(120);

    view.unmount();
    expect(observer?.disconnected).toBe(true);
  });
});
