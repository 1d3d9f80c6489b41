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
