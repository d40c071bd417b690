/**
 * A text kept to one line and cut with an ellipsis when too long, its whole text in the tooltip:
 * a couple's or a file's name must stay readable however it is cut.
 */
export function Truncated({ text, className = "" }: { text: string; className?: string }) {
  return (
    <span className={`block min-w-0 truncate ${className}`} title={text}>
      {text}
    </span>
  );
}
