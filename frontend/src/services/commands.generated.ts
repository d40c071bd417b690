// Written from the core's command table by tools/command_contract.cpp at every build; edit the
// entries of the commands (src/app/entries/), never this file.

export interface AlbumChapter {
  name: string;
  files: string[];
}

export interface AlbumExportSummary {
  destDir: string;
  copied: number;
  failed: number;
  chapters: number;
  errors: ExportIssue[];
}

export interface AlbumPlanEntry {
  path: string;
  fileName: string;
  mediaType: string;
  sizeBytes: number;
  technical: number;
}

export interface AudioPeak {
  atSeconds: number;
  score: number;
}

export interface BackupFile {
  relPath: string;
  sizeBytes: number;
  sourceChecksum: string | null;
  dests: BackupFileDest[];
}

export interface BackupFileDest {
  destIndex: number;
  status: string;
  error: string | null;
}

export interface BackupSummary {
  source: string;
  destinations: string[];
  totalFiles: number;
  inventoryComplete: boolean;
  issues: IssueRecord[];
  safe: number;
  failed: number;
  files: BackupFile[];
  storageChecks: StorageCheck[];
}

export interface BeforeAfterExportSummary {
  destDir: string;
  done: number;
  failed: number;
  errors: ExportIssue[];
}

export interface BeforeAfterMatch {
  matched: number;
  unmatched: number;
  pairs: BeforeAfterPair[];
}

export interface BeforeAfterPair {
  stem: string;
  before: string | null;
  after: string | null;
  status: string;
}

export interface BrandEntry {
  path: string;
  fileName: string;
  mediaType: string;
  sizeBytes: number;
  traits: ImageTraits;
  brandScore: number;
}

export interface BrandProfile {
  brightness: number;
  saturation: number;
  contrast: number;
  warmth: number;
}

export interface CoverageHole {
  start: string;
  end: string;
  minutes: number;
  between: string;
}

export interface CoveragePhase {
  label: string;
  start: string;
  end: string;
  minutes: number;
  count: number;
}

export interface CoverageSummary {
  total: number;
  dated: number;
  undated: number;
  start: string | null;
  end: string | null;
  spanMinutes: number;
  phases: CoveragePhase[];
  holes: CoverageHole[];
}

export interface DashboardSummary {
  activeProjects: number;
  cardsToWatch: number;
  pendingExports: number;
  deliveries: DeliveryCounts;
  recentProjects: Project[];
  deliveryAttention: DeliveryAttentionItem[];
}

export interface DeliveryAttentionItem {
  projectId: string;
  name: string;
  status: string;
  checkedAt?: string | null;
  reportId?: string | null;
}

export interface DeliveryCounts {
  neverChecked: number;
  nonConformant: number;
  partial: number;
  stale: number;
  failed: number;
  conformant: number;
  unknown: number;
  checking: number;
}

export interface DeliveryItem {
  key: string;
  label: string;
  status: string;
  required: boolean;
  foundCount: number;
  qualification: string;
  qualificationMessage: string;
}

export interface DeliveryReport {
  preset: string;
  root: string;
  conformity: string;
  items: DeliveryItem[];
  photoRequirements: PhotoRequirements | null;
  missingRequired: string[];
}

export interface DuplicateGroup {
  checksum: string;
  sizeBytes: number;
  count: number;
  recoverableBytes: number;
  files: string[];
}

export interface DuplicateReport {
  totalFiles: number;
  duplicateGroups: number;
  redundantFiles: number;
  recoverableBytes: number;
  groups: DuplicateGroup[];
}

export interface ExportIssue {
  source: string;
  target: string;
  code: string;
  message: string;
  path: string;
}

export interface ExportSummary {
  destDir: string;
  copied: number;
  failed: number;
  errors: ExportIssue[];
  manifestError: string | null;
}

export interface FolderMediaEntry {
  path: string;
  fileName: string;
  mediaType: string;
  sizeBytes: number;
}

export interface FollowupClient {
  id: string;
  coupleName: string;
  eventDate: string;
  phone: string;
  notes: string;
  stepsJson: string;
  createdAt: string;
}

export interface GalleryCheckSummary {
  totalFiles: number;
  totalBytes: number;
  errors: number;
  warnings: number;
  cleanFiles: number;
  unqualifiedFiles: number;
  score: number;
  ready: boolean;
  issues: GalleryIssue[];
}

export interface GalleryIssue {
  file: string;
  severity: string;
  code: string;
  message: string;
}

export interface GalleryQualitySummary {
  totalAnalyzed: number;
  byFormat: Record<string, number>;
  bands: QualityBands;
  avgTechnical: number;
  avgSharpness: number;
  avgExposure: number;
  avgBrightness: number;
  avgSaturation: number;
  avgContrast: number;
  avgWarmth: number;
  ambiance: string;
  topShots: TopShot[];
}

export interface HeroAnalysis {
  width: number;
  height: number;
  orientation: string;
  heroScore: number;
  technical: number;
  textZone: string;
  textSpace: number;
  recommendDesktop: boolean;
  recommendMobile: boolean;
}

export interface HeroShotEntry {
  path: string;
  fileName: string;
  mediaType: string;
  sizeBytes: number;
  analysis: HeroAnalysis;
}

export interface ImageScores {
  width: number;
  height: number;
  sharpness: number;
  exposure: number;
  resolution: number;
  ratio: number;
  technical: number;
}

export interface ImageTraits {
  brightness: number;
  saturation: number;
  contrast: number;
  warmth: number;
}

export interface IssueRecord {
  path: string;
  code: string;
  message: string;
}

export interface ManagedOperation {
  id: string;
  command: string;
  status: string;
  projectId?: string | null;
  startedAt: string;
  finishedAt?: string | null;
  progressJson?: string | null;
  summaryJson?: string | null;
  errorMessage?: string | null;
  persistenceError: boolean;
}

export interface MediaExif {
  cameraMake?: string | null;
  cameraModel?: string | null;
  lens?: string | null;
  capturedAt?: string | null;
  width?: number | null;
  height?: number | null;
  iso?: number | null;
  exposure?: string | null;
  aperture?: string | null;
  focalLength?: string | null;
}

export interface MediaFile {
  id: string;
  filePath: string;
  fileName: string;
  extension: string;
  mediaType: string;
  sizeBytes: number;
  status: string;
  missing: boolean;
  checksum?: string | null;
  modifiedNs?: string | null;
  scanRoot?: string | null;
}

export interface MemoryCard {
  id: string;
  label: string;
  brand: string;
  model: string;
  capacityGb: number;
  internalNumber: string;
  purchaseDate: string;
  lastUsedAt?: string | null;
  backupCount: number;
  errorCount: number;
  status: string;
  notes: string;
}

export interface OptimizePlanEntry {
  source: string;
  seoName: string;
  originalBytes: number;
}

export interface OptimizeResult {
  source: string;
  target: string;
  originalBytes: number;
  newBytes: number;
  ok: boolean;
  error: string | null;
}

export interface OptimizeSummary {
  preset: string;
  total: number;
  done: number;
  failed: number;
  originalBytes: number;
  newBytes: number;
  results: OptimizeResult[];
  errors: ExportIssue[];
}

export interface PagedList {
  items: ProjectOperation[];
  nextOffset?: number | null;
}

export interface PhotoRequirements {
  minLongEdge: number;
  minShortEdge: number;
}

export interface PortfolioEntry {
  path: string;
  fileName: string;
  mediaType: string;
  sizeBytes: number;
  scores: ImageScores;
}

export interface PresetOption {
  key: string;
  label: string;
}

export interface ProgressPayload {
  done: number;
  total: number;
  currentName: string;
}

export interface Project {
  id: string;
  name: string;
  coupleName: string;
  eventDate: string;
  location: string;
  eventType: string;
  packageName: string;
  mainFolder: string;
  createdAt: string;
  status: string;
}

export interface ProjectInput {
  coupleName: string;
  eventDate: string;
  location: string;
  eventType: string;
  packageName: string;
  photographer: string;
  videographer: string;
  assistants: string;
  hasDrone: boolean;
  hasLiveTeaser: boolean;
  hasAlbum: boolean;
  contractLink: string;
  notes: string;
  parentDir: string;
}

export interface ProjectOperation {
  id: string;
  moduleName: string;
  operationType: string;
  status: string;
  startedAt: string;
  finishedAt?: string | null;
  summaryJson?: string | null;
}

export interface ProjectOperationDetail {
  operation: ProjectOperation;
  parametersJson?: string | null;
  errorMessage?: string | null;
  logPath?: string | null;
}

export interface ProjectReport {
  id: string;
  reportType: string;
  title: string;
  filePath?: string | null;
  createdAt: string;
}

export interface ProjectReportDetail {
  report: ProjectReport;
  contentJson: string;
}

export interface QualityBands {
  excellent: number;
  tresBon: number;
  correct: number;
  aVerifier: number;
  faible: number;
}

export interface QuarantineItem {
  original: string;
  quarantined: string | null;
  ok: boolean;
  error: string | null;
}

export interface QuarantineResult {
  moved: number;
  failed: number;
  quarantineDir: string;
  journalError: string | null;
  results: QuarantineItem[];
}

export interface RawExtractionSummary {
  destDir: string;
  total: number;
  extracted: number;
  noPreview: number;
  failed: number;
  errors: ExportIssue[];
  scanWindowBytes: number;
}

export interface RawPreviewProbe {
  path: string;
  fileName: string;
  sizeBytes: number;
  hasPreview: boolean;
  previewStatus: string;
  error: string | null;
  scanWindowBytes: number;
}

export interface RemovableVolume {
  path: string;
  label: string;
  sizeGb: number;
  freeGb: number;
}

export interface RestoreItem {
  original: string;
  quarantined: string;
  checksum: string;
  status: string;
  error: string | null;
}

export interface RestorePreview {
  directory: string;
  createdAt: string;
  schemaVersion: number;
  projects: number;
  drafts: number;
  journals: number;
  sha256: string;
}

export interface RestoreReport {
  items: RestoreItem[];
  restored: number;
  incompleteJournal: boolean;
  journalPath: string | null;
}

export interface ScanSummary {
  total: number;
  inserted: number;
  alreadyKnown: number;
  updated: number;
  missing: number;
  complete: boolean;
  errors: IssueRecord[];
  byType: Record<string, number>;
}

export interface SortAction {
  source: string;
  category: string;
  targetName: string;
  renamed: boolean;
  checksum: string;
}

export interface SortPlan {
  planId: string;
  sourceRoot: string;
  destRoot: string;
  total: number;
  byCategory: Record<string, number>;
  actions: SortAction[];
}

export interface SortReport {
  mode: string;
  total: number;
  done: number;
  failed: number;
  results: SortReportItem[];
  journalPath: string;
}

export interface SortReportItem {
  source: string;
  target: string;
  ok: boolean;
  error: string | null;
}

export interface StorageCheck {
  path: string;
  freeBytes: number | null;
  requiredBytes: number;
  fileSystem: string | null;
  diskNumbers: number[];
  status: string;
  message: string;
}

export interface StudioSettings {
  studioName: string;
  contactEmail: string;
  defaultProjectFolder: string;
  defaultExportFolder: string;
  exportPrefix: string;
  thumbnailCacheMb: number;
}

export interface TeaserInput {
  coupleName: string;
  eventDate: string;
  location: string;
  format: string;
  musicNotes: string;
  introText: string;
  sequencesNotes: string;
  hasLogo: boolean;
  parentDir: string;
}

export interface TeaserResult {
  root: string;
}

export interface Testimonial {
  id: string;
  author: string;
  text: string;
  tags: string[];
  photos: string[];
  createdAt: string;
}

export interface TestimonialExportSummary {
  destDir: string;
  markdownPath: string | null;
  photosCopied: number;
  failed: number;
  errors: ExportIssue[];
  manifestError: string | null;
}

export interface TopShot {
  path: string;
  fileName: string;
  technical: number;
}

export interface UpdateProgress {
  downloaded: number;
  total: number | null;
}

export interface VideoMarker {
  file: string;
  start: string;
  end: string;
  kind: string;
  note: string;
  score: number;
}

export interface WorkspaceDraft {
  documentVersion: number;
  revision: number;
  contentJson: string;
  updatedAt: string;
}

export const COMMAND_KINDS = {
  ping: "synchronous",
  check_app_update: "asynchronous",
  install_app_update: "asynchronous",
  open_message_link: "asynchronous",
  list_media_files: "synchronous",
  save_media_rating: "synchronous",
  list_media_ratings: "synchronous",
  get_studio_settings: "synchronous",
  save_studio_settings: "synchronous",
  load_workspace_draft: "synchronous",
  save_workspace_draft: "synchronous",
  export_studio_backup: "synchronous",
  preview_studio_restore: "synchronous",
  restore_studio_backup: "synchronous",
  check_backup_destination: "synchronous",
  list_removable_volumes: "asynchronous",
  run_backup: "managed",
  start_managed_operation: "synchronous",
  get_managed_operation: "synchronous",
  list_managed_operations: "synchronous",
  retry_managed_operation_persistence: "synchronous",
  list_project_operations: "synchronous",
  get_project_operation: "synchronous",
  list_project_reports: "synchronous",
  get_project_report: "synchronous",
  get_project: "synchronous",
  list_projects: "synchronous",
  create_project_structure: "synchronous",
  create_teaser_structure: "synchronous",
  list_memory_cards: "synchronous",
  create_memory_card: "synchronous",
  update_memory_card: "synchronous",
  record_card_backup: "synchronous",
  record_card_error: "synchronous",
  delete_memory_card: "synchronous",
  list_testimonials: "synchronous",
  create_testimonial: "synchronous",
  delete_testimonial: "synchronous",
  export_testimonial: "managed",
  list_followup_clients: "synchronous",
  create_followup_client: "synchronous",
  update_followup_steps: "synchronous",
  delete_followup_client: "synchronous",
  get_dashboard_summary: "synchronous",
  list_web_presets: "synchronous",
  list_delivery_presets: "synchronous",
  get_media_thumbnail: "asynchronous",
  read_media_exif: "asynchronous",
  scan_media_folder: "managed",
  list_folder_images: "managed",
  analyze_coverage: "managed",
  plan_media_sort: "managed",
  apply_media_sort: "managed",
  find_duplicates: "managed",
  quarantine_duplicates: "managed",
  preview_quarantine_restore: "managed",
  restore_quarantine: "managed",
  check_delivery: "managed",
  verify_gallery: "managed",
  gallery_report: "managed",
  export_gallery_report: "managed",
  plan_web_optimize: "managed",
  optimize_gallery: "managed",
  score_portfolio: "managed",
  find_hero_shots: "managed",
  export_selection: "managed",
  export_ordered: "managed",
  match_before_after: "managed",
  preview_before_after: "managed",
  export_before_after: "managed",
  analyze_brand: "managed",
  plan_album: "managed",
  export_album: "managed",
  scan_raw_previews: "managed",
  extract_raw_previews: "managed",
  export_video_markers: "managed",
  detect_video_highlights: "managed",
} as const;

export interface CommandArguments {
  ping: Record<string, never>;
  check_app_update: Record<string, never>;
  install_app_update: { expectedVersion: string; };
  open_message_link: { url: string; };
  list_media_files: { projectId: string; };
  save_media_rating: { filePath: string; rating: number; onlyIfAbsent: boolean; };
  list_media_ratings: Record<string, never>;
  get_studio_settings: Record<string, never>;
  save_studio_settings: { settings: StudioSettings; };
  load_workspace_draft: { workspaceKey: string; moduleName: string; };
  save_workspace_draft: { workspaceKey: string; moduleName: string; expectedRevision: number; contentJson: string; };
  export_studio_backup: { parentDirectory: string; };
  preview_studio_restore: { directory: string; };
  restore_studio_backup: { directory: string; expectedSha256: string; };
  check_backup_destination: { source: string; dest: string; };
  list_removable_volumes: Record<string, never>;
  run_backup: { source: string; destinations: string[]; projectId?: string | null; };
  start_managed_operation: { requestId: string; command: string; args: unknown; projectId?: string | null; };
  get_managed_operation: { id: string; };
  list_managed_operations: { limit?: number | null; };
  retry_managed_operation_persistence: { id: string; };
  list_project_operations: { projectId: string; limit?: number | null; offset?: number | null; };
  get_project_operation: { projectId: string; id: string; };
  list_project_reports: { projectId: string; limit?: number | null; offset?: number | null; };
  get_project_report: { projectId: string; id: string; };
  get_project: { id: string; };
  list_projects: Record<string, never>;
  create_project_structure: { input: ProjectInput; };
  create_teaser_structure: { projectId?: string | null; input: TeaserInput; };
  list_memory_cards: Record<string, never>;
  create_memory_card: { label: string; brand: string; model: string; capacityGb: number; internalNumber: string; purchaseDate: string; notes: string; };
  update_memory_card: { id: string; label: string; brand: string; model: string; capacityGb: number; internalNumber: string; purchaseDate: string; status: string; notes: string; };
  record_card_backup: { id: string; };
  record_card_error: { id: string; };
  delete_memory_card: { id: string; };
  list_testimonials: Record<string, never>;
  create_testimonial: { author: string; text: string; tags: string[]; photos: string[]; };
  delete_testimonial: { id: string; };
  export_testimonial: { id: string; sourceFolder: string; dest: string; projectId?: string | null; };
  list_followup_clients: Record<string, never>;
  create_followup_client: { coupleName: string; eventDate: string; phone: string; notes: string; };
  update_followup_steps: { id: string; stepsJson: string; };
  delete_followup_client: { id: string; };
  get_dashboard_summary: Record<string, never>;
  list_web_presets: Record<string, never>;
  list_delivery_presets: Record<string, never>;
  get_media_thumbnail: { filePath: string; mediaType: string; extension: string; sizeBytes: number; };
  read_media_exif: { fileId: string; };
  scan_media_folder: { folder: string; projectId?: string | null; };
  list_folder_images: { folder: string; projectId?: string | null; };
  analyze_coverage: { folder: string; projectId?: string | null; };
  plan_media_sort: { source: string; dest: string; projectId?: string | null; };
  apply_media_sort: { planId: string; mode: string; projectId?: string | null; };
  find_duplicates: { folder: string; projectId?: string | null; };
  quarantine_duplicates: { sourceFolder: string; files: string[]; quarantineDir: string; projectId?: string | null; };
  preview_quarantine_restore: { sessionDir: string; sourceFolder: string; projectId?: string | null; };
  restore_quarantine: { sessionDir: string; sourceFolder: string; projectId?: string | null; };
  check_delivery: { folder: string; preset: string; photoRequirements?: PhotoRequirements | null; projectId?: string | null; };
  verify_gallery: { folder: string; projectId?: string | null; };
  gallery_report: { folder: string; projectId?: string | null; };
  export_gallery_report: { folder: string; destDir: string; projectId?: string | null; };
  plan_web_optimize: { source: string; dest: string; prefix: string; projectId?: string | null; };
  optimize_gallery: { source: string; dest: string; preset: string; prefix: string; projectId?: string | null; };
  score_portfolio: { folder: string; projectId?: string | null; };
  find_hero_shots: { folder: string; projectId?: string | null; };
  export_selection: { sourceFolder: string; files: string[]; destDir: string; projectId?: string | null; };
  export_ordered: { sourceFolder: string; files: string[]; destDir: string; prefix: string; projectId?: string | null; };
  match_before_after: { before: string; after: string; projectId?: string | null; };
  preview_before_after: { before: string; after: string; layout: string; vertical: boolean; projectId?: string | null; };
  export_before_after: { before: string; after: string; dest: string; layout: string; vertical: boolean; projectId?: string | null; };
  analyze_brand: { folder: string; profile: BrandProfile; projectId?: string | null; };
  plan_album: { folder: string; projectId?: string | null; };
  export_album: { sourceFolder: string; chapters: AlbumChapter[]; dest: string; projectId?: string | null; };
  scan_raw_previews: { folder: string; projectId?: string | null; };
  extract_raw_previews: { folder: string; dest: string; projectId?: string | null; };
  export_video_markers: { destDir: string; markers: VideoMarker[]; projectId?: string | null; };
  detect_video_highlights: { path: string; projectId?: string | null; };
}

export interface CommandResults {
  ping: string;
  check_app_update: { currentVersion: string; available: { version: string; notes: string | null; date: string | null } | null };
  install_app_update: null;
  open_message_link: null;
  list_media_files: MediaFile[];
  save_media_rating: null;
  list_media_ratings: Record<string, number>;
  get_studio_settings: StudioSettings;
  save_studio_settings: StudioSettings;
  load_workspace_draft: WorkspaceDraft | null;
  save_workspace_draft: WorkspaceDraft;
  export_studio_backup: RestorePreview;
  preview_studio_restore: RestorePreview;
  restore_studio_backup: string;
  check_backup_destination: null;
  list_removable_volumes: RemovableVolume[];
  run_backup: BackupSummary;
  start_managed_operation: ManagedOperation;
  get_managed_operation: ManagedOperation;
  list_managed_operations: ManagedOperation[];
  retry_managed_operation_persistence: ManagedOperation;
  list_project_operations: PagedList;
  get_project_operation: ProjectOperationDetail;
  list_project_reports: {  items: ProjectReport[];   nextOffset?: number | null; };
  get_project_report: ProjectReportDetail;
  get_project: Project;
  list_projects: Project[];
  create_project_structure: Project;
  create_teaser_structure: TeaserResult;
  list_memory_cards: MemoryCard[];
  create_memory_card: MemoryCard;
  update_memory_card: null;
  record_card_backup: null;
  record_card_error: string;
  delete_memory_card: null;
  list_testimonials: Testimonial[];
  create_testimonial: Testimonial;
  delete_testimonial: null;
  export_testimonial: TestimonialExportSummary;
  list_followup_clients: FollowupClient[];
  create_followup_client: FollowupClient;
  update_followup_steps: null;
  delete_followup_client: null;
  get_dashboard_summary: DashboardSummary;
  list_web_presets: PresetOption[];
  list_delivery_presets: PresetOption[];
  get_media_thumbnail: string | null;
  read_media_exif: MediaExif;
  scan_media_folder: ScanSummary;
  list_folder_images: FolderMediaEntry[];
  analyze_coverage: CoverageSummary;
  plan_media_sort: SortPlan;
  apply_media_sort: SortReport;
  find_duplicates: DuplicateReport;
  quarantine_duplicates: QuarantineResult;
  preview_quarantine_restore: RestoreReport;
  restore_quarantine: RestoreReport;
  check_delivery: DeliveryReport;
  verify_gallery: GalleryCheckSummary;
  gallery_report: GalleryQualitySummary;
  export_gallery_report: string;
  plan_web_optimize: OptimizePlanEntry[];
  optimize_gallery: OptimizeSummary;
  score_portfolio: PortfolioEntry[];
  find_hero_shots: HeroShotEntry[];
  export_selection: ExportSummary;
  export_ordered: ExportSummary;
  match_before_after: BeforeAfterMatch;
  preview_before_after: string;
  export_before_after: BeforeAfterExportSummary;
  analyze_brand: BrandEntry[];
  plan_album: AlbumPlanEntry[];
  export_album: AlbumExportSummary;
  scan_raw_previews: RawPreviewProbe[];
  extract_raw_previews: RawExtractionSummary;
  export_video_markers: string;
  detect_video_highlights: AudioPeak[];
}

/** The progress events that the page may follow, by name, and their payloads. */
export interface ProgressEvents {
  "backup://progress": ProgressPayload;
  "sort://progress": ProgressPayload;
  "optimize://progress": ProgressPayload;
  "beforeafter://progress": ProgressPayload;
  "raw://progress": ProgressPayload;
  "portfolio://progress": ProgressPayload;
  "brand://progress": ProgressPayload;
  "album://progress": ProgressPayload;
  "report://progress": ProgressPayload;
  "app-update-progress": UpdateProgress;
}

export type CommandName = keyof typeof COMMAND_KINDS;
export type ManagedCommandName = {
  [N in CommandName]: (typeof COMMAND_KINDS)[N] extends "managed" ? N : never;
}[CommandName];

/** The long commands: never called directly, always started as managed operations. */
export const MANAGED_COMMANDS: readonly ManagedCommandName[] = [
  "run_backup",
  "export_testimonial",
  "scan_media_folder",
  "list_folder_images",
  "analyze_coverage",
  "plan_media_sort",
  "apply_media_sort",
  "find_duplicates",
  "quarantine_duplicates",
  "preview_quarantine_restore",
  "restore_quarantine",
  "check_delivery",
  "verify_gallery",
  "gallery_report",
  "export_gallery_report",
  "plan_web_optimize",
  "optimize_gallery",
  "score_portfolio",
  "find_hero_shots",
  "export_selection",
  "export_ordered",
  "match_before_after",
  "preview_before_after",
  "export_before_after",
  "analyze_brand",
  "plan_album",
  "export_album",
  "scan_raw_previews",
  "extract_raw_previews",
  "export_video_markers",
  "detect_video_highlights",
];
