import "@fontsource-variable/inter";
import "@fontsource-variable/fraunces";
import "@fontsource-variable/jetbrains-mono";
import "./styles.css";

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { firstDrawReady, holdFirstDraw } from "./shell/firstDraw";
import { applyTheme, readStoredTheme } from "./shell/theme";

// The families of the style sheet's text, titles and figures, whose Latin faces the page preloads.
const FIRST_FAMILIES = ["Inter Variable", "Fraunces Variable", "JetBrains Mono Variable"];

// Before anything is drawn, so that the first frame already has the stored theme.
applyTheme(readStoredTheme());
for (const family of FIRST_FAMILIES) holdFirstDraw(document.fonts.load(`1em "${family}"`));

const root = document.getElementById("root");
if (root) {
  void firstDrawReady().then(() =>
    createRoot(root).render(
      <StrictMode>
        <App />
      </StrictMode>,
    ),
  );
}
