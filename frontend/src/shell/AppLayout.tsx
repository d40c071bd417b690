import { useLayoutEffect, useRef } from "react";
import { Outlet, useLocation } from "react-router";
import { OperationsCentre } from "../components/OperationsCentre";
import { Header } from "./Header";
import { Sidebar } from "./Sidebar";
import { UpdateNotice } from "./UpdateNotice";

/**
 * The frame around every page, mounted once and kept across route changes: the sidebar, and a
 * scrolling column with the header, the operations centre and the current page. The three share
 * one left edge (the same side margin); a page's column starts on it rather than being centred.
 */
export function AppLayout() {
  const column = useRef<HTMLDivElement>(null);
  const { pathname } = useLocation();
  // The column outlives its pages: a page opened would otherwise start where the last one was
  // scrolled to. Before the first frame of the new page.
  useLayoutEffect(() => {
    if (column.current) column.current.scrollTop = 0;
  }, [pathname]);

  return (
    <div className="flex h-full">
      <Sidebar />
      <div ref={column} className="flex min-w-0 flex-1 flex-col overflow-y-auto">
        <Header />
        <OperationsCentre />
        <UpdateNotice />
        <main className="flex-1 px-6 pt-5 pb-10">
          <Outlet />
        </main>
      </div>
    </div>
  );
}
