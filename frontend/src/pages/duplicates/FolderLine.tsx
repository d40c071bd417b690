import { FolderPath } from "../../components/FolderPath";

/** A chosen folder's path, or what stands in its place while none is chosen. */
export function FolderLine({ value, empty }: { value: string; empty: string }) {
  const look = "min-w-0 font-mono text-xs text-soft select-text";
  return value !== "" ? <FolderPath path={value} className={look} /> : <span className={look}>{empty}</span>;
}
