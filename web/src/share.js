// Share links: the rules and the template size in the URL fragment, as
// w=WIDTH&h=HEIGHT&rules=BASE64URL(UTF-8 text).

function toBase64Url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 8192) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  return btoa(binary).replaceAll('+', '-').replaceAll('/', '_').replace(/=+$/, '');
}

function fromBase64Url(text) {
  const binary = atob(text.replaceAll('-', '+').replaceAll('_', '/'));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

export function encodeShare({ text, width, height }) {
  return `w=${width}&h=${height}&rules=${toBase64Url(new TextEncoder().encode(text))}`;
}

// The shared state, or null when the fragment holds none (or a broken one).
export function decodeShare(fragment) {
  const params = new URLSearchParams(fragment);
  const rules = params.get('rules');
  if (rules === null) return null;
  const size = (key) => {
    const v = Number(params.get(key));
    return Number.isInteger(v) && v >= 1 && v <= 65535 ? v : 256;
  };
  try {
    const text = new TextDecoder('utf-8', { fatal: true }).decode(fromBase64Url(rules));
    return { text, width: size('w'), height: size('h') };
  } catch {
    return null;
  }
}
