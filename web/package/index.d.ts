/** The files of a folder: relative, '/'-separated names (no empty, '.' or '..' part) to their bytes. */
export type Files = Record<string, Uint8Array> | Map<string, Uint8Array>;

export interface RunResult {
  /** What rulepaint printed, one character (U+0000-U+00FF) per byte. */
  stdout: string;
  /** The same bytes as printed. */
  stdoutBytes: Uint8Array;
  /** rulepaint's exit status. */
  status: number;
  /** Every file in the folder after the run, in an object without a prototype. */
  files: Record<string, Uint8Array>;
}

/** A place in config.txt: lines and byte columns from 1, `end_column` inclusive. */
export interface Place {
  line: number;
  column: number;
  end_line?: number;
  end_column: number;
}

/** One edit of a fix, in the checker's places; an insertion has end_column = column - 1. */
export interface FixEdit extends Place {
  text: string;
}

/** A fix the checker has applied and checked again before offering it. */
export interface Fix {
  title: string;
  edits: FixEdit[];
  /** "suggestion" where the fix is one reading of the text among others; editors apply it only when asked. */
  applicability?: string;
  [field: string]: unknown;
}

/** A diagnostic of the checker. */
export interface Diagnostic extends Place {
  end_line: number;
  severity: 'error' | 'warning' | 'note';
  code: string;
  message: string;
  /** rulepaint's own line number, where it differs from the file's (long lines are read in pieces). */
  rulepaint_line?: number;
  fixes?: Fix[];
  [field: string]: unknown;
}

/** What the values of one text take over the pixels that compute it. */
export interface ValueFacts {
  line: number;
  column: number;
  end_column: number;
  pixels: number;
  smallest: number;
  largest: number;
  constant: boolean;
  [field: string]: unknown;
}

/** What a branch paints. */
export interface BranchFacts {
  pixels: number;
  /** Its pixels over the picture's, 0 to 1. */
  share: number;
  /** Blue, green and red, each null when not known. */
  colours: (ValueFacts | null)[];
  [field: string]: unknown;
}

/** A rule as the checker reports it: its lines and, when the run paints, its facts. */
export interface ReportRule {
  if: number;
  then: number | null;
  else: number | null;
  condition?: ValueFacts;
  then_facts?: BranchFacts;
  else_facts?: BranchFacts;
  [field: string]: unknown;
}

/** What rulepaint would print and end with: the forecast of the run. */
export interface Forecast {
  stdout: string;
  status: number;
  /** The picture's bytes, or null when none is written. */
  output_bytes: number | null;
  /** false where the forecast cannot be sure (a device, a FIFO, rulepaint's own streams), with why. */
  certain?: boolean;
  note?: string;
  /** The *Folder calls: where the name led on the disk, as resolved the way rulepaint resolves it. */
  path?: string;
  [field: string]: unknown;
}

/** What `rulepaint-check --format=json` prints for the folder. */
export interface CheckReport {
  file: string;
  diagnostics: Diagnostic[];
  rulepaint: Forecast;
  rules: ReportRule[];
  /** How the facts were gathered (every pixel, or a sample). */
  facts?: { pixels: number; row_step: number; sampled: boolean; before_fault: boolean; unserved: number; [field: string]: unknown };
  [field: string]: unknown;
}

/** The record of one open: config.txt, the template or the output. */
export interface OpenRecord {
  role: 'config' | 'template' | 'output';
  name: string;
  ok: boolean;
  reason: string;
  would_wait: boolean;
  certain: boolean;
  note?: string;
  [field: string]: unknown;
}

/** The run's record: what rulepaint's reader saw, as the checker works from it. */
export interface RunTrace {
  mode: string;
  /** How the run ends: complete, or the first thing that stops it. */
  ending: string;
  stdout: string;
  status: number;
  certain: boolean;
  output_opened: boolean;
  output_bytes: number | null;
  /** The two name lines as read. */
  names: { line: number; column: number; read: boolean; bytes: string; name: string }[];
  opens: OpenRecord[];
  /** Every piece the reader read: the file's line and byte columns, and rulepaint's own line. */
  pieces: { rulepaint_line: number; line: number; column: number; end_column: number; read: boolean }[];
  rule_lines: {
    rulepaint_line: number;
    line: number;
    column: number;
    keyword: string;
    rule: number;
    fault: string;
    fault_column?: number;
    fault_end_column?: number;
    texts: { column: number; end_column: number }[];
    [field: string]: unknown;
  }[];
  rules: {
    if: number;
    then: number | null;
    else: number | null;
    has_else: boolean;
    condition: string;
    then_texts: string[];
    else_texts: string[];
    [field: string]: unknown;
  }[];
  header: { read: boolean; got: number; bytes: string; [field: string]: unknown };
  size: { width: number; height: number };
  paint: { painted: boolean; fault: string; pixel: number; x: number; y: number; rule: number; text: string; [field: string]: unknown };
  [field: string]: unknown;
}

/**
 * Runs rulepaint in a fresh folder holding `files` (config.txt among them), copied when the call
 * is made. Names in config.txt resolve in that folder as the tool resolves them; one that leads
 * out of it (`../x`, an absolute name other than /dev/null, /dev/zero, /dev/full, /dev/random,
 * /dev/urandom, /dev/stdout, /dev/stderr) rejects with an Error that says so.
 */
export function run(files: Files): Promise<RunResult>;

/** The checker's report for a folder holding `files`: its forecast is what run() then does. */
export function check(files: Files): Promise<CheckReport>;

/** The run's record for a folder holding `files`, as rulepaint-check works from it. */
export function trace(files: Files): Promise<RunTrace>;

/**
 * Where the engine's .wasm comes from (a URL, under Node also a path, or its bytes), before the
 * first call. By default it is the file beside the module. A load that failed is tried again at
 * the next call.
 */
export function setEngineSource(where: string | URL | ArrayBuffer | ArrayBufferView): void;

/**
 * Node only (elsewhere it rejects): the checker's report for the real folder `dir`, read and
 * never written, with `config` standing for its config.txt (the folder's own without it). Names
 * resolve there as rulepaint resolves them; a FIFO or a device is never opened in a way that waits.
 */
export function checkFolder(dir: string, config?: Uint8Array): Promise<CheckReport>;

/** Node only: the run's record for the real folder `dir`, as checkFolder() reads it. */
export function traceFolder(dir: string, config?: Uint8Array): Promise<RunTrace>;

/** What the bands of a look's painting found, joined: the first fault in file order, or none. */
export interface BandsPainted {
  width: number;
  height: number;
  /** The first faulting pixel, `y` in file order (0 the first row written); null for none. */
  fault: { x: number; y: number } | null;
}

/** What one band of a look's painting found (see bandFaultFolder). */
export interface BandFault extends BandsPainted {
  /** Whether the look got as far as painting (the rules and the header read). */
  reached: boolean;
}

/**
 * Node only: the report and the run's record of one look at the real folder `dir`, as
 * checkFolder() and traceFolder() give them. With `bands`, what bandFaultFolder() found in every
 * band of the same inputs, joined, the look takes their outcome in place of painting where it
 * fits (the same size, no facts gathered while painting) and answers the same.
 */
export function reportFolder(
  dir: string,
  config?: Uint8Array,
  /** `handOver`: the bytes are the call's from now on (not read or changed again), taken without a copy. */
  options?: { bands?: BandsPainted; handOver?: boolean },
): Promise<{ report: CheckReport; trace: RunTrace }>;

/**
 * Node only: a look at the real folder `dir` whose painting, which finds the first fault,
 * paints band `band` of `bands` only (rows [band h / bands, (band + 1) h / bands) in file
 * order), for a caller that paints a large picture's look on several threads.
 */
export function bandFaultFolder(dir: string, config: Uint8Array | undefined, band: number, bands: number): Promise<BandFault>;

/**
 * Node only: rulepaint run in the real folder `dir`, writing what the tool writes there, with the
 * file `file` standing for its config.txt when given.
 */
export function runFolder(dir: string, file?: string): Promise<Omit<RunResult, 'files'>>;
