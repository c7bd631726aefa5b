// The texts the page makes itself, around the module's: hex dumps, the
// command lines it offers and the names of the files it hands back.

const hex = (n, digits) => n.toString(16).toUpperCase().padStart(digits, "0");

// An offset or length as vrxflash's map writes it.
export const hex5 = (n) => "0x" + hex(n, 5);

// `length` bytes from `offset` (those the file holds), 16 a line: the
// offset, the bytes in hexadecimal in two groups of eight, the bytes as
// text with a dot for each byte that is no printable ASCII, and a last
// line with the offset after them, as `hexdump -C` lays them out. As
// pieces [text, marked]: a byte's code is marked when `differs(offset)`.
export function hexDumpPieces(bytes, offset, length, differs = () => false) {
  const end = Math.min(offset + length, bytes.length);
  const pieces = [];
  let plain = "";
  const put = (text, marked) => {
    if (!marked) { plain += text; return; }
    if (plain) pieces.push([plain, false]);
    pieces.push([text, true]);
    plain = "";
  };
  for (let at = offset; at < end; at += 16) {
    const row = bytes.subarray(at, Math.min(at + 16, end));
    put(hex(at, 8).toLowerCase() + "  ", false);
    for (let i = 0; i < 16; i++) {
      if (i < row.length) put(hex(row[i], 2).toLowerCase(), differs(at + i));
      put(i < row.length ? " " : "   ", false);
      if (i === 7) put(" ", false);
    }
    put(" |" + String.fromCharCode(...Array.from(row, (b) => (b >= 0x20 && b < 0x7f ? b : 0x2e))) + "|\n", false);
  }
  put(hex(Math.max(end, offset), 8).toLowerCase() + "\n", false);
  if (plain) pieces.push([plain, false]);
  return pieces;
}

export const hexDump = (bytes, offset, length) =>
  hexDumpPieces(bytes, offset, length).map(([text]) => text).join("");

// vrxflash tables' text without its last column, the live register values,
// which only an adapter fills (the page never has one).
export function withoutHardwareColumn(text) {
  const lines = text.split("\n");
  const header = lines.findIndex((l) => /\bmatches\s+hardware$/.test(l));
  if (header < 0) return text;
  const column = lines[header].lastIndexOf("hardware");
  for (let i = header; i < lines.length && lines[i].trim() !== ""; i++)
    lines[i] = lines[i].slice(0, column).trimEnd();
  return lines.join("\n");
}

// The file API's judgements of a damaged image, one a line marked
// "warning:", as plain sentences.
export function damageWarnings(errorText) {
  return errorText.split("\n").filter((l) => l.startsWith("warning: "))
    .map((l) => l.slice("warning: ".length));
}

// Why the file API refused, without its damage warnings: the page shows
// those at its top.
export function refusal(errorText) {
  return errorText.split("\n").filter((l) => !l.startsWith("warning: ")).join("\n").trim();
}

function shellWord(word) {
  return /^[\w.,:=@%+\/-]+$/.test(word) ? word : "'" + word.replaceAll("'", "'\\''") + "'";
}

// The vrxflash command that does what the page did, for a POSIX shell;
// "--" ends the options, so that a file name starting with "-" stays a name.
export function commandLine(command, flags, names) {
  return ["vrxflash", command, ...flags, "--", ...names].map(shellWord).join(" ");
}

export function baseName(name) { return name.replace(/\.[^.]*$/, "") || name; }

export function editedName(name) {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) + "-edited" + name.slice(dot) : name + "-edited.rom";
}
