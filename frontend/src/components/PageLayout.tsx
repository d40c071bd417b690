import type { ReactNode } from "react";
import { PageHeader } from "../shell/ui";

// Full class names, so that the style sheet generator finds each of them in the sources.
const WIDTHS = { "4xl": "max-w-4xl", "5xl": "max-w-5xl", "6xl": "max-w-6xl", "56rem": "max-w-[56rem]" } as const;
const GAPS = { normal: "gap-5", wide: "gap-6" } as const;

export interface PageLayoutProps {
  /** The widest the page grows. */
  width: keyof typeof WIDTHS;
  /** The space between the page's sections: "normal" unless given. */
  spacing?: keyof typeof GAPS;
  eyebrow?: string;
  title: string;
  subtitle?: ReactNode;
  /** Buttons shown at the right of the heading. */
  actions?: ReactNode;
  children?: ReactNode;
}

/** A tool page: its header, then its sections one under the other. */
export function PageLayout({
  width,
  spacing = "normal",
  eyebrow,
  title,
  subtitle,
  actions,
  children,
}: PageLayoutProps) {
  return (
    <div className={`flex w-full ${WIDTHS[width]} flex-col ${GAPS[spacing]}`}>
      <PageHeader
        title={title}
        {...(eyebrow !== undefined && { eyebrow })}
        {...(subtitle !== undefined && { subtitle })}
        {...(actions !== undefined && { actions })}
      />
      {children}
    </div>
  );
}
