// Compiled by `tsc --strict --noEmit` in the package's tests: every field the calls return is
// typed, and reading it needs no cast.
import { check, checkFolder, run, setEngineSource, trace, type Diagnostic, type Fix } from 'rulepaint-engine';

setEngineSource(new Uint8Array(0));
setEngineSource('engine.wasm');

export async function readEverything(files: Map<string, Uint8Array>): Promise<number> {
  const { stdout, stdoutBytes, status, files: after } = await run(files);
  const picture: Uint8Array | undefined = after['out.bmp'];
  const report = await check(files);
  const first: Diagnostic | undefined = report.diagnostics[0];
  const fixes: Fix[] = first?.fixes ?? [];
  const edits = fixes.flatMap((f) => f.edits.map((e) => e.line + e.column + (e.end_line ?? e.line) + e.end_column + e.text.length));
  const sure = fixes.filter((f) => f.applicability !== 'suggestion').length;
  const forecast = report.rulepaint.stdout.length + report.rulepaint.status + (report.rulepaint.output_bytes ?? 0) + (report.rulepaint.certain === false ? 1 : 0);
  const facts = report.rules.map((r) => r.if + (r.then ?? 0) + (r.else ?? 0) + (r.then_facts?.pixels ?? 0) + (r.then_facts?.colours[0]?.smallest ?? 0) + (r.condition?.largest ?? 0));
  const record = await trace(files);
  const read = record.pieces.filter((p) => p.read).map((p) => p.rulepaint_line + p.line + p.column + p.end_column);
  const opened = record.opens.filter((o) => o.role === 'template' && o.ok && !o.would_wait).length;
  const texts = record.rule_lines.flatMap((r) => r.texts.map((t) => t.end_column - t.column)).length + record.rules.flatMap((r) => r.then_texts).length;
  const size = record.size.width * record.size.height + record.paint.pixel + (record.header.read ? record.header.got : 0);
  const names = record.names.map((n) => n.name.length + n.line).length;
  const folder = await checkFolder('.', new Uint8Array(0));
  return stdout.length + stdoutBytes.length + status + (picture?.length ?? 0) + edits.length + sure + forecast + facts.length +
    read.length + opened + texts + size + names + folder.diagnostics.length + (first?.end_line ?? 0);
}
