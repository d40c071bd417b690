import type { LucideIcon, LucideProps } from "lucide-react";
import {
  Activity,
  ArrowDownUp,
  BookOpen,
  Check,
  ChevronDown,
  ChevronLeft,
  Clapperboard,
  CloudUpload,
  Contrast,
  Copy,
  Cpu,
  FileText,
  Film,
  Folder,
  FolderKanban,
  FolderPlus,
  GalleryHorizontalEnd,
  Gauge,
  HardDrive,
  Image,
  LayoutDashboard,
  ListChecks,
  MessageCircle,
  Moon,
  PackageCheck,
  Palette,
  Quote,
  RefreshCw,
  Send,
  Settings,
  Sparkles,
  Star,
  Sun,
  TriangleAlert,
} from "lucide-react";
import type { IconName } from "../routes";

// Only the icons the interface names are bundled; the set is reached by its icon names.
const ICONS: Record<IconName, LucideIcon> = {
  "layout-dashboard": LayoutDashboard,
  "folder-kanban": FolderKanban,
  "folder-plus": FolderPlus,
  settings: Settings,
  "hard-drive": HardDrive,
  "arrow-down-up": ArrowDownUp,
  copy: Copy,
  image: Image,
  activity: Activity,
  "package-check": PackageCheck,
  "cloud-upload": CloudUpload,
  gauge: Gauge,
  film: Film,
  sparkles: Sparkles,
  star: Star,
  "gallery-horizontal-end": GalleryHorizontalEnd,
  "book-open": BookOpen,
  "list-checks": ListChecks,
  palette: Palette,
  "file-text": FileText,
  clapperboard: Clapperboard,
  contrast: Contrast,
  quote: Quote,
  "message-circle": MessageCircle,
  folder: Folder,
  send: Send,
  cpu: Cpu,
  sun: Sun,
  moon: Moon,
  "chevron-down": ChevronDown,
  "chevron-left": ChevronLeft,
  check: Check,
  "refresh-cw": RefreshCw,
  "triangle-alert": TriangleAlert,
};

interface IconProps extends Omit<LucideProps, "ref"> {
  name: IconName;
}

/** A line icon by its name; decorative, so hidden from assistive technology. */
export function Icon({ name, size = 16, strokeWidth = 1.75, ...rest }: IconProps) {
  const Glyph = ICONS[name];
  return <Glyph aria-hidden="true" focusable="false" size={size} strokeWidth={strokeWidth} {...rest} />;
}
