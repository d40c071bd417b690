import { describe, expect, it } from "vitest";
import { withTestWindow } from "../../services/testWindow";
import {
  dueLabel,
  fillTemplate,
  FOLLOWUP_STEPS,
  parseSteps,
  readTemplates,
  smsLink,
  TEMPLATES_KEY,
  toggleSent,
  whatsappLink,
  writeTemplates,
  defaultTemplates,
} from "./followupModel";

const stepAt = (offset: number | null) => {
  const step = FOLLOWUP_STEPS.find((one) => one.offset === offset);
  if (!step) throw new Error(`no step at ${offset}`);
  return step;
};

describe("the due label of a step", () => {
  // A wedding on 26 June, seen on 14 June: 12 days ahead.
  const today = new Date(2026, 5, 14, 16, 30);
  it.each([
    [-14, { text: "à faire ~12 juin", tone: "warning" }],
    [-30, { text: "échéance passée (27 mai)", tone: "danger" }],
    [1, { text: "prévu 27 juin", tone: "neutral" }],
    [-60, { text: "échéance passée (27 avr.)", tone: "danger" }],
  ])("at %i days from the wedding", (offset, label) => {
    expect(dueLabel(stepAt(offset), "2026-06-26", today)).toEqual(label);
  });

  it("is absent without a wedding date or for a step without offset", () => {
    expect(dueLabel(stepAt(-14), "", today)).toBeNull();
    expect(dueLabel(stepAt(null), "2026-06-26", today)).toBeNull();
  });
});

describe("a filled message", () => {
  it("names the couple and the date in French, or says « votre date »", () => {
    const template = "{couple} · {date} · {couple}";
    expect(fillTemplate(template, { coupleName: "Léa & Hugo", eventDate: "2026-06-14" })).toBe(
      "Léa & Hugo · 14 juin 2026 · Léa & Hugo",
    );
    expect(fillTemplate(template, { coupleName: "Léa & Hugo", eventDate: "" })).toBe(
      "Léa & Hugo · votre date · Léa & Hugo",
    );
  });

  it("opens with the phone's digits for WhatsApp and the phone without spaces for SMS", () => {
    expect(whatsappLink("+33 6 12 34 56 78", "Bonjour & merci ?")).toBe(
      "https://wa.me/33612345678?text=Bonjour%20%26%20merci%20%3F",
    );
    expect(smsLink("+33 6 12 34 56 78", "Bonjour & merci ?")).toBe("sms:+33612345678?body=Bonjour%20%26%20merci%20%3F");
  });
});

describe("the steps of a sheet", () => {
  it.each(["", "not json", "[1,2]", "null"])("reads %j as no step at all", (text) => {
    expect(parseSteps(text)).toEqual({});
  });

  it("keeps the note when a sent step is unmarked, and drops its time", () => {
    const sent = toggleSent(
      { premier_contact: { sent: false, note: "appeler le soir" } },
      "premier_contact",
      new Date(Date.UTC(2026, 0, 2, 3, 4, 5, 6)),
    );
    expect(sent.premier_contact).toEqual({ sent: true, sentAt: "2026-01-02T03:04:05.006Z", note: "appeler le soir" });
    expect(toggleSent(sent, "premier_contact", new Date()).premier_contact).toEqual({
      sent: false,
      note: "appeler le soir",
    });
  });
});

describe("the templates", () => {
  const window = withTestWindow();

  it("stores only the edited ones, and a template put back to its default leaves the store", () => {
    const templates = { ...defaultTemplates(), avis_google: "Un avis ?" };
    writeTemplates(templates);
    expect(JSON.parse(window.storage.getItem(TEMPLATES_KEY) ?? "")).toEqual({ avis_google: "Un avis ?" });
    expect(readTemplates().avis_google).toBe("Un avis ?");
    writeTemplates(defaultTemplates());
    expect(window.storage.getItem(TEMPLATES_KEY)).toBe("{}");
  });

  it("gives the defaults when the stored text cannot be read", () => {
    window.storage.setItem(TEMPLATES_KEY, "{oops");
    expect(readTemplates()).toEqual(defaultTemplates());
  });
});
