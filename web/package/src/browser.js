// rulepaint's engine for browsers and bundlers. The .wasm is fetched from beside this module
// unless `setEngineSource()` names another place or hands over its bytes first.
import instantiate from './engine-glue.js';
import { engineCalls } from './core.js';

let source = null;

export function setEngineSource(where) {
  source = where;
}

async function wasmBytes() {
  const where = source ?? new URL('./engine.wasm', import.meta.url);
  if (where instanceof ArrayBuffer || ArrayBuffer.isView(where)) return where;
  const response = await fetch(where);
  if (!response.ok) throw new Error(`engine.wasm: ${response.status} ${response.statusText} from ${where}`);
  return new Uint8Array(await response.arrayBuffer());
}

export const { run, check, trace } = engineCalls(async (options) =>
  instantiate({ ...options, wasmBinary: await wasmBytes() }, {}),
);

// The real folders of the disk are Node's alone.
const nodeOnly = (name) => () => Promise.reject(new Error(`rulepaint-engine: ${name}() reads a real folder and works under Node only`));
export const checkFolder = nodeOnly('checkFolder');
export const traceFolder = nodeOnly('traceFolder');
export const runFolder = nodeOnly('runFolder');
export const reportFolder = nodeOnly('reportFolder');
export const bandFaultFolder = nodeOnly('bandFaultFolder');
