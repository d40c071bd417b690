/** A path's folders, each with the separator that ends it ("/" or "\"); the last one has none. */
export function pathSegments(path: string): string[] {
  return path.match(/[^/\\]*(?:[/\\]|$)/g)?.filter((segment) => segment !== "") ?? [];
}

interface FolderPathProps {
  path: string;
  className?: string;
}

/**
 * A path that may wrap as a reader splits it: a line ends after a separator, never inside a
 * folder's name, unless that name alone is wider than the line. Each name is a block of its own
 * in the line, so the browser does not cut it at a hyphen either; the whole path is the tooltip.
 */
export function FolderPath({ path, className = "" }: FolderPathProps) {
  return (
    <span className={className} title={path}>
      {pathSegments(path).map((segment, index) => (
        <span key={index} className="inline-block max-w-full break-words">
          {segment}
        </span>
      ))}
    </span>
  );
}
