// Bitmap headers: the one the template fields make, what rulepaint reads from
// a header, and where a viewer would show the file otherwise.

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

const u16 = (b, at) => b[at] | (b[at + 1] << 8);
const i32 = (b, at) => b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24);
const u32 = (b, at) => i32(b, at) >>> 0;

// The size rulepaint paints: the low 16 bits of the width and height fields.
export function paintedSize(header) {
  return { width: u16(header, 18), height: u16(header, 22) };
}

// Where a viewer would show the file otherwise than the pixels as rulepaint
// computed them: one sentence each.
export function viewerWarnings(file) {
  const warnings = [];
  if (file.length < HEADER_BYTES) return warnings;
  const { width, height } = paintedSize(file);
  const widthField = i32(file, 18);
  const heightField = i32(file, 22);
  if (file[0] !== 0x42 || file[1] !== 0x4d) warnings.push('The file does not begin with "BM": viewers will not open it as a bitmap.');
  if (u32(file, 10) !== HEADER_BYTES) {
    warnings.push(`The header puts the pixels at byte ${u32(file, 10)}, but rulepaint writes them from byte 54.`);
  }
  if (u32(file, 14) !== 40) warnings.push(`The info header size is ${u32(file, 14)}, not 40: many viewers will not read it.`);
  if (u16(file, 28) !== 24) warnings.push(`The header says ${u16(file, 28)} bits per pixel; rulepaint writes 24.`);
  if (u32(file, 30) !== 0) warnings.push('The header says the pixels are compressed; rulepaint writes them plain.');
  if (widthField !== width || heightField !== height) {
    if (heightField < 0 && -heightField < 65536 && widthField === width) {
      warnings.push(
        `The height field is ${heightField} (rows top first): viewers show the picture upside down, and rulepaint paints ${height} rows.`,
      );
    } else {
      warnings.push(
        `The size fields say ${widthField} x ${heightField}; rulepaint paints their low 16 bits, ${width} x ${height}.`,
      );
    }
  }
  if (width % 4 !== 0) {
    warnings.push(
      `The width ${width} is not a multiple of 4: rulepaint pads no rows, so viewers show the picture sheared.`,
    );
  }
  if (width === 0 || height === 0) warnings.push('The picture has no pixels: the file is its header alone.');
  return warnings;
}

// Pixels as rulepaint wrote them (rows from y = 0 up, bytes blue, green, red)
// into RGBA for a canvas, whose first row is the top: y = 0 at the bottom.
// Pixels the run did not write stay transparent.
export function pixelsToRGBA(file, width, height) {
  const rgba = new Uint8ClampedArray(width * height * 4);
  const written = Math.max(0, Math.floor((file.length - HEADER_BYTES) / 3));
  const total = Math.min(written, width * height);
  const rgba32 = new Uint32Array(rgba.buffer);
  for (let y = 0; y * width < total; ++y) {
    const end = Math.min(width, total - y * width);
    let from = HEADER_BYTES + 3 * y * width;
    let to = (height - 1 - y) * width;
    for (let x = 0; x < end; ++x, from += 3) {
      // little-endian RGBA: red in the low byte, alpha 255 in the high one
      rgba32[to++] = (0xff000000 | (file[from] << 16) | (file[from + 1] << 8) | file[from + 2]) >>> 0;
    }
  }
  return rgba;
}
