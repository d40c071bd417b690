// The page's only way to the host program. Two hosts carry it:
// - the desktop program injects an internal bridge object before any page script runs;
// - the loopback test host is reached over HTTP: commands by fetch, events by server-sent events,
//   with the per-run token that the page was opened with (`/?token=...`).
// Opened in a plain browser (the development server), no host is present: commands reject.

/** One event as a listener receives it. */
export interface HostEvent<T = unknown> {
  event: string;
  payload: T;
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  /** Choose a folder instead of a file. */
  directory?: boolean;
  /** Folder (or file) the dialog starts from. */
  defaultPath?: string;
  multiple?: boolean;
  filters?: DialogFilter[];
}

/** The chosen path, the chosen paths with `multiple`, or null when the user cancels. */
export type OpenDialogResult = string | string[] | null;

export interface CloseRequestEvent {
  /** Keeps the window open; the page then ends it with `destroyWindow` when it is ready. */
  preventDefault(): void;
  readonly defaultPrevented: boolean;
}

/** What each host offers: commands by name, and the stream of events it emits. */
export interface HostTransport {
  invoke(command: string, args: unknown): Promise<unknown>;
  subscribe(handler: (event: HostEvent) => void): Promise<() => void>;
}

interface DesktopBridge {
  invoke(command: string, args: unknown): Promise<unknown>;
  subscribe(handler: (event: HostEvent) => void): () => void;
}

declare global {
  interface Window {
    __zorvellBridge?: DesktopBridge;
  }
}

/** Event that the host sends when the user asks to close the window. */
export const CLOSE_REQUESTED_EVENT = "zorvell://close-requested";
const TOKEN_STORAGE_KEY = "zorvell-testhost-token";
const NO_HOST_MESSAGE = "Hôte de l'application absent : commande indisponible.";

function errorText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

function desktopTransport(bridge: DesktopBridge): HostTransport {
  return {
    invoke: (command, args) => bridge.invoke(command, args),
    subscribe: (handler) => Promise.resolve(bridge.subscribe(handler)),
  };
}

/** The test host's transport: fetch for commands, one shared EventSource for events. */
export function httpTransport(token: string, origin = ""): HostTransport {
  const handlers = new Set<(event: HostEvent) => void>();
  let source: EventSource | null = null;
  let opened: Promise<void> | null = null;

  const openEvents = (): Promise<void> => {
    if (opened) return opened;
    opened = new Promise<void>((resolve, reject) => {
      const stream = new EventSource(`${origin}/__zv/events?token=${encodeURIComponent(token)}`);
      source = stream;
      stream.onopen = () => resolve();
      stream.onerror = () => {
        if (stream.readyState === EventSource.CLOSED) {
          opened = null;
          source = null;
          reject(new Error("Flux d'événements de l'hôte indisponible."));
        }
      };
      stream.onmessage = (message: MessageEvent<string>) => {
        const event = JSON.parse(message.data) as HostEvent;
        for (const handler of Array.from(handlers)) handler(event);
      };
    });
    return opened;
  };

  return {
    async invoke(command, args) {
      const response = await fetch(`${origin}/__zv/invoke`, {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Zorvell-Token": token },
        body: JSON.stringify({ cmd: command, args }),
      });
      const reply = (await response.json()) as { ok: boolean; value?: unknown; error?: string };
      if (reply.ok) return reply.value ?? null;
      throw reply.error ?? `HTTP ${response.status}`;
    },
    async subscribe(handler) {
      handlers.add(handler);
      try {
        await openEvents();
      } catch (error) {
        handlers.delete(handler);
        throw error;
      }
      return () => {
        handlers.delete(handler);
        if (handlers.size === 0 && source) {
          source.close();
          source = null;
          opened = null;
        }
      };
    },
  };
}

function testHostToken(): string | null {
  const fromAddress = new URLSearchParams(window.location.search).get("token");
  try {
    // Routes of the page drop the query; a reload on one of them must keep the bridge.
    if (fromAddress) window.sessionStorage.setItem(TOKEN_STORAGE_KEY, fromAddress);
    return fromAddress ?? window.sessionStorage.getItem(TOKEN_STORAGE_KEY);
  } catch {
    return fromAddress;
  }
}

function detectTransport(): HostTransport | null {
  if (typeof window === "undefined") return null;
  if (window.__zorvellBridge) return desktopTransport(window.__zorvellBridge);
  const token = testHostToken();
  return token ? httpTransport(token) : null;
}

/** Commands, events and window services over one transport. */
export function createPlatform(transport: HostTransport | null) {
  const closeHandlers = new Set<(event: CloseRequestEvent) => void | Promise<void>>();

  const invoke = <T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> => {
    if (!transport) return Promise.reject(NO_HOST_MESSAGE);
    return transport.invoke(command, args).then(
      (value) => value as T,
      (reason: unknown) => Promise.reject(errorText(reason)),
    );
  };

  const listen = async <T = unknown>(event: string, handler: (event: HostEvent<T>) => void): Promise<() => void> => {
    if (!transport) throw NO_HOST_MESSAGE;
    return transport.subscribe((received) => {
      if (received.event === event) handler(received as HostEvent<T>);
    });
  };

  const destroyWindow = (): Promise<void> => invoke<null>("host:window.destroy").then(() => undefined);

  const dispatchCloseRequest = async (): Promise<void> => {
    let prevented = false;
    const request: CloseRequestEvent = {
      preventDefault: () => {
        prevented = true;
      },
      get defaultPrevented() {
        return prevented;
      },
    };
    for (const handler of Array.from(closeHandlers)) {
      try {
        await handler(request);
      } catch (error) {
        console.error(error);
      }
    }
    if (!prevented) await destroyWindow();
  };

  // The host closes the window at once while no page handler watches; once one does, it asks
  // the page instead, and the page decides.
  let watching: Promise<() => void> | null = null;

  const startWatchingClose = async (): Promise<() => void> => {
    const unlisten = await listen(CLOSE_REQUESTED_EVENT, () => {
      void dispatchCloseRequest();
    });
    try {
      await invoke("host:window.watch_close", { watching: true });
    } catch (error) {
      unlisten();
      throw error;
    }
    return () => {
      unlisten();
      void invoke("host:window.watch_close", { watching: false }).catch(() => undefined);
    };
  };

  const onCloseRequested = async (handler: (event: CloseRequestEvent) => void | Promise<void>): Promise<() => void> => {
    closeHandlers.add(handler);
    if (!watching) {
      const started = startWatchingClose();
      watching = started;
      started.catch(() => {
        if (watching === started) watching = null;
      });
    }
    try {
      await watching;
    } catch (error) {
      closeHandlers.delete(handler);
      throw error;
    }
    return () => {
      if (!closeHandlers.delete(handler) || closeHandlers.size > 0 || !watching) return;
      const stop = watching;
      watching = null;
      void stop.then((stopWatching) => stopWatching());
    };
  };

  const openDialog = (options: OpenDialogOptions = {}): Promise<OpenDialogResult> =>
    invoke<OpenDialogResult>("host:dialog.open", { ...options });

  return {
    /** True when a host program carries the page (the desktop program or its test host). */
    insideDesktopHost: transport !== null,
    invoke,
    listen,
    openDialog,
    onCloseRequested,
    destroyWindow,
  };
}

const platform = createPlatform(detectTransport());

export const insideDesktopHost = platform.insideDesktopHost;
export const invoke = platform.invoke;
export const listen = platform.listen;
export const openDialog = platform.openDialog;
export const onCloseRequested = platform.onCloseRequested;
export const destroyWindow = platform.destroyWindow;
