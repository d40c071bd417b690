import { describe, expect, it } from "vitest";
import { formatBytes } from "./format";
import { themeFromStored } from "./theme";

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
    expect(formatBytes(bytes)).toBe(text);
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
