import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The build is embedded into the programs as a fixed table of files: one page, one script bundle,
// one style sheet, the font files and the brand pictures of public/brand. Nothing may be split
// into further chunks, and the page must hold no inline script (the content-security policy
// admits the bundle by its hash only).
export default defineConfig({
  // The style sheet is generated for exactly the utility classes the sources use.
  plugins: [react(), tailwindcss()],
  server: { host: "127.0.0.1", port: 1430, strictPort: true },
  build: {
    outDir: "dist",
    assetsDir: "assets",
    emptyOutDir: true,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    sourcemap: false,
    rolldownOptions: {
      output: {
        codeSplitting: false,
        assetFileNames: (asset) =>
          asset.names.some((name) => name.endsWith(".css"))
            ? "assets/index-[hash][extname]"
            : "assets/[name]-[hash][extname]",
      },
    },
  },
  // Logic runs in node; a component test asks for a document with `// @vitest-environment jsdom`.
  test: {
    environment: "node",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
  },
});
