// The library's file commands (fileapi/vrx_file.h), compiled to WebAssembly
// in vrxfile.wasm: image bytes in; vrxflash's texts, JSON and edited bytes
// out. Runs in the browser and in Node alike.

// The module is built for WASI but reaches no file, clock or stream: every
// system call it could make answers "bad file descriptor".
const EBADF = 8;
const systemCalls = new Proxy({}, {
  get: (_, name) => name === "proc_exit"
    ? (code) => { throw new Error(`the module stopped with status ${code}`); }
    : () => EBADF,
});

export async function loadVrxFile(wasmBytes) {
  const { instance } = await WebAssembly.instantiate(wasmBytes, {
    wasi_snapshot_preview1: systemCalls,
  });
  const lib = instance.exports;
  lib._initialize();
  return new VrxFile(lib);
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

class VrxFile {
  constructor(lib) { this.lib = lib; }

  // Whether a file of `size` bytes can be shown at all, asked before it is read.
  sizeCheck(size, name) { return this.#call("vrx_file_size_check", [BigInt(size), { text: name }]); }
  info(bytes, name) { return this.#call("vrx_file_info", [{ blob: bytes }, { text: name }]); }
  tables(bytes, name) { return this.#call("vrx_file_tables", [{ blob: bytes }, { text: name }]); }
  map(bytes, name) { return this.#call("vrx_file_map", [{ blob: bytes }, { text: name }]); }

  // flags: edit's command-line words, ["--part-number", "113-7A100-102", ...];
  // the edited image carries the local time `now` (a Date).
  edit(bytes, name, outName, flags, now) {
    const time = new Int32Array([now.getFullYear(), now.getMonth() + 1, now.getDate(),
                                 now.getHours(), now.getMinutes()]);
    return this.#call("vrx_file_edit", [{ blob: bytes }, { text: name }, { text: outName },
                                        { text: flags.map((f) => f + "\n").join("") },
                                        { memory: new Uint8Array(time.buffer) }]);
  }

  // `vrxflash diff A B` on two files: status 0 the same, 1 they differ, 2 one
  // cannot be compared; text and json are what diff prints (json: its --json
  // document).
  diff(bytesA, nameA, bytesB, nameB) {
    return this.#call("vrx_file_diff", [{ blob: bytesA }, { text: nameA },
                                        { blob: bytesB }, { text: nameB }]);
  }

  // Hands the arguments in, in order (a number as it is, { blob } as its
  // address and length, { text } as a terminated string, { memory } as an
  // address), calls `fn` and takes its result out, freeing everything it
  // allocated on every way out.
  #call(fn, parts) {
    const lib = this.lib;
    const allocated = [];
    const put = (bytes) => {
      const at = lib.vrx_file_alloc(bytes.length);
      if (!at) throw new Error("out of memory");
      allocated.push(at);
      new Uint8Array(lib.memory.buffer, at, bytes.length).set(bytes);
      return at;
    };
    try {
      const args = [];
      for (const part of parts) {
        if (part.blob) args.push(put(part.blob), part.blob.length);
        else if (part.text !== undefined) args.push(put(encoder.encode(part.text + "\0")));
        else if (part.memory) args.push(put(part.memory));
        else args.push(part);
      }
      const result = lib[fn](...args);
      if (!result) throw new Error("out of memory");
      try {
        return this.#read(result);
      } finally {
        lib.vrx_result_free(result);
      }
    } finally {
      for (const at of allocated) lib.vrx_file_release(at);
    }
  }

  #read(result) {
    const lib = this.lib;
    const text = (at) => {
      const memory = new Uint8Array(lib.memory.buffer);
      let end = at;
      while (memory[end] !== 0) end++;
      return decoder.decode(memory.subarray(at, end));
    };
    const size = lib.vrx_result_size(result);
    return {
      status: lib.vrx_result_status(result),
      text: text(lib.vrx_result_text(result)),
      error: text(lib.vrx_result_error(result)),
      json: text(lib.vrx_result_json(result)),
      bytes: new Uint8Array(lib.memory.buffer, lib.vrx_result_bytes(result), size).slice(),
    };
  }
}
