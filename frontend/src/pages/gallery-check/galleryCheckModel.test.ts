import { describe, expect, it } from "vitest";
import { splitIssues } from "./galleryCheckModel";

describe("issues", () => {
  it("splits errors from warnings in the summary's order and drops other severities", () => {
    const issue = (file: string, severity: string) => ({ file, severity, code: "c", message: "m" });
    const split = splitIssues([issue("a", "warning"), issue("b", "error"), issue("c", "info"), issue("d", "warning")]);
    expect(split.errors.map((i) => i.file)).toEqual(["b"]);
    expect(split.warnings.map((i) => i.file)).toEqual(["a", "d"]);
  });
});
