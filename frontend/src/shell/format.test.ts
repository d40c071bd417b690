import { describe, expect, it } from "vitest";
import { formatBytes } from "./format";
import { themeFromStored } from "./theme";

/** The text as written here, with the no-break space a size carries before its unit. */
const unbroken = (text: string) => text.replace(" ", "\u00a0");

describe("formatBytes", () => {
  it.each([
    [0, "0 o"],
    [512, "512 o"],
    [1023, "1023 o"],
    [1024, "1.0 Kio"],
    [1536, "1.5 Kio"],
    [1048576, "1.0 Mio"],
    [1073741824, "1.00 Gio"],
    [2.25 * 1073741824, "2.25 Gio"],
  ])("%d bytes read %s", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(unbroken(text));
  });

  it.each([[512], [1536], [12.3 * 1048576], [3 * 1073741824]])("never lets the unit of %d bytes go to a line of its own", (bytes) => {
    expect(formatBytes(bytes)).not.toMatch(/\s(?<!\u00a0)/u);
    expect(formatBytes(bytes)).toMatch(/^[\d.]+\u00a0[KMG]?i?o$/u);
  });
});

describe("stored theme", () => {
  it.each([
    ["light", "light"],
    ["dark", "dark"],
    ["", "dark"],
    ["Light", "dark"],
    [null, "dark"],
  ])("%j starts %s", (stored, theme) => {
    expect(themeFromStored(stored)).toBe(theme);
  });
});
