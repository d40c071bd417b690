import { Outlet } from "react-router";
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
  return (
    <div className="flex h-full">
      <Sidebar />
      <div className="flex min-w-0 flex-1 flex-col overflow-y-auto">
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
