import { useLayoutEffect, useRef } from "react";

interface PathFieldProps {
  /** The field's accessible name. */
  label: string;
  value: string;
  placeholder: string;
}

/**
 * A chosen folder shown in a read-only field. A long path is scrolled to its end, the part that
 * tells one folder from another (the start is mostly the same disk and user folder), and the whole
 * path is in the tooltip.
 */
export function PathField({ label, value, placeholder }: PathFieldProps) {
  const field = useRef<HTMLInputElement>(null);
  const showEnd = () => {
    if (field.current) field.current.scrollLeft = field.current.scrollWidth;
  };
  useLayoutEffect(showEnd, [value]);

  return (
    <input
      ref={field}
      readOnly
      aria-label={label}
      placeholder={placeholder}
      value={value}
      title={value !== "" ? value : undefined}
      // Leaving the field puts its start back in view; the end is the useful part.
      onBlur={showEnd}
      className="min-w-0 flex-1 rounded-md border border-line bg-charbon px-3 py-2 font-mono text-xs text-ink placeholder:text-muted"
    />
  );
}
