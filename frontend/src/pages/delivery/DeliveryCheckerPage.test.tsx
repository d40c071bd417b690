// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke, openDialog } from "../../platform";
import { notifyScopeChange } from "../../services/store";
import { fakeCore } from "../../services/testCore";
import { clickButton, PAGE_TEST_TIMEOUT_MS, renderPage } from "../../services/testPage";
import { DeliveryCheckerPage } from "./DeliveryCheckerPage";

vi.mock("../../platform", () => ({
  invoke: vi.fn(),
  listen: vi.fn(() => Promise.resolve(() => undefined)),
  openDialog: vi.fn(),
}));

const REPORT = { conformity: "conforme", items: [], missingRequired: [] };
let scopes = 0;

beforeEach(() => {
  // A scope of its own for each test: the page state store keeps the others' reports apart.
  localStorage.clear();
  localStorage.setItem("zvkd-active-project", `delivery-scope-${++scopes}`);
  notifyScopeChange();
  vi.mocked(openDialog).mockReset();
  fakeCore(vi.mocked(invoke), {
    list_projects: () => [],
    list_delivery_presets: () => [{ key: "wedding_full", label: "Mariage complet" }],
    start_managed_operation: ({ requestId, command }) => ({
      id: requestId,
      command,
      status: "done",
      summaryJson: JSON.stringify(REPORT),
      errorMessage: null,
      persistenceError: null,
    }),
  });
});

afterEach(cleanup);

function typeEdge(label: string, value: string) {
  act(() => {
    fireEvent.change(screen.getByLabelText(label), { target: { value } });
  });
}

describe("DeliveryCheckerPage", () => {
  it.each([
    ["Grand côté (px)", "3000", "30000"],
    ["Petit côté (px)", "2000", "200"],
  ])(
    "changing %s clears the report, which typing the old value back does not restore",
    async (label, checked, other) => {
      await renderPage(<DeliveryCheckerPage />);
      vi.mocked(openDialog).mockResolvedValueOnce("D:/Client");
      await clickButton("Choisir le dossier client…");
      typeEdge("Grand côté (px)", "3000");
      typeEdge("Petit côté (px)", "2000");
      await clickButton("Vérifier la livraison");
      expect(await screen.findByText("Livraison conforme")).toBeTruthy();

      typeEdge(label, other);
      typeEdge(label, checked);
      expect(screen.queryByText("Livraison conforme")).toBeNull();
    },
    PAGE_TEST_TIMEOUT_MS,
  );
});
