import { useState } from "react";
import { applyTheme, currentTheme, type Theme } from "./theme";
import { Icon } from "./icons";

/** Switches between the dark and the light theme; the label names the theme it leads to. */
export function ThemeToggle() {
  const [theme, setTheme] = useState<Theme>(currentTheme);
  const next: Theme = theme === "dark" ? "light" : "dark";
  const text = next === "light" ? "Mode clair" : "Mode sombre";

  const toggle = () => {
    applyTheme(next);
    setTheme(next);
  };

  return (
    <button
      type="button"
      onClick={toggle}
      title={text}
      aria-label={`Basculer en mode ${next === "light" ? "clair" : "sombre"}`}
      className="inline-flex items-center gap-2 rounded-md border border-line-2 surface-faint px-3 py-1.5 text-sm text-soft transition hover:border-accent/60 hover:text-ink focus-visible:ring-2 focus-visible:ring-accent focus-visible:outline-none"
    >
      <Icon name={next === "light" ? "sun" : "moon"} />
      <span>{text}</span>
    </button>
  );
}
