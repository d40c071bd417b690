import { useId, useRef, type MouseEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { Button } from "../shell/ui";
import { INITIAL_FOCUS_ATTRIBUTE, useFocusTrap } from "./focusTrap";

export interface ConfirmDialogProps {
  title: string;
  message: string;
  confirmLabel?: string;
  cancelLabel?: string;
  /** A destructive choice: the confirm button turns red and the focus starts on cancel. */
  danger?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

// Inside the element the close guard makes inert, so a pending question is blocked with the rest;
// outside every glass panel, whose backdrop filter would otherwise pin the veil to the panel.
export function dialogHost(): HTMLElement {
  return document.getElementById("app-content") ?? document.body;
}

interface ModalPanelProps {
  /** How the dialog is named: by its title's id, or by a text. */
  labelling: { "aria-labelledby": string; "aria-describedby"?: string } | { "aria-label": string };
  /** The panel's size and spacing. */
  className: string;
  /** Escape and a click on the veil beside the panel. */
  onDismiss: () => void;
  children: ReactNode;
}

/** A modal panel over a veil: the keyboard stays inside until it closes. */
export function ModalPanel({ labelling, className, onDismiss, children }: ModalPanelProps) {
  const panel = useRef<HTMLDivElement>(null);
  const onKeyDown = useFocusTrap(panel, onDismiss);

  const dismissOnVeil = (event: MouseEvent) => {
    if (event.target === event.currentTarget) onDismiss();
  };

  return createPortal(
    <div className="fixed inset-0 z-50 grid place-items-center bg-black/70 p-4" onClick={dismissOnVeil}>
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        {...labelling}
        tabIndex={-1}
        onKeyDown={onKeyDown}
        className={`flex flex-col rounded-lg border border-line bg-panel p-5 outline-none ${className}`}
      >
        {children}
      </div>
    </div>,
    dialogHost(),
  );
}

/**
 * A question the user must answer before going on, shown while the caller renders it. Escape and a
 * click beside the panel cancel; the keyboard stays inside until it closes.
 */
export function ConfirmDialog({
  title,
  message,
  confirmLabel = "Confirmer",
  cancelLabel = "Annuler",
  danger = false,
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  const titleId = useId();
  const messageId = useId();
  const startHere = { [INITIAL_FOCUS_ATTRIBUTE]: "" };

  return (
    <ModalPanel
      labelling={{ "aria-labelledby": titleId, "aria-describedby": messageId }}
      className="w-[28rem] max-w-[90%] gap-3"
      onDismiss={onCancel}
    >
      <h2 id={titleId} className="text-sm font-semibold text-ink">
        {title}
      </h2>
      <p id={messageId} className="text-sm break-words text-soft">
        {message}
      </p>
      <div className="flex justify-end gap-2 pt-1">
        <Button variant="ghost" onClick={onCancel} {...(danger ? startHere : {})}>
          {cancelLabel}
        </Button>
        <Button variant={danger ? "danger" : "primary"} onClick={onConfirm} {...(danger ? {} : startHere)}>
          {confirmLabel}
        </Button>
      </div>
    </ModalPanel>
  );
}
