// The close guard: the core has no exit handler, so the front end owns the closing of the window.
// On a close request it always cancels the close, saves drafts and ratings, refuses new long
// commands, waits for its own launches and for the recent operations to end, saves again and only
// then destroys the window. Whatever cannot be confirmed suspends the close and says why.

import { useEffect, useSyncExternalStore } from "react";
import { destroyWindow, insideDesktopHost, onCloseRequested, type CloseRequestEvent } from "../platform";
import { setClosing, waitForQuiet } from "./bridge";
import { DRAFT_ERROR_EVENT, flushDrafts } from "./drafts";
import { flushRatings } from "./ratings";
import { dispatchWindowEvent } from "./storage";
import { failureText } from "./ui";

export const STUDIO_RESTORING_EVENT = "zvkd-studio-restoring";
export const APP_CONTENT_ID = "app-content";

export const RESTORING_TEXT = "Restauration des données studio… L’application se rechargera après vérification.";
export const CLOSING_TEXT = "Fermeture après enregistrement des brouillons et fin des opérations en cours…";
export const SUSPENDED_PREFIX = "Fermeture suspendue : enregistrement ou opération non confirmé. ";
export const DRAFT_NOT_SAVED_PREFIX = "Brouillon non enregistré : ";
export const RETRY_SAVE_LABEL = "Réessayer l’enregistrement";

// ---------------------------------------------------------------------------------------------
// Studio restoring flag

let studioRestoring = false;

export function isStudioRestoring(): boolean {
  return studioRestoring;
}

/** Raised by the settings page around a restore: the interface goes inert and closing is ignored. */
export function setStudioRestoring(restoring: boolean): void {
  studioRestoring = restoring;
  setAppContentInert(restoring);
  dispatchWindowEvent(new CustomEvent(STUDIO_RESTORING_EVENT, { detail: restoring }));
}

function setAppContentInert(inert: boolean): void {
  if (typeof document === "undefined") return;
  const content = document.getElementById(APP_CONTENT_ID);
  if (content) content.inert = inert;
}

// ---------------------------------------------------------------------------------------------
// The guard

export interface CloseGuardState {
  /** Alert text at the bottom left; empty when none. */
  banner: string;
  closing: boolean;
  restoring: boolean;
}

export interface CloseGuardDeps {
  flushDrafts: () => Promise<void>;
  flushRatings: () => Promise<void>;
  waitForQuiet: () => Promise<void>;
  endClosing: () => void;
  destroyWindow: () => Promise<void>;
  onCloseRequested: (handler: (event: CloseRequestEvent) => void | Promise<void>) => Promise<() => void>;
  insideDesktopHost: boolean;
}

const defaultDeps: CloseGuardDeps = {
  flushDrafts,
  flushRatings,
  waitForQuiet,
  endClosing: () => setClosing(false),
  destroyWindow,
  onCloseRequested,
  insideDesktopHost,
};

export class CloseGuardModel {
  private state: CloseGuardState = { banner: "", closing: false, restoring: isStudioRestoring() };
  private readonly listeners = new Set<() => void>();
  private attemptInProgress = false;

  constructor(private readonly deps: CloseGuardDeps = defaultDeps) {}

  getState = (): CloseGuardState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Listens to draft failures and restores, and takes over the window's close requests. */
  start(): () => void {
    let stopped = false;
    let stopWatching: (() => void) | null = null;
    const onDraftError = (event: Event) => {
      this.update({ banner: DRAFT_NOT_SAVED_PREFIX + failureText((event as CustomEvent<unknown>).detail) });
    };
    const onRestoring = () => this.update({ restoring: isStudioRestoring() });
    window.addEventListener(DRAFT_ERROR_EVENT, onDraftError);
    window.addEventListener(STUDIO_RESTORING_EVENT, onRestoring);
    onRestoring();

    // In a plain browser (development) there is no window to guard.
    if (this.deps.insideDesktopHost) {
      this.deps
        .onCloseRequested((event) => this.handleCloseRequest(event))
        .then(
          (stop) => {
            if (stopped) stop();
            else stopWatching = stop;
          },
          (error: unknown) => {
            if (!stopped) this.update({ banner: failureText(error) });
          },
        );
    }
    return () => {
      stopped = true;
      window.removeEventListener(DRAFT_ERROR_EVENT, onDraftError);
      window.removeEventListener(STUDIO_RESTORING_EVENT, onRestoring);
      stopWatching?.();
    };
  }

  /** One close attempt; a request during a restore or during another attempt is only cancelled. */
  async handleCloseRequest(event: CloseRequestEvent): Promise<void> {
    event.preventDefault();
    if (isStudioRestoring() || this.attemptInProgress) return;
    this.attemptInProgress = true;
    this.update({ closing: true });
    try {
      await this.saveDraftsThenRatings();
      await this.deps.waitForQuiet();
      // What the user changed during the wait is saved too.
      await this.saveDraftsThenRatings();
      await this.deps.destroyWindow();
    } catch (error) {
      this.attemptInProgress = false;
      this.deps.endClosing();
      this.update({ closing: false, banner: SUSPENDED_PREFIX + failureText(error) });
    }
  }

  /** The banner's button: saves drafts and ratings together; the banner goes when both succeed. */
  async retrySave(): Promise<void> {
    const outcomes = await Promise.allSettled([this.deps.flushDrafts(), this.deps.flushRatings()]);
    const failure = outcomes.find((outcome): outcome is PromiseRejectedResult => outcome.status === "rejected");
    this.update({ banner: failure ? failureText(failure.reason) : "" });
  }

  private async saveDraftsThenRatings(): Promise<void> {
    await this.deps.flushDrafts();
    await this.deps.flushRatings();
  }

  private update(change: Partial<CloseGuardState>): void {
    this.state = { ...this.state, ...change };
    if ("closing" in change || "restoring" in change) setAppContentInert(this.state.closing || this.state.restoring);
    for (const listener of Array.from(this.listeners)) listener();
  }
}

const closeGuard = new CloseGuardModel();

/** The guard's display state and its retry; the component using it must be mounted once. */
export function useCloseGuard(): CloseGuardState & { retrySave: () => Promise<void> } {
  useEffect(() => closeGuard.start(), []);
  const state = useSyncExternalStore(closeGuard.subscribe, closeGuard.getState);
  return { ...state, retrySave: () => closeGuard.retrySave() };
}
