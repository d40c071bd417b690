// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import configurationText from "../../../../config/zorvell.json?raw";
import { invoke, listen } from "../../platform";
import { fakeCore, refuse, type FakeCore } from "../../services/testCore";
import { PAGE_TEST_TIMEOUT_MS } from "../../services/testPage";
import type { UpdateProgress } from "../../services/commands.generated";
import { progressLine, UPDATE_HOST, UpdateSection } from "./UpdateSection";

vi.mock("../../platform", () => ({
  invoke: vi.fn(),
  listen: vi.fn(),
  openDialog: vi.fn(),
  destroyWindow: vi.fn(),
  onCloseRequested: vi.fn(),
  insideDesktopHost: false,
}));

let core: FakeCore;
let sendProgress: (payload: UpdateProgress) => void = () => undefined;

async function click(name: string) {
  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name }));
  });
}

const OFFER = { currentVersion: "0.2.4", available: { version: "0.3.0", notes: "Ligne 1\nLigne 2", date: null } };

beforeEach(async () => {
  core = fakeCore(vi.mocked(invoke), { check_app_update: () => OFFER });
  vi.mocked(listen).mockImplementation(async (_event, handler) => {
    sendProgress = (payload) => handler({ event: "app-update-progress", payload } as never);
    return () => undefined;
  });
  await act(async () => {
    render(<UpdateSection />);
  });
});

afterEach(cleanup);

describe("the update section", { timeout: PAGE_TEST_TIMEOUT_MS }, () => {
  it("names the configured update host", () => {
    const configuration = JSON.parse(configurationText) as { updater: { endpoints: string[] } };
    expect(new URL(configuration.updater.endpoints[0] ?? "").host).toBe(UPDATE_HOST);
    expect(screen.getByText(/Les mises à jour viennent de updates\.karndel\.example\./)).toBeTruthy();
  });

  it("offers a release, confirms, and shows the download until the core answers", async () => {
    let answer: (value: unknown) => void = () => undefined;
    core.answer({ install_app_update: () => new Promise((resolve) => (answer = resolve)) });
    await click("Rechercher une mise à jour");
    expect(screen.getByText("Version 0.3.0 disponible (installée : 0.2.4).")).toBeTruthy();
    await click("Installer la version 0.3.0…");
    expect(screen.getByText("Installer la version 0.3.0 ?")).toBeTruthy();
    await click("Installer et relancer");
    expect(core.argsOf("install_app_update")).toEqual([{ expectedVersion: "0.3.0" }]);
    expect(screen.getByText("Préparation de la mise à jour…")).toBeTruthy();
    act(() => sendProgress({ downloaded: 12_897_484, total: null }));
    expect(screen.getByText("Téléchargement : 12.3 Mo")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Rechercher une mise à jour" }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    answer(null);
  });

  it("shows a refused signature with the core's text as detail, and lets the user search again", async () => {
    core.answer({ install_app_update: refuse("UPDATE_SIGNATURE_INVALID: signature du paquet invalide") });
    await click("Rechercher une mise à jour");
    await click("Installer la version 0.3.0…");
    await click("Installer et relancer");
    const alert = screen.getByRole("alert");
    expect(alert.querySelector("summary")?.textContent).toBe("Détail technique");
    expect(alert.querySelector("pre")?.textContent).toBe("signature du paquet invalide");
    expect((screen.getByRole("button", { name: "Rechercher une mise à jour" }) as HTMLButtonElement).disabled).toBe(
      false,
    );
  });

  it("says when the program is up to date", async () => {
    core.answer({ check_app_update: () => ({ currentVersion: "0.2.4", available: null }) });
    await click("Rechercher une mise à jour");
    expect(screen.getByText("Version 0.2.4 : l’application est à jour.")).toBeTruthy();
  });
});

describe("the download line", () => {
  it.each([
    [null, "Préparation de la mise à jour…"],
    [{ downloaded: 12_897_484, total: null }, "Téléchargement : 12.3 Mo"],
    [{ downloaded: 1_048_576, total: 0 }, "Téléchargement : 1.0 Mo"],
    [{ downloaded: 524_288, total: 2_097_152 }, "Téléchargement : 0.5 / 2.0 Mo"],
  ])("%o gives %s", (progress, line) => {
    expect(progressLine(progress)).toBe(line);
  });
});
