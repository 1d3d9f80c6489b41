// The header the template fields make, as rulepaint-template writes it.

export const HEADER_BYTES = 54;
export const MAX_DIMENSION = 65535;
const PIXELS_PER_METRE = 2835; // 72 dots per inch

function putLE(header, at, value, bytes) {
  for (let i = 0; i < bytes; ++i) header[at + i] = Math.floor(value / 2 ** (8 * i)) % 256;
}

// A size field that cannot hold its value holds 0, as rulepaint-template writes it.
const fit = (value) => (value <= 0xffffffff ? value : 0);

// The 54 bytes rulepaint-template writes for width x height (1 to 65535 each),
// and its warnings.
export function templateHeader(width, height) {
  const header = new Uint8Array(HEADER_BYTES);
  const imageBytes = 3 * width * height;
  const warnings = [];
  if (width % 4 !== 0) {
    warnings.push(`width ${width} is not a multiple of 4; rulepaint pads no rows, so viewers will misread the picture`);
  }
  if (HEADER_BYTES + imageBytes > 0xffffffff) {
    warnings.push(`the file size 54 + 3 x ${width} x ${height} does not fit its 32-bit field; writing 0 there`);
  }
  if (imageBytes > 0xffffffff) {
    warnings.push(`the image size 3 x ${width} x ${height} does not fit its 32-bit field; writing 0 there`);
  }
  header[0] = 0x42; // 'B'
  header[1] = 0x4d; // 'M'
  putLE(header, 2, fit(HEADER_BYTES + imageBytes), 4);
  putLE(header, 10, HEADER_BYTES, 4);
  putLE(header, 14, 40, 4);
  putLE(header, 18, width, 4);
  putLE(header, 22, height, 4);
  putLE(header, 26, 1, 2);
  putLE(header, 28, 24, 2);
  putLE(header, 34, fit(imageBytes), 4);
  putLE(header, 38, PIXELS_PER_METRE, 4);
  putLE(header, 42, PIXELS_PER_METRE, 4);
  return { header, warnings };
}
