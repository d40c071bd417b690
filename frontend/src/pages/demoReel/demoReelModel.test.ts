import { describe, expect, it } from "vitest";
import {
  chosenPaths,
  draftAfterChoice,
  EMPTY_DRAFT,
  exportedMarkers,
  fileName,
  nextDraft,
  stars,
  suggestedMarker,
  timecode,
  typedScore,
  videoChoices,
  type Marker,
} from "./demoReelModel";

describe("timecode", () => {
  it.each([
    [65.4, "1:05"],
    [59.6, "1:00"],
    [0.2, "0:00"],
    [-3, "0:00"],
    [600, "10:00"],
    [3599.5, "60:00"],
  ])("%s seconds read %s", (seconds, text) => {
    expect(timecode(seconds)).toBe(text);
  });
});

describe("suggested passages", () => {
  it("last five seconds from the loud moment and keep its score", () => {
    expect(suggestedMarker("/films/ceremonie.mp4", { atSeconds: 59.6, score: 4 })).toEqual({
      file: "/films/ceremonie.mp4",
      start: "1:00",
      end: "1:05",
      kind: "Temps fort (audio)",
      note: "Suggéré automatiquement — à confirmer",
      score: 4,
    });
    expect(suggestedMarker("a.mp4", { atSeconds: 0.2, score: 1 })).toMatchObject({ start: "0:00", end: "0:05" });
  });
});

describe("the export", () => {
  it("sends file names only, in list order", () => {
    const markers: Marker[] = [
      { ...EMPTY_DRAFT, file: "/home/studio/films/vin d'honneur.mov", start: "0:10" },
      { ...EMPTY_DRAFT, file: "C:\\Films\\2025\\bal.MP4", start: "1:00" },
      { ...EMPTY_DRAFT, file: "clip.mp4", start: "2:00" },
    ];
    expect(exportedMarkers(markers).map((marker) => [marker.file, marker.start])).toEqual([
      ["vin d'honneur.mov", "0:10"],
      ["bal.MP4", "1:00"],
      ["clip.mp4", "2:00"],
    ]);
    expect(markers[0]?.file).toBe("/home/studio/films/vin d'honneur.mov");
    expect(fileName("/films/")).toBe("");
  });
});

describe("the form", () => {
  it.each([
    ["4", 4],
    ["0", 1],
    ["9", 5],
    ["-2", 1],
    ["2.4", 2],
    ["3.5", 4],
    ["", null],
    ["  ", null],
    ["abc", null],
  ])("reads the score %j as %j", (text, score) => {
    expect(typedScore(text)).toBe(score);
  });

  it("keeps the film, the kind and the score for the next passage", () => {
    const typed: Marker = { file: "/f/a.mp4", start: "1:02", end: "1:10", kind: "Danse", note: "Ralenti", score: 5 };
    expect(nextDraft(typed)).toEqual({ file: "/f/a.mp4", start: "", end: "", kind: "Danse", note: "", score: 5 });
  });

  it("takes the first chosen film unless it already has one", () => {
    expect(draftAfterChoice(EMPTY_DRAFT, ["/f/b.mov", "/f/c.mov"]).file).toBe("/f/b.mov");
    const withFilm = { ...EMPTY_DRAFT, file: "/f/a.mp4" };
    expect(draftAfterChoice(withFilm, ["/f/b.mov"])).toBe(withFilm);
    expect(videoChoices(["/f/b.mov"], "/f/a.mp4")).toEqual(["/f/a.mp4", "/f/b.mov"]);
    expect(videoChoices(["/f/b.mov"], "/f/b.mov")).toEqual(["/f/b.mov"]);
  });

  it("reads every answer of the file dialog", () => {
    expect(chosenPaths(null)).toEqual([]);
    expect(chosenPaths("/f/a.mp4")).toEqual(["/f/a.mp4"]);
    expect(chosenPaths(["/f/a.mp4", "/f/b.mp4"])).toEqual(["/f/a.mp4", "/f/b.mp4"]);
  });
});

describe("stars", () => {
  it("shows as many stars as the score", () => {
    expect(stars(3)).toBe("★★★");
    expect(stars(0)).toBe("");
  });
});
