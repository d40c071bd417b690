import { Fragment } from "react";

/** A path's folders, each with the separator that ends it ("/" or "\"); the last one has none. */
export function pathSegments(path: string): string[] {
  return path.match(/[^/\\]*(?:[/\\]|$)/g)?.filter((segment) => segment !== "") ?? [];
}

/** A text's runs of white space and of other characters, in order: its words and what parts them. */
export function textRuns(text: string): string[] {
  return text.match(/\s+|\S+/g) ?? [];
}

const SEPARATOR = /[/\\]/;

/**
 * Each folder's name as a block of its own in the line: a line may end only between two of them,
 * so never inside a name, nor at a hyphen of one, unless that name alone is wider than the line.
 */
function PathSegments({ path }: { path: string }) {
  return (
    <>
      {pathSegments(path).map((segment, index) => (
        <span key={index} className="inline-block max-w-full break-words">
          {segment}
        </span>
      ))}
    </>
  );
}

interface FolderPathProps {
  path: string;
  className?: string;
}

/** A path that may wrap as a reader splits it, after a separator; the whole path is the tooltip. */
export function FolderPath({ path, className = "" }: FolderPathProps) {
  return (
    <span className={className} title={path}>
      <PathSegments path={path} />
    </span>
  );
}

/**
 * A text that may name paths (a notice, a message from the core, a saved report): its words wrap
 * at spaces as usual, and a word holding a separator wraps only after one, as a FolderPath does.
 * The text itself is shown unchanged.
 */
export function TextWithPaths({ text }: { text: string }) {
  return (
    <>
      {textRuns(text).map((run, index) => (
        <Fragment key={index}>{SEPARATOR.test(run) ? <PathSegments path={run} /> : run}</Fragment>
      ))}
    </>
  );
}
