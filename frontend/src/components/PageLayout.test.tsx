import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { PageHeader } from "../shell/ui";
import { PageLayout } from "./PageLayout";

// The layout must draw exactly what the pages wrote by hand, which the layout checks select on.
describe("page layout", () => {
  it.each([
    ["4xl", "normal", "flex w-full max-w-4xl flex-col gap-5"],
    ["5xl", "normal", "flex w-full max-w-5xl flex-col gap-5"],
    ["6xl", "wide", "flex w-full max-w-6xl flex-col gap-6"],
    ["56rem", "normal", "flex w-full max-w-[56rem] flex-col gap-5"],
  ] as const)("at width %s with %s spacing draws the hand-written wrapper", (width, spacing, wrapper) => {
    const drawn = renderToStaticMarkup(
      <PageLayout
        width={width}
        spacing={spacing}
        eyebrow="Livraison"
        title="Vérificateur"
        subtitle="Lecture seule."
        actions={<button>Ok</button>}
      >
        <section>Contenu</section>
      </PageLayout>,
    );
    const byHand = renderToStaticMarkup(
      <div className={wrapper}>
        <PageHeader eyebrow="Livraison" title="Vérificateur" subtitle="Lecture seule." actions={<button>Ok</button>} />
        <section>Contenu</section>
      </div>,
    );
    expect(drawn).toBe(byHand);
  });

  it("leaves out what a page does not give", () => {
    const drawn = renderToStaticMarkup(<PageLayout width="5xl" title="Suivi" />);
    expect(drawn).toBe(
      renderToStaticMarkup(
        <div className="flex w-full max-w-5xl flex-col gap-5">
          <PageHeader title="Suivi" />
        </div>,
      ),
    );
    expect(drawn).not.toContain("label-caps");
  });
});
