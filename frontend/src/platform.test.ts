import { describe, expect, it, vi } from "vitest";
import { CLOSE_REQUESTED_EVENT, createPlatform, httpTransport, type HostEvent, type HostTransport } from "./platform";

// A host that records the calls it receives and lets the test emit events.
function fakeHost(answer: (command: string, args: unknown) => unknown = () => null) {
  const calls: Array<[string, unknown]> = [];
  const handlers = new Set<(event: HostEvent) => void>();
  const transport: HostTransport = {
    invoke: async (command, args) => {
      calls.push([command, args]);
      return answer(command, args);
    },
    subscribe: async (handler) => {
      handlers.add(handler);
      return () => handlers.delete(handler);
    },
  };
  const emit = (event: string, payload: unknown = null) => {
    for (const handler of Array.from(handlers)) handler({ event, payload });
  };
  return { transport, calls, emit, handlers };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("commands", () => {
  it("sends an empty argument object when none is given and returns the value", async () => {
    const host = fakeHost(() => "pong");
    const platform = createPlatform(host.transport);
    await expect(platform.invoke("ping")).resolves.toBe("pong");
    expect(host.calls).toEqual([["ping", {}]]);
  });

  it("rejects with the host's error text", async () => {
    const transport: HostTransport = {
      invoke: () => Promise.reject("Command nope not found"),
      subscribe: async () => () => undefined,
    };
    await expect(createPlatform(transport).invoke("nope")).rejects.toBe("Command nope not found");
    const failing: HostTransport = { ...transport, invoke: () => Promise.reject(new Error("réseau")) };
    await expect(createPlatform(failing).invoke("x")).rejects.toBe("réseau");
  });

  it("without a host, every call rejects and the flag is off", async () => {
    const platform = createPlatform(null);
    expect(platform.insideDesktopHost).toBe(false);
    await expect(platform.invoke("ping")).rejects.toMatch(/Hôte de l'application absent/);
  });
});

describe("events", () => {
  it("delivers only the listened event until unlisten", async () => {
    const host = fakeHost();
    const platform = createPlatform(host.transport);
    const seen: unknown[] = [];
    const unlisten = await platform.listen("sort://progress", (event) => seen.push(event.payload));
    host.emit("backup://progress", { done: 9 });
    host.emit("sort://progress", { done: 1 });
    unlisten();
    host.emit("sort://progress", { done: 2 });
    expect(seen).toEqual([{ done: 1 }]);
  });
});

describe("close requests", () => {
  it("watches the close once for several handlers and stops with the last", async () => {
    const host = fakeHost();
    const platform = createPlatform(host.transport);
    const first = await platform.onCloseRequested(() => undefined);
    const second = await platform.onCloseRequested(() => undefined);
    first();
    await settle();
    expect(host.calls).toEqual([["host:window.watch_close", { watching: true }]]);
    second();
    await settle();
    expect(host.calls.at(-1)).toEqual(["host:window.watch_close", { watching: false }]);
  });

  it("destroys the window unless a handler keeps it", async () => {
    const host = fakeHost();
    const platform = createPlatform(host.transport);
    let keep = true;
    await platform.onCloseRequested((event) => {
      if (keep) event.preventDefault();
    });
    host.emit(CLOSE_REQUESTED_EVENT);
    await settle();
    expect(host.calls.some(([command]) => command === "host:window.destroy")).toBe(false);
    keep = false;
    host.emit(CLOSE_REQUESTED_EVENT);
    await settle();
    expect(host.calls.filter(([command]) => command === "host:window.destroy")).toHaveLength(1);
  });

  it("a failed registration leaves no watcher behind", async () => {
    const host = fakeHost((command) => {
      if (command === "host:window.watch_close") throw "Command host:window.watch_close not allowed";
      return null;
    });
    const platform = createPlatform(host.transport);
    await expect(platform.onCloseRequested(() => undefined)).rejects.toMatch(/not allowed/);
    expect(host.handlers.size).toBe(0);
  });
});

describe("open dialog", () => {
  it("passes the options and returns the choice", async () => {
    const host = fakeHost(() => ["/a.jpg", "/b.jpg"]);
    const platform = createPlatform(host.transport);
    const options = { title: "Photos", multiple: true, filters: [{ name: "Images", extensions: ["jpg"] }] };
    await expect(platform.openDialog(options)).resolves.toEqual(["/a.jpg", "/b.jpg"]);
    expect(host.calls).toEqual([["host:dialog.open", options]]);
  });
});

describe("test host transport", () => {
  it("posts the call with the token and unwraps the envelope", async () => {
    const fetchMock = vi.fn(async (_url: string, init: RequestInit) => {
      const { cmd } = JSON.parse(String(init.body)) as { cmd: string };
      const reply = cmd === "ping" ? { ok: true, value: "pong" } : { ok: false, error: `Command ${cmd} not found` };
      return new Response(JSON.stringify(reply), { headers: { "Content-Type": "application/json" } });
    });
    vi.stubGlobal("fetch", fetchMock);
    try {
      const transport = httpTransport("jeton", "http://127.0.0.1:9");
      await expect(transport.invoke("ping", {})).resolves.toBe("pong");
      await expect(transport.invoke("Ping", {})).rejects.toBe("Command Ping not found");
      const [url, init] = fetchMock.mock.calls[0]!;
      expect(url).toBe("http://127.0.0.1:9/__zv/invoke");
      expect((init.headers as Record<string, string>)["X-Zorvell-Token"]).toBe("jeton");
      expect(JSON.parse(String(init.body))).toEqual({ cmd: "ping", args: {} });
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
