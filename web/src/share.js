// Share links: the rules and the template in the URL fragment, as
// w=WIDTH&h=HEIGHT&rules=BASE64URL(UTF-8 text), with name=BASE64URL(the
// template's name) when it is not template.bmp and t=BASE64URL(header) for an
// uploaded template. A link is read once; what it holds is only ever text.

// Longest fragment read: rules of half a megabyte are far past any config.txt.
export const MAX_FRAGMENT = 1024 * 1024;

function toBase64Url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 8192) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  return btoa(binary).replaceAll('+', '-').replaceAll('/', '_').replace(/=+$/, '');
}

function fromBase64Url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) throw new Error('not base64url');
  const binary = atob(text.replaceAll('-', '+').replaceAll('_', '/'));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

const utf8 = (bytes) => new TextDecoder('utf-8', { fatal: true }).decode(bytes);

export function encodeShare({ text, template }) {
  const parts = [`w=${template.width}`, `h=${template.height}`, `rules=${toBase64Url(new TextEncoder().encode(text))}`];
  if (template.name !== 'template.bmp') parts.push(`name=${toBase64Url(new TextEncoder().encode(template.name))}`);
  if (template.upload) parts.push(`t=${toBase64Url(template.upload.header)}`, `file=${toBase64Url(new TextEncoder().encode(template.upload.fileName))}`);
  return parts.join('&');
}

// What a fragment shares: {text, template} (either may be missing) and the
// problems met, in words; null when it shares nothing (no rules= part).
export function decodeShare(fragment, fallback) {
  if (fragment.length > MAX_FRAGMENT) {
    return { problems: [`The share link is ${fragment.length} characters long, more than the ${MAX_FRAGMENT} read; it was not opened.`] };
  }
  const params = new URLSearchParams(fragment);
  if (!params.has('rules')) return null;
  const problems = [];
  const { made, madeFor, ...plain } = fallback;
  const out = { template: { ...plain } };
  try {
    out.text = utf8(fromBase64Url(params.get('rules')));
  } catch {
    problems.push('The share link\'s rules do not decode (they are not base64url of UTF-8 text), so your own text is shown.');
  }
  for (const [key, field] of [['w', 'width'], ['h', 'height']]) {
    if (!params.has(key)) continue;
    const raw = params.get(key);
    const value = /^[0-9]{1,5}$/.test(raw) ? Number(raw) : NaN;
    if (value >= 1 && value <= 65535) out.template[field] = value;
    else problems.push(`The share link's ${field} ${JSON.stringify(raw.slice(0, 40))} is not a whole number from 1 to 65535; ${out.template[field]} is used.`);
  }
  if (params.has('name')) {
    try {
      out.template.name = utf8(fromBase64Url(params.get('name')));
    } catch {
      problems.push('The share link\'s template name does not decode; template.bmp is used.');
    }
  }
  if (params.has('t')) {
    try {
      const header = fromBase64Url(params.get('t')).slice(0, 54);
      let fileName = 'shared template';
      try {
        fileName = params.has('file') ? utf8(fromBase64Url(params.get('file'))) : fileName;
      } catch {
        // the name is only for display
      }
      out.template.upload = { fileName, size: header.length, header };
    } catch {
      problems.push('The share link\'s template bytes do not decode; a template of its width and height is used.');
    }
  }
  out.problems = problems;
  return out;
}
