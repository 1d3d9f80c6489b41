// The checker's report on the page: each diagnostic once in the list (the
// editor marks its place, with the message in the mark's tooltip).
import { showDiagnostics } from './editor_parts.js';

// The report's diagnostics on editor lines (its lines are the file's lines,
// its columns bytes from 1, the end column included). A warning the checker
// gives twice at one place is shown once.
export function reportDiagnostics(report) {
  const seen = new Set();
  const out = [];
  for (const d of report?.diagnostics ?? []) {
    const key = `${d.line}:${d.column}:${d.code}:${d.message}`;
    if (seen.has(key)) continue;
    seen.add(key);
    out.push({
      line: d.line,
      column: d.column,
      endLine: d.end_line,
      endColumn: d.end_column,
      severity: d.severity,
      code: d.code,
      message: d.code ? `${d.message} [${d.code}]` : d.message,
    });
  }
  return out;
}

export function createDiagnostics({ list, editor }) {
  return {
    show(diagnostics) {
      showDiagnostics(editor.view, diagnostics);
      list.replaceChildren(
        ...diagnostics.map((d) => {
          const item = document.createElement('li');
          const button = document.createElement('button');
          button.type = 'button';
          button.className = `diagnostic ${d.severity}`;
          button.dataset.line = String(d.line);
          button.textContent = `line ${d.line}${d.column ? `:${d.column}` : ''}: ${d.severity}: ${d.message}`;
          button.addEventListener('click', () => editor.goToLine(d.line));
          item.append(button);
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
