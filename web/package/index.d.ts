/** The files of a folder: relative, '/'-separated names (no empty, '.' or '..' part) to their bytes. */
export type Files = Record<string, Uint8Array> | Map<string, Uint8Array>;

export interface RunResult {
  /** What rulepaint printed, one character (U+0000-U+00FF) per byte. */
  stdout: string;
  /** rulepaint's exit status. */
  status: number;
  /** Every file in the folder after the run. */
  files: Record<string, Uint8Array>;
}

/** A diagnostic of the checker: lines and byte columns count from 1. */
export interface Diagnostic {
  severity: 'error' | 'warning' | 'note';
  code: string;
  line: number;
  column: number;
  end_column: number;
  message: string;
  [field: string]: unknown;
}

/** What `rulepaint-check --format=json` prints for the folder. */
export interface CheckReport {
  diagnostics: Diagnostic[];
  [field: string]: unknown;
}

/** Runs rulepaint in a fresh folder holding `files` (config.txt among them). */
export function run(files: Files): Promise<RunResult>;

/** The checker's report for a folder holding `files`. */
export function check(files: Files): Promise<CheckReport>;

/**
 * The run's record: what rulepaint's reader saw of the folder (its name lines, every piece it
 * read with its line and byte columns, the rule lines and their texts, the rules, the
 * template's header and how painting ends), as rulepaint-check works from it.
 */
export function trace(files: Files): Promise<Record<string, unknown>>;

/**
 * Browsers and bundlers only: where the engine's .wasm comes from (a URL, or its bytes),
 * before the first call. By default it is fetched from beside the module.
 */
export function setEngineSource(where: string | URL | ArrayBuffer | ArrayBufferView): void;
