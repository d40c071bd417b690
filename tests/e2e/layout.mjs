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
 * Measured in the page, on the element given or, without one, on the page's column and its
 * toasts: the paths drawn (words holding a "/" or "\") that a line cuts elsewhere than right after
 * a separator, each shown around the cut, and how many paths take more than one line. A word ends
 * at a space or at the edge of its block (a cell, a paragraph, a flex item). For an element, also
 * every letter it draws, to show that none is lost.
 */
function measurePathWraps(element) {
  const separator = /[/\\]/;
  const blockOf = (start) => {
    for (let current = start; ; current = current.parentElement) {
      if (current instanceof SVGElement || current.parentElement === null) return current;
      const display = getComputedStyle(current).display;
      if (!display.startsWith("inline") && display !== "contents") return current;
    }
  };
  const found = { cuts: [], wrapped: 0, drawn: "" };
  const measureWord = (letters) => {
    const word = letters.map(({ node, index }) => node.data[index]).join("");
    const path = separator.test(word);
    if (!path && !element) return;
    let previous = null;
    let lines = 1;
    letters.forEach(({ node, index }, position) => {
      const range = document.createRange();
      range.setStart(node, index);
      range.setEnd(node, index + 1);
      const box = range.getBoundingClientRect();
      if (box.width === 0) return;
      found.drawn += word[position];
      if (previous !== null && box.top > previous.top + previous.height / 2) {
        lines += 1;
        if (path && !separator.test(previous.letter)) found.cuts.push(`${word.slice(0, position)}⏎${word.slice(position)}`);
      }
      previous = { top: box.top, height: box.height, letter: word[position] };
    });
    if (path && lines > 1) found.wrapped += 1;
  };
  const roots = element ? [element] : Array.from(document.querySelectorAll('main, [aria-live="polite"]'));
  for (const root of roots) {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    let letters = [];
    let block = null;
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
      const nodeBlock = blockOf(node.parentElement);
      if (nodeBlock !== block) {
        measureWord(letters);
        letters = [];
        block = nodeBlock;
      }
      for (let index = 0; index < node.data.length; index += 1) {
        if (/\s/.test(node.data[index])) {
          measureWord(letters);
          letters = [];
        } else {
          letters.push({ node, index });
        }
      }
    }
    measureWord(letters);
  }
  return found;
}

/**
 * No path on the page (its column and its toasts) is cut inside a folder's name, at any window
 * size: a line ends after a separator. Returns how many times a path took more than one line.
 */
export async function assertNoPathCutAtEverySize(page) {
  let wrapped = 0;
  await atEverySize(page, async (size) => {
    const found = await page.evaluate(measurePathWraps, null);
    assert.deepEqual(found.cuts, [], `${size}: paths cut inside a name`);
    wrapped += found.wrapped;
  });
  return wrapped;
}

/**
 * The text's paths wrap only after a separator, in the window as it is, and one of them does take
 * more than one line, or the check would prove nothing. For a toast, gone after a few seconds.
 */
export async function assertPathWrapsAtSeparators(locator) {
  const found = await locator.evaluate(measurePathWraps);
  assert.deepEqual(found.cuts, [], "paths cut inside a name");
  assert.ok(found.wrapped > 0, "a path takes more than one line");
}

/**
 * Each line of the path after its first starts right after a separator ("/" or "\"): a folder's
 * name is never cut across two lines. At each window size; the path must hold more than one line
 * at one size at least, or the check would prove nothing.
 */
export async function assertPathWrapsAtSeparatorsAtEverySize(locator) {
  let wrapped = false;
  await atEverySize(locator.page(), async (size) => {
    const found = await locator.evaluate(measurePathWraps);
    assert.equal(found.drawn, (await locator.textContent()).replace(/\s/g, ""), `${size}: the whole path is drawn`);
    assert.deepEqual(found.cuts, [], `${size}: the path cut inside a name`);
    wrapped ||= found.wrapped > 0;
  });
  assert.ok(wrapped, "the path takes more than one line at one window size at least");
}

/**
 * A read-only path field shows the end of its path, the part that tells one folder from another,
 * in each window size in turn: after the window is narrowed too. The path must overflow the field
 * at one size at least, or the check would prove nothing. A bounded wait at each size: the field
 * follows its new width before the next frame.
 */
export async function assertPathEndShownAtEverySize(field) {
  let overflowed = false;
  await atEverySize(field.page(), async (size) => {
    const element = await field.elementHandle();
    await field
      .page()
      .waitForFunction((input) => input.scrollLeft >= input.scrollWidth - input.clientWidth - 1, element, { timeout: 5_000 })
      .catch(async () => {
        const shown = await field.evaluate((input) => ({ scrollLeft: input.scrollLeft, hidden: input.scrollWidth - input.clientWidth }));
        assert.fail(`${size}: the path's end is out of sight: ${JSON.stringify(shown)}`);
      });
    overflowed ||= await field.evaluate((input) => input.scrollWidth > input.clientWidth);
  });
  assert.ok(overflowed, "the path is wider than its field at one window size at least");
}
