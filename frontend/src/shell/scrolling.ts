// Bringing something into view the way the user's system asks: gliding, or at once for people who
// asked for less motion.

const REDUCED_MOTION = "(prefers-reduced-motion: reduce)";

export function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(REDUCED_MOTION).matches;
}

/**
 * Scrolls the element into view: by default the least needed for it to be seen whole, or to its
 * top ("start") for something taller than the window. A glide can be cut short by the page's own
 * updates; `at once` is for what must be seen the moment it appears.
 */
export function bringIntoView(element: Element | null, block: ScrollLogicalPosition = "nearest", atOnce = false): void {
  element?.scrollIntoView({ behavior: atOnce || prefersReducedMotion() ? "auto" : "smooth", block });
}
