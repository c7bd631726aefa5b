#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints the version resource of a Windows binary (a PE file), read from
its resource section: one "Name: value" line per string of each string
table, then "FixedFileVersion" and "FixedProductVersion" from the fixed
part. Exits 1 when the file carries no version resource."""

import struct
import sys

RT_VERSION = 16


class PeImage:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("not an MZ executable")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        sections, optional_size = struct.unpack_from("<2xH12xH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + {0x10B: 96, 0x20B: 112}[magic]
        self.resource_rva, self.resource_size = struct.unpack_from("<II", data, directories + 2 * 8)
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            size, rva, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            self.sections.append((rva, max(size, raw_size), raw))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("address 0x%x lies in no section" % rva)

    def resources(self, type_id):
        """The data of every resource of one type, in the order of the tree."""
        if self.resource_rva == 0:
            return []
        base = self.offset(self.resource_rva)
        found = []

        def walk(directory, depth, wanted):
            named, numbered = struct.unpack_from("<12xHH", self.data, base + directory)
            for i in range(named + numbered):
                name, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)
                if wanted is not None and name != wanted:
                    continue
                if target & 0x80000000:
                    walk(target & 0x7FFFFFFF, depth + 1, None)
                else:
                    rva, size = struct.unpack_from("<II", self.data, base + target)
                    start = self.offset(rva)
                    found.append(self.data[start:start + size])

        walk(0, 0, type_id)
        return found


def align4(n):
    return (n + 3) & ~3


def read_block(blob, at):
    """One node of the version tree: (key, value, children, end)."""
    length, value_length, value_type = struct.unpack_from("<HHH", blob, at)
    end = at + length
    key_end = at + 6
    while blob[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = blob[at + 6:key_end].decode("utf-16-le")
    cursor = align4(key_end + 2)
    if value_type == 1:  # text, its length in characters
        value = blob[cursor:cursor + 2 * value_length].decode("utf-16-le").rstrip("\0")
        cursor += 2 * value_length
    else:
        value = blob[cursor:cursor + value_length]
        cursor += value_length
    children = []
    cursor = align4(cursor)
    while cursor < end:
        child = read_block(blob, cursor)
        children.append(child)
        cursor = align4(child[3])
    return key, value, children, end


def version_text(packed_high, packed_low):
    return "%d.%d.%d.%d" % (packed_high >> 16, packed_high & 0xFFFF,
                            packed_low >> 16, packed_low & 0xFFFF)


def describe(path):
    with open(path, "rb") as f:
        image = PeImage(f.read())
    lines = []
    for blob in image.resources(RT_VERSION):
        key, fixed, children, _ = read_block(blob, 0)
        if key != "VS_VERSION_INFO" or len(fixed) < 52:
            raise ValueError("malformed version resource")
        signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
        if signature != 0xFEEF04BD:
            raise ValueError("version resource without its fixed part")
        for child_key, _, tables, _ in children:
            if child_key != "StringFileInfo":
                continue
            for _, _, strings, _ in tables:
                lines += ["%s: %s" % (name, value) for name, value, _, _ in strings]
        lines.append("FixedFileVersion: " + version_text(file_ms, file_ls))
        lines.append("FixedProductVersion: " + version_text(product_ms, product_ls))
    return lines or None


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: pe_version.py FILE")
    lines = describe(sys.argv[1])
    if lines is None:
        sys.exit(sys.argv[1] + " carries no version resource")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
