import { useEffect, useLayoutEffect, useRef } from "react";

interface PathFieldProps {
  /** The field's accessible name. */
  label: string;
  value: string;
  placeholder: string;
}

/** Scrolls a long path to its end, the part that tells one folder from another. */
function showEnd(field: HTMLInputElement | null) {
  if (field) field.scrollLeft = field.scrollWidth;
}

/**
 * A chosen folder shown in a read-only field. A long path is scrolled to its end, the part that
 * tells one folder from another (the start is mostly the same disk and user folder), and the whole
 * path is in the tooltip.
 */
export function PathField({ label, value, placeholder }: PathFieldProps) {
  const field = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => showEnd(field.current), [value]);
  // A field made narrower keeps its scroll from the left, which then cuts the path's end off. It
  // is scrolled back to the end unless the user is in it (leaving it does the same).
  useEffect(() => {
    const element = field.current;
    if (element === null || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      if (element.ownerDocument.activeElement !== element) showEnd(element);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  return (
    <input
      ref={field}
      readOnly
      aria-label={label}
      placeholder={placeholder}
      value={value}
      title={value !== "" ? value : undefined}
      // Leaving the field puts its start back in view; the end is the useful part.
      onBlur={(event) => showEnd(event.currentTarget)}
      className="min-w-0 flex-1 rounded-md border border-line bg-charbon px-3 py-2 font-mono text-xs text-ink placeholder:text-muted"
    />
  );
}
