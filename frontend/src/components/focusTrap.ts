// Keeps the keyboard inside a modal surface: Tab and Shift+Tab cycle through what it holds,
// Escape asks it to close, and the focus goes back where it was once the surface is gone. Any
// dialog of the interface can use it.

import { useEffect, useRef, type KeyboardEvent, type RefObject } from "react";

/** Marks the element a trap focuses first; without one, the first focusable element. */
export const INITIAL_FOCUS_ATTRIBUTE = "data-initial-focus";

const FOCUSABLE_SELECTOR = [
  "a[href]",
  "area[href]",
  "button:not([disabled])",
  'input:not([disabled]):not([type="hidden"])',
  "select:not([disabled])",
  "textarea:not([disabled])",
  "iframe",
  '[contenteditable]:not([contenteditable="false"])',
  "[tabindex]",
].join(",");

/** The elements inside `container` that Tab can reach, in document order. */
export function focusableElements(container: ParentNode): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(FOCUSABLE_SELECTOR)).filter(
    (element) => element.tabIndex >= 0 && !element.closest("[inert]") && !(element as HTMLButtonElement).disabled,
  );
}

/**
 * Where Tab (or Shift+Tab when `backwards`) leads from position `current` in a ring of `count`
 * elements; a position outside the ring (the focus sits on the surface itself) enters it at the
 * first element, or at the last one backwards. -1 when there is nothing to focus.
 */
export function nextFocusIndex(current: number, count: number, backwards: boolean): number {
  if (count <= 0) return -1;
  if (current < 0 || current >= count) return backwards ? count - 1 : 0;
  return (current + (backwards ? count - 1 : 1)) % count;
}

/** Moves the focus one step along the ring of `container`'s focusable elements. */
function cycleFocus(container: HTMLElement, backwards: boolean): void {
  const elements = focusableElements(container);
  const active = document.activeElement;
  const current = active instanceof HTMLElement ? elements.indexOf(active) : -1;
  const next = nextFocusIndex(current, elements.length, backwards);
  (next < 0 ? container : elements[next])?.focus();
}

/**
 * Traps the focus in the element given `ref` while the calling component is mounted. On mount the
 * focus goes to the element marked with `data-initial-focus` (else the first focusable one, else
 * the surface itself, which should then carry tabIndex -1); on unmount it returns to the element
 * that had it before. The returned handler goes on the surface's `onKeyDown`.
 */
export function useFocusTrap<T extends HTMLElement>(
  ref: RefObject<T | null>,
  onEscape: () => void,
): (event: KeyboardEvent) => void {
  const escape = useRef(onEscape);
  useEffect(() => {
    escape.current = onEscape;
  });

  useEffect(() => {
    const container = ref.current;
    if (container === null) return undefined;
    const previous = document.activeElement;
    const initial =
      container.querySelector<HTMLElement>(`[${INITIAL_FOCUS_ATTRIBUTE}]`) ??
      focusableElements(container)[0] ??
      container;
    initial.focus();
    return () => {
      if (previous instanceof HTMLElement && previous.isConnected) previous.focus();
    };
  }, [ref]);

  return (event: KeyboardEvent) => {
    const container = ref.current;
    if (container === null) return;
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      escape.current();
    } else if (event.key === "Tab") {
      event.preventDefault();
      cycleFocus(container, event.shiftKey);
    }
  };
}
