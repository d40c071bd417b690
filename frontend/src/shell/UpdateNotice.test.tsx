// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "../platform";
import { ToastProvider } from "../services/ui";
import { UpdateNotice } from "./UpdateNotice";

vi.mock("../platform", () => ({ invoke: vi.fn(), listen: vi.fn(), openDialog: vi.fn() }));

const core = vi.mocked(invoke);

/** The update check's answer, settled by the test. */
function pendingCheck() {
  let settle: { resolve: (value: unknown) => void; reject: (reason: unknown) => void } | undefined;
  core.mockReturnValueOnce(new Promise((resolve, reject) => (settle = { resolve, reject })));
  return settle as NonNullable<typeof settle>;
}

function showLayout(withNotice: boolean) {
  return (
    <ToastProvider>
      {withNotice && <UpdateNotice />}
      <p>Page</p>
    </ToastProvider>
  );
}

beforeEach(() => {
  core.mockReset();
  vi.useFakeTimers();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("UpdateNotice", () => {
  it("announces a newer version once, in a notice that stays until closed", async () => {
    const check = pendingCheck();
    render(showLayout(true));
    expect(core).toHaveBeenCalledTimes(1);
    expect(core).toHaveBeenCalledWith("check_app_update", {});

    await act(async () =>
      check.resolve({ currentVersion: "0.2.4", available: { version: "0.3.0", notes: "", date: "" } }),
    );
    await act(async () => vi.advanceTimersByTime(60_000));
    expect(screen.getByText("Version 0.3.0 disponible")).toBeTruthy();
    expect(screen.getByText("Installez-la depuis Paramètres studio › Mises à jour.")).toBeTruthy();
    expect(core).toHaveBeenCalledTimes(1);
  });

  it.each([
    [
      "no newer version",
      (check: ReturnType<typeof pendingCheck>) => check.resolve({ currentVersion: "0.2.4", available: null }),
    ],
    [
      "an unreachable server",
      (check: ReturnType<typeof pendingCheck>) => check.reject("UPDATE_NETWORK: délai dépassé"),
    ],
  ])("shows nothing for %s", async (_case, answer) => {
    const check = pendingCheck();
    render(showLayout(true));
    await act(async () => answer(check));
    expect(screen.queryByText(/disponible/)).toBeNull();
  });

  it("shows nothing when the layout is gone before the answer", async () => {
    const check = pendingCheck();
    const { rerender } = render(showLayout(true));
    rerender(showLayout(false));
    await act(async () => check.resolve({ currentVersion: "0.2.4", available: { version: "0.3.0" } }));
    expect(screen.queryByText(/disponible/)).toBeNull();
  });
});
