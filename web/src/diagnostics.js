// The checker's report on the page: each diagnostic once in the list (the
// editor marks its place, with the message in the mark's tooltip).
import { showDiagnostics } from './editor_parts.js';

// The report's diagnostics on editor lines (its lines are the file's lines,
// its columns bytes from 1, the end column included; line 0 is the file as a
// whole). A warning the checker gives twice at one place is shown once; the
// note that rulepaint stops at an error is folded into that error's entry.
// Each keeps the checker's fixes, {title, edits, suggestion}.
export function reportDiagnostics(report) {
  const seen = new Set();
  const out = [];
  const all = report?.diagnostics ?? [];
  const stops = all.filter((d) => d.code === 'stops-here');
  for (const d of all) {
    const key = `${d.line}:${d.column}:${d.code}:${d.message}`;
    if (seen.has(key)) continue;
    seen.add(key);
    const atError = (n) => all.some((e) => e.severity === 'error' && e.line === n.line && e.column === n.column);
    if (d.code === 'stops-here' && atError(d)) continue;
    const stop = d.severity === 'error' ? stops.find((n) => n.line === d.line && n.column === d.column) : null;
    out.push({
      line: d.line,
      column: d.column,
      endLine: d.end_line,
      endColumn: d.end_column,
      severity: d.severity,
      code: d.code ?? null,
      message: d.message,
      stops: stop ? stop.message : null,
      fixes: (d.fixes ?? []).map((f) => ({ title: f.title, edits: f.edits ?? [], suggestion: f.applicability === 'suggestion' })),
    });
  }
  return out;
}

// Where a diagnostic is, in words: "line 4:6", or "the file" for line 0.
export const placeWords = (d) => (d.line > 0 ? `line ${d.line}${d.column ? `:${d.column}` : ''}` : 'the file');
// A fix's words: a suggestion is only perhaps right.
export const fixWords = (fix) => (fix.suggestion ? `perhaps: ${fix.title}` : fix.title);

export function createDiagnostics({ list, editor, applyFix }) {
  return {
    show(diagnostics) {
      showDiagnostics(editor.view, diagnostics, applyFix);
      list.replaceChildren(
        ...diagnostics.map((d) => {
          const item = document.createElement('li');
          item.className = `diagnostic ${d.severity}`;
          const button = document.createElement('button');
          button.type = 'button';
          button.className = 'go';
          button.dataset.line = String(d.line);
          const where = Object.assign(document.createElement('span'), { className: 'where', textContent: `${placeWords(d)}: ${d.severity}` });
          const words = document.createElement('span');
          words.textContent = `: ${d.message}${d.stops ? `. ${d.stops[0].toUpperCase()}${d.stops.slice(1)}.` : ''}`;
          button.append(where, words);
          if (d.code) button.append(' ', Object.assign(document.createElement('code'), { className: 'code', textContent: d.code }));
          if (d.line > 0) button.addEventListener('click', () => editor.goToLine(d.line));
          item.append(button);
          for (const fix of d.fixes) {
            const apply = Object.assign(document.createElement('button'), { type: 'button', className: `fix${fix.suggestion ? ' suggestion' : ''}`, textContent: fixWords(fix) });
            apply.addEventListener('click', () => applyFix(fix));
            item.append(apply);
          }
          return item;
        }),
      );
      if (diagnostics.length === 0) list.append(Object.assign(document.createElement('li'), { className: 'none', textContent: 'No problems found.' }));
    },
  };
}

export function firstError(report) {
  return reportDiagnostics(report).find((d) => d.severity === 'error') ?? null;
}

// Where the run stopped, from its record: the line (and column) of the bad
// rule line, of the rule text that faulted, or of the name line whose file
// failed; null where no line is to blame.
export function stopPlace(trace) {
  if (!trace) return null;
  const ending = trace.ending ?? '';
  if (ending === 'evaluation-fault' && trace.paint?.rule >= 0) {
    const rule = trace.rules?.[trace.paint.rule];
    const line = trace.paint.text === 'condition' ? rule?.if : rule?.[trace.paint.text];
    return line ? { line } : null;
  }
  if (ending === 'bad-line') {
    const bad = trace.rule_lines?.find((r) => r.fault && r.fault !== 'none');
    return bad ? { line: bad.line, column: bad.fault_column } : null;
  }
  if (ending.startsWith('template')) return { line: trace.names?.[0]?.line ?? 1 };
  if (ending.startsWith('output') || ending === 'write-failed') return { line: trace.names?.[1]?.line ?? 2 };
  return null;
}

// The message over the picture: what stopped the run, at the place its
// record gives (with the checker's words for it when it has an error there);
// null when the picture is whole.
export function stopMessage(result, place, report) {
  const said = place ? reportDiagnostics(report).find((d) => d.severity === 'error' && d.line === place.line) : null;
  const placed = place && { line: place.line, message: said?.message ?? result?.printed.trim() };
  if (!result) return null;
  if (result.refused) {
    const bytes = 54 + 3 * result.width * result.height;
    return { message: `At ${result.width} × ${result.height} the picture would take ${bytes.toLocaleString('en')} bytes, more than the 512 MiB the page paints (rulepaint itself would write it).` };
  }
  if (result.painted && result.fault === null) return null;
  if (result.fault) {
    const f = result.fault;
    return { message: `The run stopped at pixel x = ${f.x}, y = ${f.y} (pixel ${f.index} in file order): ${f.message.trim()}`, line: placed?.line };
  }
  if (placed) return { message: placed.message, line: placed.line };
  return { message: result.printed.trim() || 'The run paints no picture.' };
}
