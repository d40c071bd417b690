import { defineConfig } from "vitest/config";
import type { Plugin } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The faces the first page is drawn in: the Latin subset of the text, title and figure families.
const FIRST_FACES = ["inter", "fraunces", "jetbrains-mono"].map(
  (family) => new RegExp(`^assets/${family}-latin-wght-normal-[\\w-]+\\.woff2$`),
);

/**
 * Asks for the first page's faces with the page itself: otherwise they are asked for only once
 * the interface is laid out, the page is drawn in the fallback faces and laid out and drawn a
 * second time when they arrive. A face that is no longer found fails the build rather than
 * silently dropping its preload.
 */
function preloadFirstFaces(): Plugin {
  return {
    name: "zorvell-preload-first-faces",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, context) {
        const files = Object.keys(context.bundle ?? {});
        return FIRST_FACES.map((face) => {
          const file = files.find((name) => face.test(name));
          if (!file) throw new Error(`no font file matches ${face}`);
          return {
            tag: "link",
            attrs: { rel: "preload", href: `/${file}`, as: "font", type: "font/woff2", crossorigin: "" },
            injectTo: "head" as const,
          };
        });
      },
    },
  };
}

// The build is embedded into the programs as a fixed table of files: one page, one script bundle,
// one style sheet, the font files and the brand pictures of public/brand. Nothing may be split
// into further chunks, and the page must hold no inline script (the content-security policy
// admits the bundle by its hash only).
export default defineConfig({
  // The style sheet is generated for exactly the utility classes the sources use.
  plugins: [react(), tailwindcss(), preloadFirstFaces()],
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
