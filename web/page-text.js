// The texts the page makes itself, around the module's: hex dumps, the
// command lines it offers and the names of the files it hands back.

const hex = (n, digits) => n.toString(16).toUpperCase().padStart(digits, "0");

// An offset or length as vrxflash's map writes it.
export const hex5 = (n) => "0x" + hex(n, 5);

// `length` bytes from `offset` (those the file holds), 16 a line: the
// offset, the bytes in hexadecimal in two groups of eight, the bytes as
// text with a dot for each byte that is no printable ASCII, and a last
// line with the offset after them, as `hexdump -C` lays them out.
export function hexDump(bytes, offset, length) {
  const end = Math.min(offset + length, bytes.length);
  const lines = [];
  for (let at = offset; at < end; at += 16) {
    const row = bytes.subarray(at, Math.min(at + 16, end));
    let codes = "";
    for (let i = 0; i < 16; i++) {
      codes += i < row.length ? hex(row[i], 2).toLowerCase() + " " : "   ";
      if (i === 7) codes += " ";
    }
    const text = String.fromCharCode(...Array.from(row, (b) => (b >= 0x20 && b < 0x7f ? b : 0x2e)));
    lines.push(`${hex(at, 8).toLowerCase()}  ${codes} |${text}|`);
  }
  lines.push(hex(Math.max(end, offset), 8).toLowerCase());
  return lines.join("\n") + "\n";
}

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
