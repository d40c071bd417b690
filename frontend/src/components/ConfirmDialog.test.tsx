// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ConfirmDialog } from "./ConfirmDialog";

afterEach(cleanup);

/** A page with a button that asks the question, and a field beside it. */
function Page({ danger = false, onConfirm = () => undefined }: { danger?: boolean; onConfirm?: () => void }) {
  const [asking, setAsking] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setAsking(true)}>
        Supprimer le projet
      </button>
      <input aria-label="Nom" />
      {asking && (
        <ConfirmDialog
          title="Supprimer le projet ?"
          message="Les fichiers restent sur le disque."
          danger={danger}
          onConfirm={() => {
            onConfirm();
            setAsking(false);
          }}
          onCancel={() => setAsking(false)}
        />
      )}
    </>
  );
}

function openDialog(props: { danger?: boolean; onConfirm?: () => void } = {}) {
  render(<Page {...props} />);
  const opener = screen.getByRole("button", { name: "Supprimer le projet" });
  opener.focus();
  fireEvent.click(opener);
  return { opener, dialog: screen.getByRole("dialog", { name: "Supprimer le projet ?" }) };
}

describe("ConfirmDialog", () => {
  it("is a modal dialog described by its message, with the default labels", () => {
    const { dialog } = openDialog();
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(document.getElementById(dialog.getAttribute("aria-describedby") ?? "")?.textContent).toBe(
      "Les fichiers restent sur le disque.",
    );
    expect(screen.getByRole("button", { name: "Confirmer" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Annuler" })).toBeTruthy();
  });

  it.each([
    [false, "Confirmer"],
    [true, "Annuler"],
  ])("with danger %s starts on %s and keeps Tab and Shift+Tab inside", (danger, first) => {
    const { dialog } = openDialog({ danger });
    const other = first === "Confirmer" ? "Annuler" : "Confirmer";
    expect(document.activeElement?.textContent).toBe(first);

    fireEvent.keyDown(document.activeElement as Element, { key: "Tab" });
    expect(document.activeElement?.textContent).toBe(other);
    fireEvent.keyDown(document.activeElement as Element, { key: "Tab" });
    expect(document.activeElement?.textContent).toBe(first);
    fireEvent.keyDown(document.activeElement as Element, { key: "Tab", shiftKey: true });
    expect(document.activeElement?.textContent).toBe(other);
    fireEvent.keyDown(document.activeElement as Element, { key: "Tab", shiftKey: true });
    expect(document.activeElement?.textContent).toBe(first);
    expect(dialog.contains(document.activeElement)).toBe(true);
  });

  it("enters the ring from the panel itself after a click on its text", () => {
    const { dialog } = openDialog();
    dialog.focus();
    fireEvent.keyDown(dialog, { key: "Tab", shiftKey: true });
    expect(document.activeElement?.textContent).toBe("Confirmer");
  });

  it.each([
    ["Escape", (dialog: HTMLElement) => fireEvent.keyDown(dialog, { key: "Escape" })],
    ["a click on the veil", (dialog: HTMLElement) => fireEvent.click(dialog.parentElement as HTMLElement)],
    ["the cancel button", () => fireEvent.click(screen.getByRole("button", { name: "Annuler" }))],
  ])("%s cancels and gives the focus back to the opener", (_how, cancel) => {
    const onConfirm = vi.fn();
    const { opener, dialog } = openDialog({ onConfirm });
    cancel(dialog);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(onConfirm).not.toHaveBeenCalled();
    expect(document.activeElement).toBe(opener);
  });

  it("a click inside the panel cancels nothing; confirm confirms", () => {
    const onConfirm = vi.fn();
    const { opener, dialog } = openDialog({ onConfirm });
    fireEvent.click(dialog);
    fireEvent.click(screen.getByText("Les fichiers restent sur le disque."));
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Confirmer" }));
    expect(onConfirm).toHaveBeenCalledOnce();
    expect(document.activeElement).toBe(opener);
  });
});
