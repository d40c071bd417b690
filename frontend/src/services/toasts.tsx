// Toasts: short notices stacked at the bottom right, in a polite live region. A toast goes by
// itself after its duration, or stays until closed when the duration is 0 or less.

import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { TextWithPaths } from "../components/FolderPath";

export type ToastTone = "info" | "safe" | "warn" | "danger";

export interface ToastInput {
  tone?: ToastTone;
  title: string;
  message?: string;
  /** In milliseconds; 4200 by default; 0 or less keeps the toast until closed. */
  duration?: number;
}

export interface Toast extends ToastInput {
  id: number;
  tone: ToastTone;
}

export interface ToastApi {
  toast: (toast: ToastInput) => void;
  success: (title: string, message?: string) => void;
  error: (title: string, message?: string) => void;
}

const DEFAULT_DURATION_MS = 4200;
const TONE_MARKS: Record<ToastTone, string> = { safe: "✓", warn: "!", danger: "✕", info: "i" };
// The left border and mark of each tone; information takes the accent colour.
const TONE_CLASSES: Record<ToastTone, string> = {
  safe: "border-l-safe text-safe",
  warn: "border-l-warn text-warn",
  danger: "border-l-danger text-danger",
  info: "border-l-accent text-accent",
};

const ToastContext = createContext<ToastApi | null>(null);

export function ToastProvider({ children }: { children?: ReactNode }) {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const nextId = useRef(0);
  const timers = useRef(new Map<number, ReturnType<typeof setTimeout>>());

  const dismiss = useCallback((id: number) => {
    const timer = timers.current.get(id);
    if (timer) clearTimeout(timer);
    timers.current.delete(id);
    setToasts((list) => list.filter((toast) => toast.id !== id));
  }, []);

  const toast = useCallback(
    (input: ToastInput) => {
      const id = ++nextId.current;
      const duration = input.duration ?? DEFAULT_DURATION_MS;
      setToasts((list) => [...list, { ...input, id, tone: input.tone ?? "info", duration }]);
      if (duration > 0)
        timers.current.set(
          id,
          setTimeout(() => dismiss(id), duration),
        );
    },
    [dismiss],
  );

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending.values()) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const api = useMemo<ToastApi>(
    () => ({
      toast,
      success: (title, message) =>
        toast(message === undefined ? { tone: "safe", title } : { tone: "safe", title, message }),
      error: (title, message) =>
        toast(message === undefined ? { tone: "danger", title } : { tone: "danger", title, message }),
    }),
    [toast],
  );

  return (
    <ToastContext.Provider value={api}>
      {children}
      <div className="pointer-events-none fixed right-4 bottom-4 z-50 flex flex-col items-end gap-2" aria-live="polite">
        {toasts.map((item) => (
          <div
            key={item.id}
            className={`glass-raised pointer-events-auto flex w-[360px] max-w-[calc(100vw-2rem)] animate-rise items-start gap-3 rounded-md border-l-[3px] px-4 py-3 ${TONE_CLASSES[item.tone]}`}
          >
            <span className="mt-0.5 w-4 shrink-0 text-center text-sm font-bold" aria-hidden="true">
              {TONE_MARKS[item.tone]}
            </span>
            <div className="min-w-0 flex-1">
              <p className="text-sm font-semibold break-words text-ink">
                <TextWithPaths text={item.title} />
              </p>
              {item.message !== undefined && item.message !== "" && (
                <p className="mt-0.5 text-sm break-words text-soft">
                  <TextWithPaths text={item.message} />
                </p>
              )}
            </div>
            <button
              type="button"
              className="hover-surface shrink-0 rounded-md px-1.5 text-muted hover:text-ink"
              aria-label="Fermer"
              title="Fermer"
              onClick={() => dismiss(item.id)}
            >
              ×
            </button>
          </div>
        ))}
      </div>
    </ToastContext.Provider>
  );
}

export function useToast(): ToastApi {
  const api = useContext(ToastContext);
  if (!api) throw new Error("useToast doit être utilisé dans un <ToastProvider>.");
  return api;
}
