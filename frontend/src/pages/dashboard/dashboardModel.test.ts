import { describe, expect, it } from "vitest";
import type { Project } from "../../services/bridge";
import {
  checksToPlan,
  deliveryStatusLabel,
  figureText,
  headerSubtitle,
  recentProjectCard,
  reportHref,
  type DashboardSummary,
} from "./dashboardModel";

const project = (fields: Partial<Project>): Project => ({
  id: "p1",
  name: "MARIAGE_A_B_2025",
  coupleName: "Alice & Bruno",
  eventDate: "2025-06-14",
  location: "",
  eventType: "",
  packageName: "",
  mainFolder: "",
  createdAt: "2025-01-06T09:00:00+00:00",
  status: "active",
  ...fields,
});

describe("dashboard figures", () => {
  it.each([
    ["loading", 4, "…"],
    ["error", 4, "—"],
    ["ready", undefined, "—"],
    ["ready", 0, "0"],
    ["ready", 12345, "12\u202f345"],
  ] as const)("%s with %s shows %s", (load, value, shown) => {
    expect(figureText(load, value)).toBe(shown);
  });

  it("counts every delivery that needs a check, but not conformant or running ones", () => {
    const deliveries = {
      neverChecked: 1,
      nonConformant: 2,
      partial: 4,
      stale: 8,
      failed: 16,
      unknown: 32,
      conformant: 64,
      checking: 128,
    };
    expect(checksToPlan(deliveries)).toBe(63);
  });

  it("words the subtitle by load state, zero projects included", () => {
    const summary = { activeProjects: 0 } as DashboardSummary;
    expect(headerSubtitle("ready", summary)).toBe("0 projet(s) actif(s) — reprenez un projet ou lancez une action.");
    expect(headerSubtitle("loading", summary)).toBe("Chargement des données du studio…");
    expect(headerSubtitle("error", summary)).toBe("Les données du studio sont indisponibles.");
  });
});

describe("delivery status labels", () => {
  it.each([
    ["never_checked", "Jamais contrôlé"],
    ["unknown", "Ancien contrôle à refaire"],
    ["checking", "Contrôle en cours"],
    ["archived_somehow", "archived_somehow"],
    ["constructor", "constructor"],
  ])("%s reads %s", (status, label) => {
    expect(deliveryStatusLabel(status)).toBe(label);
  });
});

describe("recent project cards", () => {
  it.each([
    [{}, "Alice & Bruno", undefined],
    [{ coupleName: "" }, "MARIAGE_A_B_2025", undefined],
    [{ location: "", packageName: "Prestige", eventType: "Mariage" }, "Alice & Bruno", "Prestige"],
    [{ location: "Annecy", packageName: "Prestige" }, "Alice & Bruno", "Annecy"],
  ])("%o gives %s at %s", (fields, name, place) => {
    const card = recentProjectCard(project(fields));
    expect(card.name).toBe(name);
    expect(card.place).toBe(place);
    expect(card.date).toBe("2025-06-14");
  });
});

it("links a report with its ids encoded", () => {
  expect(reportHref("p 1", "r/2&x")).toBe("/projects/p%201?tab=Rapports&report=r%2F2%26x");
});
