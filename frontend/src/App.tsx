import { useEffect, useState } from "react";
import { invoke } from "./platform";

type CoreState = { kind: "waiting" } | { kind: "online"; reply: string } | { kind: "offline"; error: string };

// Until the real interface stands, the page shows whether the native core answers.
export function App() {
  const [core, setCore] = useState<CoreState>({ kind: "waiting" });

  useEffect(() => {
    let mounted = true;
    invoke<string>("ping").then(
      (reply) => mounted && setCore({ kind: "online", reply }),
      (error: unknown) => mounted && setCore({ kind: "offline", error: String(error) }),
    );
    return () => {
      mounted = false;
    };
  }, []);

  return (
    <main className="shell">
      <h1 className="brand">
        Zorvell <span className="maker">Karndel</span>
      </h1>
      <p className="tagline">Outils studio photo / vidéo</p>
      <p className={`status status-${core.kind}`} role="status">
        <span className="dot" aria-hidden="true" />
        {core.kind === "waiting" && "Connexion au cœur…"}
        {core.kind === "online" && <span data-testid="core-reply">{core.reply}</span>}
        {core.kind === "offline" && `Hors ligne : ${core.error}`}
      </p>
    </main>
  );
}
