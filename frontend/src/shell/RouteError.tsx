import { isRouteErrorResponse, Link, useRouteError } from "react-router";

/**
 * What the window shows instead of a page that does not exist or that failed to draw, so that
 * the user always has a way back.
 */
export function RouteError() {
  const error = useRouteError();
  const missing = isRouteErrorResponse(error) && error.status === 404;
  return (
    <div role="alert" className="grid h-full place-items-center p-6">
      <div className="glass flex max-w-md flex-col items-center gap-3 rounded-lg p-8 text-center">
        <h1 className="text-xl font-semibold text-ink">
          {missing ? "Page introuvable" : "Cette page a rencontré une erreur"}
        </h1>
        {!missing && (
          <p className="text-sm break-words text-muted">{error instanceof Error ? error.message : String(error)}</p>
        )}
        <Link to="/" className="text-sm text-accent underline-offset-2 hover:underline">
          Retour au tableau de bord
        </Link>
      </div>
    </div>
  );
}
