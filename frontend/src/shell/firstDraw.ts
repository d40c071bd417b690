/**
 * What the first drawing of the interface waits for: the answers the first page asked for while
 * the bundle was still starting, and the faces it is drawn in. Drawn once with them, the page is
 * not drawn a first time half empty and in fallback faces, then laid out and drawn again. The
 * wait is bounded: a slow answer or face never holds the interface back for long.
 */
export const FIRST_DRAW_WAIT_MS = 250;

const held: Promise<unknown>[] = [];

/** Holds the first drawing until `until` settles, fulfilled or not (within the bound). */
export function holdFirstDraw(until: Promise<unknown>): void {
  held.push(until);
}

/** Settles once everything held has settled, or after `limitMs`, whichever comes first. */
export function firstDrawReady(limitMs: number = FIRST_DRAW_WAIT_MS): Promise<void> {
  const everything = Promise.allSettled(held).then(() => undefined);
  const bound = new Promise<void>((resolve) => setTimeout(resolve, limitMs));
  return Promise.race([everything, bound]);
}
