// The manual pages (docs/*.1, man(7) macros) as pages of the site: the macros
// the pages use, each to its HTML; text is escaped before any markup is made,
// so nothing in a page can become markup of its own.

const escapeHtml = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

const SPECIAL = { '\\-': '-', '\\(aq': "'", '\\(dq': '"', '\\(bu': '•', '\\(mu': '×', '\\(em': '—', '\\(en': '–', '\\e': '\\', '\\ ': ' ', '\\&': '', '\\|': '', '\\%': '' };

// One line of text with its font escapes (\fB \fI \fR \fP) as HTML.
export function inline(text) {
  let out = '';
  let open = null;
  const close = () => {
    if (open) out += `</${open}>`;
    open = null;
  };
  for (let i = 0; i < text.length; ) {
    const font = /^\\f([BIRP])/.exec(text.slice(i));
    if (font) {
      close();
      if (font[1] === 'B') open = 'b';
      if (font[1] === 'I') open = 'i';
      if (open) out += `<${open}>`;
      i += 3;
      continue;
    }
    const special = Object.keys(SPECIAL).find((k) => text.startsWith(k, i));
    if (special) {
      out += escapeHtml(SPECIAL[special]);
      i += special.length;
      continue;
    }
    out += escapeHtml(text[i]);
    i += 1;
  }
  close();
  return out;
}

// A macro's arguments: blank-separated, "quoted" ones kept whole.
function args(rest) {
  const out = [];
  const re = /"((?:[^"]|"")*)"|(\S+)/g;
  for (let m; (m = re.exec(rest)); ) out.push(m[1] !== undefined ? m[1].replace(/""/g, '"') : m[2]);
  return out;
}

// .BR a b c: the arguments in turn in the two fonts, with no blank between.
const alternate = (list, fonts) => list.map((a, k) => (fonts[k % 2] === 'R' ? inline(a) : `<${fonts[k % 2].toLowerCase()}>${inline(a)}</${fonts[k % 2].toLowerCase()}>`)).join('');

// The page as a whole HTML document; `links` maps other pages' names to their files.
export function manToHtml(source, { links = {}, stylesheet = '../style.css', back = '../' } = {}) {
  const body = [];
  let title = 'manual';
  let paragraph = [];
  let list = null; // 'dl' inside a .TP/.IP list
  let term = false; // the next line is a .TP's term
  let pre = false;
  const flush = () => {
    if (paragraph.length) body.push(list ? `<dd>${paragraph.join(' ')}</dd>` : `<p>${paragraph.join(' ')}</p>`);
    paragraph = [];
  };
  const endList = () => {
    flush();
    if (list) body.push('</dl>');
    list = null;
  };
  const startItem = (termHtml) => {
    flush();
    if (!list) {
      body.push('<dl>');
      list = 'dl';
    }
    body.push(`<dt>${termHtml}</dt>`);
  };
  let glue = false; // the line before ended in \c: this one joins it with no blank
  let pending = false;
  const text = (html) => {
    if (glue && !term && !pre && paragraph.length) {
      paragraph[paragraph.length - 1] += html;
      return;
    }
    if (term) {
      startItem(html);
      term = false;
    } else if (pre) body.push(`${html}\n`);
    else paragraph.push(html);
  };
  for (const line of source.split('\n')) {
    if (line.startsWith('.\\"') || line.startsWith("'\\\"")) continue;
    const joins = line.endsWith('\\c');
    const raw = joins ? line.slice(0, -2) : line;
    glue = pending;
    pending = joins;
    const macro = /^\.([A-Za-z]+)\s*(.*)$/.exec(raw);
    if (!macro) {
      text(inline(raw));
      continue;
    }
    const [, name, rest] = macro;
    const a = args(rest);
    switch (name) {
      case 'TH':
        title = `${inline(a[0] ?? '').replace(/<[^>]*>/g, '').replace(/&amp;/g, '&')}(${a[1] ?? ''})`;
        break;
      case 'SH':
        endList();
        body.push(`<h2>${inline(a.join(' '))}</h2>`);
        break;
      case 'SS':
        endList();
        body.push(`<h3>${inline(a.join(' '))}</h3>`);
        break;
      case 'PP':
      case 'LP':
      case 'P':
        if (list) flush();
        else endList();
        break;
      case 'TP':
      case 'TQ':
        flush();
        term = true;
        break;
      case 'IP':
        startItem(a[0] ? inline(a[0]) : '');
        break;
      case 'RS':
        flush();
        body.push('<div class="indent">');
        break;
      case 'RE':
        endList();
        body.push('</div>');
        break;
      case 'B':
      case 'I':
        text(`<${name.toLowerCase()}>${inline(a.join(' '))}</${name.toLowerCase()}>`);
        break;
      case 'BR':
      case 'RB':
      case 'BI':
      case 'IB':
      case 'IR':
      case 'RI': {
        let html = alternate(a, name.split(''));
        // A reference to another page of the set becomes a link to it.
        const ref = /^(rulepaint[a-z-]*)\((\d)\)/.exec(a.join(''));
        if (name === 'BR' && ref && links[ref[1]]) html = `<a href="${links[ref[1]]}">${html}</a>`;
        text(html);
        break;
      }
      case 'EX':
      case 'nf':
        flush();
        body.push('<pre>');
        pre = true;
        break;
      case 'EE':
      case 'fi':
        if (pre) body.push('</pre>');
        pre = false;
        break;
      case 'br':
        if (paragraph.length) paragraph.push('<br>');
        break;
      default:
        break; // a macro that only spaces or indents
    }
  }
  endList();
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'self'; img-src 'self' data:; base-uri 'none'; form-action 'none'">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<title>${escapeHtml(title)}: rulepaint manual</title>
<link rel="stylesheet" href="${stylesheet}">
<link rel="icon" href="data:,">
</head>
<body class="manual">
<nav><a href="${back}">← the playground</a> · ${Object.entries(links).map(([n, href]) => `<a href="${href}">${escapeHtml(n)}</a>`).join(' · ')}</nav>
<main>
<h1>${escapeHtml(title)}</h1>
${body.join('\n')}
</main>
</body>
</html>
`;
}
