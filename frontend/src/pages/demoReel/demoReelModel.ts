// The demo reel selector's model: the passages (markers) of the wedding films, typed by hand or
// suggested from the loud moments of a film's sound, and what the CSV export sends.

import type { AudioPeak, VideoMarker } from "../../services/commands.generated";

/** A passage of the list; `file` is the film's full path on the page. */
export type Marker = VideoMarker;

export const PASSAGE_KINDS = [
  "Sourire",
  "Embrassade",
  "Entrée des mariés",
  "Danse",
  "Larmes",
  "Applaudissements",
  "Plan drone",
  "Réaction invités",
] as const;

export const SUGGESTED_KIND = "Temps fort (audio)";
export const SUGGESTED_NOTE = "Suggéré automatiquement — à confirmer";
/** The length given to a suggested passage. */
export const SUGGESTED_SECONDS = 5;

export const MIN_SCORE = 1;
export const MAX_SCORE = 5;

export const EMPTY_DRAFT: Marker = { file: "", start: "", end: "", kind: "Sourire", note: "", score: 3 };

export const VIDEO_EXTENSIONS = ["mp4", "mov", "mts", "m4v", "avi"];

/** "m:ss" of a number of seconds, rounded to the whole second; negative times count as 0. */
export function timecode(seconds: number): string {
  const whole = Math.max(0, Math.round(seconds));
  const minutes = Math.floor(whole / 60);
  const rest = whole % 60;
  return `${minutes}:${String(rest).padStart(2, "0")}`;
}

/** The text after the last "\" or "/": what the editing software is told of a film. */
export function fileName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

/**
 * The score a typed text stands for: rounded to a whole number and held within 1 to 5; null while
 * the field holds no number (the previous score then stays).
 */
export function typedScore(text: string): number | null {
  if (text.trim() === "") return null;
  const value = Number(text);
  if (!Number.isFinite(value)) return null;
  return Math.min(MAX_SCORE, Math.max(MIN_SCORE, Math.round(value)));
}

/**
 * A suggested passage: five seconds from the loud moment the core proposed (seconds from the start
 * of the film, a score from 1 to 5), to be confirmed by the videographer.
 */
export function suggestedMarker(file: string, peak: AudioPeak): Marker {
  return {
    file,
    start: timecode(peak.atSeconds),
    end: timecode(peak.atSeconds + SUGGESTED_SECONDS),
    kind: SUGGESTED_KIND,
    note: SUGGESTED_NOTE,
    score: peak.score,
  };
}

export function canMark(draft: Marker): boolean {
  return draft.file !== "" && draft.start !== "";
}

/** The form once a passage is marked: the film, the kind and the score stay for the next one. */
export function nextDraft(draft: Marker): Marker {
  return { ...draft, start: "", end: "", note: "" };
}

/** The form's film after a choice of films: the first chosen, unless the form already had one. */
export function draftAfterChoice(draft: Marker, chosen: readonly string[]): Marker {
  if (draft.file !== "" || chosen.length === 0) return draft;
  return { ...draft, file: chosen[0] as string };
}

/** The paths a file dialog answered, as a list (empty when cancelled). */
export function chosenPaths(answer: string | string[] | null): string[] {
  if (answer === null) return [];
  return typeof answer === "string" ? [answer] : answer;
}

/** The films the form offers: the chosen ones, and the form's own first when it is not among them. */
export function videoChoices(videos: readonly string[], formVideo: string): string[] {
  return formVideo === "" || videos.includes(formVideo) ? [...videos] : [formVideo, ...videos];
}

/** The markers as the export sends them: in list order, each film reduced to its file name. */
export function exportedMarkers(markers: readonly Marker[]): Marker[] {
  return markers.map((marker) => ({ ...marker, file: fileName(marker.file) }));
}

export function videoCountText(count: number): string {
  return count === 0 ? "aucune vidéo" : `${count} vidéo(s)`;
}

export function detectedText(count: number): string {
  return `${count} temps fort(s) détecté(s)`;
}

export function stars(score: number): string {
  return "★".repeat(Math.max(0, Math.min(MAX_SCORE, Math.trunc(score))));
}
