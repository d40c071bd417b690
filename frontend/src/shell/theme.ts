// The light/dark choice: kept in local storage, applied as data-theme on the root element,
// which the style sheet's light overrides are keyed on.

export type Theme = "light" | "dark";

export const THEME_STORAGE_KEY = "zvkd-theme";

/** Only "light" gives the light theme; any other stored text, or none, gives the dark one. */
export function themeFromStored(stored: string | null): Theme {
  return stored === "light" ? "light" : "dark";
}

export function readStoredTheme(): Theme {
  try {
    return themeFromStored(window.localStorage.getItem(THEME_STORAGE_KEY));
  } catch {
    // Storage can be refused (a locked-down profile): the theme still applies for this visit.
    return "dark";
  }
}

export function applyTheme(theme: Theme): void {
  document.documentElement.setAttribute("data-theme", theme);
  try {
    window.localStorage.setItem(THEME_STORAGE_KEY, theme);
  } catch {
    // Same as above: without storage the choice lasts until the page reloads.
  }
}

export function currentTheme(): Theme {
  return themeFromStored(document.documentElement.getAttribute("data-theme"));
}
