// The presets the core offers a page to choose from (delivery contracts, web exports).

import type { PresetOption } from "./commands.generated";

export type { PresetOption };

/** The chosen preset if the list still has it, else the list's first. */
export function keptPreset(presets: readonly PresetOption[], chosen: string): string {
  const first = presets.at(0);
  if (first === undefined || presets.some((preset) => preset.key === chosen)) return chosen;
  return first.key;
}
