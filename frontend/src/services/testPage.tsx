// Test support: a page drawn inside the providers of the application (toasts, projects) and a
// memory router, where every other path shows its own address and navigation state.

import { act, fireEvent, render, screen } from "@testing-library/react";
import type { ReactElement, ReactNode } from "react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { ProjectProvider } from "./activeProject";
import { ToastProvider } from "./toasts";

/**
 * The bound of a page test: a page's first render loads the router, the providers and the document,
 * which on a machine busy with builds takes longer than the default bound.
 */
export const PAGE_TEST_TIMEOUT_MS = 30_000;

function Elsewhere() {
  const location = useLocation();
  return <p data-testid="elsewhere">{`${location.pathname} ${JSON.stringify(location.state)}`}</p>;
}

export async function renderPage(page: ReactElement, path = "/page") {
  await act(async () => {
    render(
      <ToastProvider>
        <ProjectProvider>
          <MemoryRouter initialEntries={[path]}>
            <Routes>
              <Route path={path} element={page} />
              <Route path="*" element={<Elsewhere />} />
            </Routes>
          </MemoryRouter>
        </ProjectProvider>
      </ToastProvider>,
    );
  });
}

/** The texts of the toasts shown, each as its title and message joined by " | ". */
export function toastTexts(): string[] {
  const region = document.querySelector('[aria-live="polite"]');
  return Array.from(region?.children ?? []).map((toast) =>
    Array.from(toast.querySelectorAll("p"))
      .map((line) => line.textContent)
      .join(" | "),
  );
}

/** Clicks a button by its name and lets the replies it waits for arrive. */
export async function clickButton(name: string) {
  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name }));
  });
}

/** A reply the test settles by hand, to hold a command or a launch while the page is looked at. */
export function deferred<T>() {
  let resolve: (value: T) => void = () => {};
  let reject: (reason: unknown) => void = () => {};
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** The toasts' provider around a hook under test, so that the failures it shows can be read. */
export const withToasts = ({ children }: { children?: ReactNode }) => <ToastProvider>{children}</ToastProvider>;
