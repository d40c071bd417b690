// The labelled fields of the record forms: a caption above its control, tied by id rather than by
// wrapping, so that a control is named by its caption alone and never by the value it holds.

import { useId, type ReactNode } from "react";
import { FolderPath } from "./FolderPath";

/** The change handler of each field of a form kept as one object: `edit("name")(value)`. */
export function fieldEditor<T>(setForm: (update: (current: T) => T) => void) {
  return <K extends keyof T>(field: K) =>
    (value: T[K]) =>
      setForm((current) => ({ ...current, [field]: value }));
}

export const FIELD_CLASS =
  "w-full rounded-md border border-line-2 surface-faint px-3 py-2 text-sm text-ink placeholder:text-muted outline-none focus-visible:ring-2 focus-visible:ring-accent disabled:opacity-50";

/**
 * The block box a typed control stands in wherever it would otherwise be a flex or grid item
 * itself. The desktop web view lays such a control out again with the whole page at each key and
 * repaints the window below it (some 50 ms a key drawn on the processor: fast typing falls behind,
 * and a click can overtake the keys still waiting); in a block box a key's layout stays inside the
 * control. The caption of a labelled field is above its control in the same way, not in a flex
 * column.
 */
export function FieldBox({ className = "", children }: { className?: string; children: ReactNode }) {
  // A span, so that it may stand inside a label too.
  return <span className={`block ${className}`}>{children}</span>;
}

interface CaptionedProps {
  label: string;
  /** Layout classes of the frame (a column span, for example). */
  className?: string;
}

function Captioned({ label, className = "", children }: CaptionedProps & { children: (id: string) => ReactNode }) {
  const id = useId();
  return (
    <div className={`min-w-0 ${className}`}>
      <label htmlFor={id} className="mb-1.5 block text-xs font-medium text-soft">
        {label}
      </label>
      {children(id)}
    </div>
  );
}

interface TextFieldProps extends CaptionedProps {
  value: string;
  onChange: (value: string) => void;
  type?: "text" | "email" | "date" | "url";
  placeholder?: string;
  maxLength?: number;
  autoComplete?: string;
  required?: boolean;
  /** A spoken name that differs from the caption. */
  accessibleName?: string;
}

export function TextField({
  label,
  className,
  value,
  onChange,
  type = "text",
  accessibleName,
  ...rest
}: TextFieldProps) {
  return (
    <Captioned label={label} {...(className === undefined ? {} : { className })}>
      {(id) => (
        <input
          id={id}
          type={type}
          value={value}
          aria-label={accessibleName}
          // Marks a date field without a date, which the style sheet shows empty.
          data-empty={type === "date" && value === "" ? "" : undefined}
          onChange={(event) => onChange(event.target.value)}
          className={FIELD_CLASS}
          {...rest}
        />
      )}
    </Captioned>
  );
}

interface NumberFieldProps extends CaptionedProps {
  value: number;
  onChange: (value: number) => void;
  min?: number;
  max?: number;
  /** Shows an empty field for 0 (an unknown quantity) instead of the digit. */
  emptyWhenZero?: boolean;
}

/** A number typed as text and turned into a number; an emptied field gives 0. */
export function NumberField({ label, className, value, onChange, emptyWhenZero = false, ...rest }: NumberFieldProps) {
  return (
    <Captioned label={label} {...(className === undefined ? {} : { className })}>
      {(id) => (
        <input
          id={id}
          type="number"
          value={emptyWhenZero && value === 0 ? "" : value}
          onChange={(event) => onChange(Number(event.target.value))}
          className={FIELD_CLASS}
          {...rest}
        />
      )}
    </Captioned>
  );
}

interface TextAreaFieldProps extends CaptionedProps {
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  rows?: number;
  accessibleName?: string;
}

export function TextAreaField({
  label,
  className,
  value,
  onChange,
  rows = 3,
  accessibleName,
  placeholder,
}: TextAreaFieldProps) {
  return (
    <Captioned label={label} {...(className === undefined ? {} : { className })}>
      {(id) => (
        <textarea
          id={id}
          rows={rows}
          value={value}
          placeholder={placeholder}
          aria-label={accessibleName}
          onChange={(event) => onChange(event.target.value)}
          className={`${FIELD_CLASS} resize-none`}
        />
      )}
    </Captioned>
  );
}

interface SelectFieldProps<V extends string> extends CaptionedProps {
  value: V;
  onChange: (value: V) => void;
  choices: ReadonlyArray<{ value: V; label: string }>;
}

export function SelectField<V extends string>({ label, className, value, onChange, choices }: SelectFieldProps<V>) {
  return (
    <Captioned label={label} {...(className === undefined ? {} : { className })}>
      {(id) => <ChoiceSelect id={id} className={FIELD_CLASS} value={value} onChange={onChange} choices={choices} />}
    </Captioned>
  );
}

interface ChoiceSelectProps<V extends string> {
  id: string;
  className: string;
  value: V;
  onChange: (value: V) => void;
  choices: ReadonlyArray<{ value: V; label: string }>;
}

/** The choice itself: only a listed value is ever given. */
function ChoiceSelect<V extends string>({ id, className, value, onChange, choices }: ChoiceSelectProps<V>) {
  return (
    <select
      id={id}
      value={value}
      onChange={(event) => {
        const chosen = choices.find((choice) => choice.value === event.target.value);
        if (chosen) onChange(chosen.value);
      }}
      className={className}
    >
      {choices.map((choice) => (
        <option key={choice.value} value={choice.value}>
          {choice.label}
        </option>
      ))}
    </select>
  );
}

export function CheckField({
  label,
  checked,
  onChange,
}: {
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
}) {
  return (
    <label className="flex cursor-pointer items-center gap-2 text-sm text-soft">
      <input
        type="checkbox"
        checked={checked}
        onChange={(event) => onChange(event.target.checked)}
        className="size-4 accent-(--color-accent)"
      />
      {label}
    </label>
  );
}

/** A fixed folder tree drawn in a preformatted block. */
export function TreePreview({ label, text }: { label: string; text: string }) {
  return (
    <pre
      aria-label={label}
      className="overflow-x-auto rounded-md border border-line surface-faint p-3 font-mono text-[11px] leading-5 text-soft"
    >
      {text}
    </pre>
  );
}

/**
 * The lines of a folder-tree preview: the root, then each entry after its branch mark ("└── " for
 * the last), its description set at `column` characters from the start of the name.
 */
export function treePreviewText(
  root: string,
  entries: ReadonlyArray<readonly [string, string?]>,
  column: number,
): string {
  const lines = entries.map(([name, description], index) => {
    const mark = index === entries.length - 1 ? "└── " : "├── ";
    return description ? `${mark}${name.padEnd(column)}${description}` : `${mark}${name}`;
  });
  return [root, ...lines].join("\n");
}

/** A chosen folder under the button that chose it, or the words saying there is none. */
export function ChosenFolder({ folder }: { folder: string }) {
  return (
    <p className={`mt-3 text-xs ${folder === "" ? "text-muted" : "font-mono text-soft"}`}>
      {folder === "" ? "aucun dossier choisi" : <FolderPath path={folder} />}
    </p>
  );
}

// The fields of a row of options: the caption beside its control, on the row's own line, rather
// than above it.
const INLINE_FIELD_CLASS =
  "rounded-md border border-line-2 surface-faint px-2 py-1.5 text-sm text-ink outline-none focus-visible:ring-2 focus-visible:ring-accent";

/**
 * A caption and what it names, side by side as one box: a row of options that wraps moves them to
 * the next line together, so a caption never stays behind at the end of a line without its field.
 */
export function InlineField({ label, children }: { label: string; children: (id: string) => ReactNode }) {
  const id = useId();
  return (
    <div className="flex items-center gap-2 text-soft">
      <label htmlFor={id}>{label}</label>
      {children(id)}
    </div>
  );
}

interface InlineSelectProps<K extends string> {
  label: string;
  value: K;
  onChange: (value: K) => void;
  choices: ReadonlyArray<{ key: K; label: string }>;
}

/** A caption and its choice, side by side in a row of options. */
export function InlineSelect<K extends string>({ label, value, onChange, choices }: InlineSelectProps<K>) {
  const valued = choices.map((choice) => ({ value: choice.key, label: choice.label }));
  return (
    <InlineField label={label}>
      {(id) => (
        <ChoiceSelect id={id} className={INLINE_FIELD_CLASS} value={value} onChange={onChange} choices={valued} />
      )}
    </InlineField>
  );
}

interface InlineInputProps {
  label: string;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  /** A whole number of pixels, at least one. */
  pixels?: boolean;
}

/** A caption and its text, or its number of pixels, side by side in a row of options. */
export function InlineInput({ label, value, onChange, placeholder, pixels = false }: InlineInputProps) {
  const number = pixels ? { type: "number", min: 1, step: 1 } : {};
  return (
    <InlineField label={label}>
      {(id) => (
        <FieldBox>
          <input
            id={id}
            {...number}
            value={value}
            {...(placeholder === undefined ? {} : { placeholder })}
            onChange={(event) => onChange(event.target.value)}
            className={pixels ? `${INLINE_FIELD_CLASS} w-28` : INLINE_FIELD_CLASS}
          />
        </FieldBox>
      )}
    </InlineField>
  );
}
