import { describe, expect, it } from "vitest";
import { canCheck, conformityLook, deliveryInputsKey, itemStatusLook, photoRequirements } from "./deliveryModel";

describe("contract size", () => {
  it.each([
    ["3000", "", false],
    ["2000", "3000", false],
    ["2400.5", "2000", false],
    ["3000", "0", false],
    ["-3", "1", false],
    ["3000", "2000", true],
    ["300", "300", true],
    ["", "", true],
  ])("long %s and short %s leave the check enabled: %s", (longEdge, shortEdge, enabled) => {
    expect(canCheck("/livraison", false, longEdge, shortEdge)).toBe(enabled);
  });

  it("sends the two numbers only when both are filled", () => {
    expect(photoRequirements("3000", "2000")).toEqual({ minLongEdge: 3000, minShortEdge: 2000 });
    expect(photoRequirements(" ", "")).toBeNull();
  });

  it("needs a folder and no running check", () => {
    expect(canCheck("", false, "", "")).toBe(false);
    expect(canCheck("/livraison", true, "", "")).toBe(false);
  });
});

describe("a report's inputs", () => {
  it("tells a report's inputs apart when any one changes", () => {
    const key = deliveryInputsKey("/a", "wedding_full", "3000", "2000");
    expect(deliveryInputsKey("/b", "wedding_full", "3000", "2000")).not.toBe(key);
    expect(deliveryInputsKey("/a", "photos_only", "3000", "2000")).not.toBe(key);
    expect(deliveryInputsKey("/a", "wedding_full", "3000", "200")).not.toBe(key);
  });
});

describe("the report's words", () => {
  it.each([
    ["conforme", { label: "Conforme", badge: "success", colour: "safe" }],
    ["non_conforme", { label: "Non conforme", badge: "danger", colour: "danger" }],
    // A word of a newer core, or an inherited key of a plain object, is shown as sent, as a problem.
    ["douteux", { label: "douteux", badge: "danger", colour: "danger" }],
    ["constructor", { label: "constructor", badge: "danger", colour: "danger" }],
  ])("conformity %s", (conformity, look) => {
    expect(conformityLook(conformity)).toEqual(look);
  });

  it.each([
    ["partial", { label: "Partiel", badge: "warning", mark: "~", colour: "warn" }],
    ["unqualified", { label: "Non qualifié", badge: "warning", mark: "?", colour: "danger" }],
    ["archived", { label: "archived", badge: "danger", mark: "?", colour: "danger" }],
  ])("deliverable status %s", (status, look) => {
    expect(itemStatusLook(status)).toEqual(look);
  });
});
