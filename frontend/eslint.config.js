import js from "@eslint/js";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { createNodeResolver, importX } from "eslint-plugin-import-x";
import reactHooks from "eslint-plugin-react-hooks";
import { defineConfig } from "eslint/config";
import tseslint from "typescript-eslint";

// Each folder under pages/ is one page area: it may use its own pieces and the shared layers, never
// another area's. A piece two areas need belongs in components/ (visual) or services/ (logic).
const PAGE_AREAS = readdirSync(join(import.meta.dirname, "src", "pages"), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);

const LAYER_ZONES = [
  ...PAGE_AREAS.map((area) => ({
    target: `./src/pages/${area}`,
    from: "./src/pages",
    except: [`./${area}`],
    message: "A page area uses only its own pieces: move what two areas share to components/ or services/.",
  })),
  // The layers below the pages never reach up into them; only the router joins the pages together.
  ...["components", "services", "shell/ui", "theme", "host"].map((layer) => ({
    target: `./src/${layer}`,
    from: "./src/pages",
    message: "The shared layers sit below the pages and never import from them.",
  })),
];

// The sources, their tests and the build configuration, read as TypeScript. The hook rules are
// errors: a hook called conditionally breaks React's order, and a dependency left out of an effect
// reads a stale value. An effect that deliberately runs once says so beside its dependency list.
export default defineConfig(
  { ignores: ["dist/**", "node_modules/**"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    plugins: { "react-hooks": reactHooks, "import-x": importX },
    settings: {
      // The layer rule needs every relative import resolved to its file, .ts and .tsx included.
      "import-x/resolver-next": [createNodeResolver({ extensions: [".ts", ".tsx", ".js", ".mjs"] })],
    },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      // As the compiler's own unused-parameter check: a leading underscore marks one kept on purpose.
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
      "import-x/no-restricted-paths": ["error", { basePath: import.meta.dirname, zones: LAYER_ZONES }],
    },
  },
);
