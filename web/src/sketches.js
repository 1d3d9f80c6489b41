// The sketches' controls: the list to switch between them, the current one's
// name, a new sketch and removing one (with an undo that brings it back).
const $ = (id) => document.getElementById(id);

export function createSketchControls({ sketches, editor, onNotice, open }) {
  const list = $('sketch-list');
  const name = $('sketch-name');
  let shownIds = '';

  function show() {
    const all = sketches.list();
    const ids = JSON.stringify(all);
    if (ids !== shownIds) {
      shownIds = ids;
      list.replaceChildren(...all.map((s) => Object.assign(document.createElement('option'), { value: s.id, textContent: s.name })));
      if (!sketches.current) list.append(Object.assign(document.createElement('option'), { value: '', textContent: '(kept once edited)' }));
    }
    list.value = sketches.current ?? '';
    const current = all.find((s) => s.id === sketches.current);
    if (document.activeElement !== name) name.value = current?.name ?? '';
    name.disabled = !current;
    $('sketch-delete').disabled = !current;
  }

  list.addEventListener('change', async () => {
    const sketch = sketches.open(list.value);
    if (sketch) await open(sketch);
    show();
  });
  name.addEventListener('change', () => {
    sketches.rename(name.value);
    show();
  });
  $('sketch-new').addEventListener('click', async () => {
    const sketch = sketches.create('sketch', { text: 'template.bmp\nout.bmp\nif:1\nthen:0,0,0\n', template: editor.template });
    await open({ ...sketch, template: editor.template });
    show();
    editor.view.focus();
  });
  $('sketch-delete').addEventListener('click', async () => {
    const removed = sketches.remove();
    if (!removed) return;
    // Another sketch takes its place in this tab; the undo brings the removed one back.
    const next = sketches.list().at(-1);
    if (next) await open(sketches.open(next.id));
    show();
    onNotice(`Removed the sketch ${removed.entry.name}.`, 'info', {
      undo: async () => {
        sketches.putBack(removed);
        await open(sketches.open(removed.entry.id));
        show();
      },
    });
  });
  // Another tab added, renamed or removed a sketch.
  window.addEventListener('storage', show);

  return { show, saved: show };
}
