import { RouterProvider } from "react-router";
import { ProjectProvider } from "./services/activeProject";
import { APP_CONTENT_ID } from "./services/closeGuard";
import { CloseGuard } from "./services/CloseGuardView";
import { ToastProvider } from "./services/ui";
import { createAppRouter } from "./shell/router";

const router = createAppRouter();

/**
 * The application-wide providers around the router. The close guard stays outside the content,
 * so that its overlays and banner remain usable while the content is made inert.
 */
export function App() {
  return (
    <ToastProvider>
      <CloseGuard />
      <ProjectProvider>
        <div id={APP_CONTENT_ID} className="h-full">
          <RouterProvider router={router} />
        </div>
      </ProjectProvider>
    </ToastProvider>
  );
}
