// What a photographer sees of the layout, measured in the browser: the edges and heights the eye
// compares, and whether what just started is in the window.
import assert from "node:assert/strict";
import { WINDOW_SIZES } from "./support.mjs";

/**
 * The header's title tile, the operations strip's first word, the page's heading and the page's
 * column all start at one left edge.
 */
export async function assertOneLeftEdge(page) {
  const edges = await page.evaluate(() => {
    const main = document.querySelector("main");
    const column = main.parentElement;
    const textLeft = (element) => {
      const range = document.createRange();
      range.selectNodeContents(element);
      return range.getBoundingClientRect().left;
    };
    return {
      header: column.querySelector(":scope > header").firstElementChild.getBoundingClientRect().left,
      operations: textLeft(document.getElementById("operations-center").querySelector("button")),
      heading: main.querySelector("h1").getBoundingClientRect().left,
      page: main.firstElementChild.getBoundingClientRect().left,
    };
  });
  const lefts = Object.values(edges).map(Math.round);
  assert.ok(Math.max(...lefts) - Math.min(...lefts) <= 1, `left edges: ${JSON.stringify(edges)}`);
}

/** The one left edge at each window size; the page ends in the first window. */
export async function assertOneLeftEdgeAtEverySize(page) {
  for (const size of WINDOW_SIZES) {
    await page.setViewportSize(size);
    await assertOneLeftEdge(page);
  }
  await page.setViewportSize(WINDOW_SIZES[0]);
}

/** The figures of the stat tiles standing side by side are at one height, whatever their labels. */
export async function assertFiguresLevel(page) {
  const tiles = await page.evaluate(() =>
    Array.from(document.querySelectorAll("main .tabular-nums"), (figure) => ({
      tile: Math.round(figure.closest(".glass").getBoundingClientRect().top),
      figure: Math.round(figure.getBoundingClientRect().top),
    })),
  );
  assert.equal(tiles.length, 5, "the dashboard's five figures");
  for (const rowTop of new Set(tiles.map(({ tile }) => tile))) {
    const tops = tiles.filter(({ tile }) => tile === rowTop).map(({ figure }) => figure);
    assert.ok(Math.max(...tops) - Math.min(...tops) <= 1, `figures of a row: ${JSON.stringify(tiles)}`);
  }
}

/**
 * Waits until the element is wholly in sight: under the sticky header and above the window's
 * bottom (a smooth scroll may still be gliding). A bounded wait.
 */
export async function waitUntilInSight(locator) {
  await locator.page().waitForFunction(
    (element) => {
      const box = element.getBoundingClientRect();
      const header = document.querySelector("main").parentElement.querySelector(":scope > header").getBoundingClientRect();
      return box.top >= header.bottom && box.bottom <= window.innerHeight;
    },
    await locator.elementHandle(),
    { timeout: 10_000 },
  );
}
