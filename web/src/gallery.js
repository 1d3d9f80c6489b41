// The examples: one click loads an example's text and template, as one undo
// step, and says how to get the text back.
export function createGallery({ nav, editor, onNotice }) {
  let names = [];

  async function fetchBytes(url) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status}`);
    return new Uint8Array(await response.arrayBuffer());
  }

  async function load(name, { undoable = true } = {}) {
    const entry = names.find((e) => e.name === name);
    const [config, header] = await Promise.all([
      fetchBytes(`examples/${name}/config.txt`),
      fetchBytes(`examples/${name}/${entry.template}`),
    ]);
    const text = new TextDecoder().decode(config);
    const before = { text: editor.text, template: editor.template };
    const template = {
      ...editor.template,
      name: entry.template,
      upload: { fileName: `examples/${name}/${entry.template}`, size: header.length, header: header.slice(0, 54) },
    };
    editor.replace({ text, template, undoable });
    for (const button of nav.querySelectorAll('button')) button.setAttribute('aria-pressed', String(button.dataset.example === name));
    // Undo brings back the text and template from before the example, whatever was typed since.
    if (undoable && before.text.trim() !== '' && before.text !== text) {
      onNotice(`Loaded the example ${name}. Undo brings back your text and template (Ctrl+Z does too, right away).`, 'info', { undo: () => editor.replace(before) });
    }
  }

  return {
    load,
    async build() {
      names = await (await fetch('examples/index.json')).json();
      for (const { name } of names) {
        const button = Object.assign(document.createElement('button'), { type: 'button', textContent: name });
        button.dataset.example = name;
        button.addEventListener('click', () => load(name));
        nav.append(button);
      }
      return names.map((e) => e.name);
    },
  };
}
