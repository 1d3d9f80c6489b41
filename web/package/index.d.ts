/** The files of a folder: relative, '/'-separated names (no empty, '.' or '..' part) to their bytes. */
export type Files = Record<string, Uint8Array> | Map<string, Uint8Array>;

export interface RunResult {
  /** What rulepaint printed, one character (U+0000-U+00FF) per byte. */
  stdout: string;
  /** The same bytes as printed. */
  stdoutBytes: Uint8Array;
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

/**
 * Runs rulepaint in a fresh folder holding `files` (config.txt among them), copied when the call
 * is made. Names in config.txt resolve in that folder as the tool resolves them; one that leads
 * out of it (`../x`, an absolute name other than /dev/null, /dev/zero, /dev/full, /dev/random,
 * /dev/urandom, /dev/stdout, /dev/stderr) rejects with an Error that says so.
 */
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
 * Where the engine's .wasm comes from (a URL, under Node also a path, or its bytes), before the
 * first call. By default it is the file beside the module. A load that failed is tried again at
 * the next call.
 */
export function setEngineSource(where: string | URL | ArrayBuffer | ArrayBufferView): void;

/**
 * Node only: the checker's report for the real folder `dir`, read and never written, with
 * `config` standing for its config.txt (the folder's own without it). Names resolve there as
 * rulepaint resolves them; a FIFO or a device is never opened in a way that waits.
 */
export function checkFolder(dir: string, config?: Uint8Array): Promise<CheckReport>;

/** Node only: the run's record for the real folder `dir`, as checkFolder() reads it. */
export function traceFolder(dir: string, config?: Uint8Array): Promise<Record<string, unknown>>;

/** Node only: rulepaint run in the real folder `dir`, writing what the tool writes there. */
export function runFolder(dir: string): Promise<Omit<RunResult, 'files'>>;
