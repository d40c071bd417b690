// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { TextField } from "./FormFields";

afterEach(cleanup);

describe("TextField", () => {
  it.each([
    { type: "date" as const, value: "", empty: true },
    { type: "date" as const, value: "2026-06-20", empty: false },
    { type: "text" as const, value: "", empty: false },
  ])("marks a $type field holding «$value» as empty: $empty", ({ type, value, empty }) => {
    render(<TextField label="Date du mariage" type={type} value={value} onChange={() => undefined} />);
    const field = screen.getByLabelText("Date du mariage");
    expect(field.hasAttribute("data-empty")).toBe(empty);
  });
});
