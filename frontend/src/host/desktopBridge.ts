// The page bridge of the desktop program. It is not part of the page's bundle: the build turns it
// into one self-contained script that the desktop host injects at document start into the
// window's top frame, before any script of the page runs. It sets up a non-enumerable, frozen
// `window.__zorvellBridge` that platform.ts wraps, and replaces `alert` (a native message box that
// does not wait) and `confirm` (a native question whose promise gives the answer).

interface NativeChannel {
  postMessage(message: string): Promise<string>;
}

interface BridgeEvent {
  event: string;
  payload: unknown;
}

type Reply = { ok: true; value: unknown } | { ok: false; error: unknown };

interface DesktopWindow {
  webkit?: { messageHandlers?: Record<string, NativeChannel | undefined> };
  __zorvellBridge?: unknown;
}

function failureText(error: unknown): string {
  const message = (error as { message?: unknown } | null | undefined)?.message;
  return String(error && message ? message : error);
}

function installDesktopBridge(): void {
  const page = window as unknown as DesktopWindow;
  const channel = page.webkit?.messageHandlers?.zorvell;
  if (!channel || page.__zorvellBridge) return;

  const subscribers = new Set<(event: BridgeEvent) => void>();

  const invoke = (command: unknown, args: unknown): Promise<unknown> => {
    let message: string;
    try {
      message = JSON.stringify({ cmd: String(command), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(failureText(error));
    }
    return channel.postMessage(message).then(
      (text) => {
        const reply = JSON.parse(text) as Reply;
        if (reply.ok) return reply.value;
        throw reply.error;
      },
      (error: unknown) => {
        throw failureText(error);
      },
    );
  };

  const subscribe = (handler: (event: BridgeEvent) => void): (() => void) => {
    subscribers.add(handler);
    return () => {
      subscribers.delete(handler);
    };
  };

  const deliver = (event: BridgeEvent): void => {
    for (const handler of Array.from(subscribers)) {
      try {
        handler(event);
      } catch (error) {
        console.error(error);
      }
    }
  };

  Object.defineProperty(window, "__zorvellBridge", {
    value: Object.freeze({ invoke, subscribe, deliver }),
    enumerable: false,
    configurable: false,
    writable: false,
  });

  window.alert = (message?: unknown) => {
    invoke("host:dialog.message", { message: message === undefined ? "" : String(message) }).catch(() => {});
  };
  (window as { confirm: (message?: unknown) => unknown }).confirm = (message?: unknown) =>
    invoke("host:dialog.confirm", { message: message === undefined ? "" : String(message) }).then(Boolean);
}

installDesktopBridge();

export {};
