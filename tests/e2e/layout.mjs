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
  await atEverySize(page, () => assertOneLeftEdge(page));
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

/** Runs the check in each window size; the page ends in the first window. */
export async function atEverySize(page, check) {
  for (const size of WINDOW_SIZES) {
    await page.setViewportSize(size);
    await check(`${size.width}×${size.height}`);
  }
  await page.setViewportSize(WINDOW_SIZES[0]);
}

/** The element shows all it holds without a sideways scroll, at each window size. */
export async function assertNoSidewaysScrollAtEverySize(locator) {
  await atEverySize(locator.page(), async (size) => {
    const { scrollWidth, clientWidth } = await locator.evaluate((element) => ({ scrollWidth: element.scrollWidth, clientWidth: element.clientWidth }));
    assert.ok(scrollWidth <= clientWidth, `${size}: ${scrollWidth} px of content in a box ${clientWidth} px wide`);
  });
}

/** The second element is drawn below the first, and comes after it for a reader too. */
export async function assertBelow(first, second) {
  const firstBox = await first.boundingBox();
  const secondBox = await second.boundingBox();
  assert.ok(firstBox && secondBox, "both elements are shown");
  assert.ok(secondBox.y >= firstBox.y + firstBox.height, `${JSON.stringify(secondBox)} below ${JSON.stringify(firstBox)}`);
  const follows = await first.evaluate((element, other) => Boolean(element.compareDocumentPosition(other) & Node.DOCUMENT_POSITION_FOLLOWING), await second.elementHandle());
  assert.ok(follows, "the second element follows the first in the page");
}

/** The elements that stand side by side (one top) have one height, at each window size. */
export async function assertRowsLevelAtEverySize(locator) {
  await atEverySize(locator.page(), async (size) => {
    const boxes = await locator.evaluateAll((elements) =>
      elements.map((element) => {
        const box = element.getBoundingClientRect();
        return { top: Math.round(box.top), height: Math.round(box.height) };
      }),
    );
    assert.ok(boxes.length > 1, "several elements to compare");
    const rows = new Set(boxes.map(({ top }) => top));
    assert.ok(rows.size < boxes.length, `${size}: some elements share a row: ${JSON.stringify(boxes)}`);
    for (const rowTop of rows) {
      const heights = boxes.filter(({ top }) => top === rowTop).map(({ height }) => height);
      assert.ok(Math.max(...heights) - Math.min(...heights) <= 1, `${size}: heights of a row: ${JSON.stringify(boxes)}`);
    }
  });
}

/**
 * Each line of the path after its first starts right after a separator ("/" or "\"): a folder's
 * name is never cut across two lines. At each window size; the path must hold more than one line
 * at one size at least, or the check would prove nothing.
 */
export async function assertPathWrapsAtSeparatorsAtEverySize(locator) {
  let wrapped = false;
  await atEverySize(locator.page(), async (size) => {
    const lines = await locator.evaluate((element) => {
      const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
      const found = [];
      let lastTop = null;
      for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
        for (let index = 0; index < node.data.length; index += 1) {
          const range = document.createRange();
          range.setStart(node, index);
          range.setEnd(node, index + 1);
          const box = range.getBoundingClientRect();
          if (box.width === 0) continue;
          if (lastTop === null || box.top > lastTop + box.height / 2) found.push("");
          lastTop = box.top;
          found[found.length - 1] += node.data[index];
        }
      }
      return found;
    });
    assert.equal(lines.join(""), await locator.textContent(), `${size}: the whole path is drawn`);
    for (const line of lines.slice(0, -1)) assert.match(line, /[/\\]$/, `${size}: lines of the path: ${JSON.stringify(lines)}`);
    wrapped ||= lines.length > 1;
  });
  assert.ok(wrapped, "the path takes more than one line at one window size at least");
}
