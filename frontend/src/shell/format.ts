// Sizes, counts and dates as every page shows them.

const KIB = 1024;
const MIB = KIB * 1024;
const GIB = MIB * 1024;

/**
 * A byte count in binary units with a full stop as decimal separator (1.5 Mio, 2.25 Gio): the
 * sizes read the same in every report and log line, whatever the locale.
 */
export function formatBytes(bytes: number): string {
  if (bytes < KIB) return `${Math.round(bytes)} o`;
  if (bytes < MIB) return `${(bytes / KIB).toFixed(1)} Kio`;
  if (bytes < GIB) return `${(bytes / MIB).toFixed(1)} Mio`;
  return `${(bytes / GIB).toFixed(2)} Gio`;
}

const countFormat = new Intl.NumberFormat("fr-FR");

/** A count grouped in the French manner (12 345). */
export function formatCount(value: number): string {
  return countFormat.format(value);
}

/** A stored time in the French default date-and-time form; an unreadable one is shown as it is. */
export function formatDateTime(value: string | number | Date): string {
  const date = value instanceof Date ? value : new Date(value);
  if (Number.isNaN(date.getTime())) return String(value);
  return date.toLocaleString("fr-FR");
}
