// Test support: a fake core behind the mocked platform's invoke. Each command answers through its
// handler (a value, or a thrown text for a refusal); every call is recorded with its arguments.
// The test file mocks "platform" itself (vi.mock is hoisted per file) and passes its invoke here.

import type { Mock } from "vitest";

export type CommandHandler = (args: Record<string, unknown>) => unknown;

export interface FakeCore {
  /** Every call so far, oldest first. */
  calls: Array<{ command: string; args: Record<string, unknown> }>;
  /** The arguments of each call of one command. */
  argsOf: (command: string) => Array<Record<string, unknown>>;
  /** Replaces or adds handlers. */
  answer: (handlers: Record<string, CommandHandler>) => void;
}

export function fakeCore(invoke: Mock, handlers: Record<string, CommandHandler>): FakeCore {
  const table: Record<string, CommandHandler> = { ...handlers };
  const calls: FakeCore["calls"] = [];
  invoke.mockReset();
  invoke.mockImplementation(async (command: string, args: Record<string, unknown> = {}) => {
    calls.push({ command, args });
    const handler = table[command];
    if (!handler) throw new Error(`unexpected command ${command}`);
    return handler(args);
  });
  return {
    calls,
    argsOf: (command) => calls.filter((call) => call.command === command).map((call) => call.args),
    answer: (more) => Object.assign(table, more),
  };
}

/** A handler that refuses with the core's text. */
export function refuse(text: string): CommandHandler {
  return () => {
    throw text;
  };
}
