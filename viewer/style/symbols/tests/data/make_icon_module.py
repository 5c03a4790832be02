#!/usr/bin/env python3
"""Writes a minimal 64-bit Windows program file whose only section holds
icon resources: group 101 with a 16x16 and a 32x32 image (ids 1, 2) and
group "MAINICON" with a 48x48 image (id 3), all 32 bits a pixel, each of
one colour with a marked corner.

usage: make_icon_module.py OUT.dll
"""
import struct
import sys


def dib(size, colour):
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    # One colour, with a half-transparent blue corner at the lower right and
    # a black diagonal there, so that a picture drawn turned or shifted shows.
    pixels = b''
    for row in range(size):  # bottom-up
        for x in range(size):
            if x >= size * 3 // 4 and row < size // 4:
                pixels += struct.pack('<BBBB', 255, 0, 0, 128) if x - size * 3 // 4 != row else b'\0\0\0\xff'
            else:
                pixels += struct.pack('<BBBB', *colour)
    mask = b'\0' * (((size + 31) // 32) * 4 * size)
    return header + pixels + mask


IMAGES = {1: (16, (0, 0, 255, 255)), 2: (32, (0, 255, 0, 255)), 3: (48, (255, 0, 0, 255))}
GROUPS = [('MAINICON', [3]), (101, [1, 2])]  # named entries come first


def group_data(ids):
    data = struct.pack('<HHH', 0, 1, len(ids))
    for i in ids:
        size = IMAGES[i][0]
        data += struct.pack('<BBBBHHIH', size, size, 0, 0, 1, 32, len(dib(*IMAGES[i])), i)
    return data


def build_resources(base_rva):
    # type -> [(name, data)]
    types = [(3, [(i, dib(*IMAGES[i])) for i in sorted(IMAGES)]), (14, [(n, group_data(ids)) for n, ids in GROUPS])]
    dir_size = lambda n: 16 + 8 * n
    # Layout: root, type dirs, name dirs (each with one language), data entries, strings, data.
    offset = dir_size(len(types))
    type_dirs = []
    for _, names in types:
        type_dirs.append(offset)
        offset += dir_size(len(names))
    lang_dirs = []
    for _, names in types:
        for _ in names:
            lang_dirs.append(offset)
            offset += dir_size(1)
    entries_at = offset
    count = sum(len(n) for _, n in types)
    offset += 16 * count
    strings = {}
    for _, names in types:
        for name, _ in names:
            if isinstance(name, str):
                strings[name] = offset
                offset += 2 + 2 * len(name)
    offset = (offset + 7) & ~7
    data_at = []
    for _, names in types:
        for _, data in names:
            data_at.append(offset)
            offset += (len(data) + 7) & ~7
    blob = bytearray(offset)

    def directory(at, entries):
        named = sum(1 for e in entries if e[0] & 0x80000000)
        struct.pack_into('<IIHHHH', blob, at, 0, 0, 0, 0, named, len(entries) - named)
        for k, (name, target) in enumerate(entries):
            struct.pack_into('<II', blob, at + 16 + 8 * k, name, target)

    directory(0, [(t, 0x80000000 | type_dirs[k]) for k, (t, _) in enumerate(types)])
    serial = 0
    for k, (_, names) in enumerate(types):
        entries = []
        for name, data in names:
            key = (0x80000000 | strings[name]) if isinstance(name, str) else name
            entries.append((key, 0x80000000 | lang_dirs[serial]))
            directory(lang_dirs[serial], [(1033, entries_at + 16 * serial)])
            struct.pack_into('<IIII', blob, entries_at + 16 * serial, base_rva + data_at[serial], len(data), 0, 0)
            blob[data_at[serial]:data_at[serial] + len(data)] = data
            serial += 1
        directory(type_dirs[k], entries)
    for name, at in strings.items():
        struct.pack_into('<H', blob, at, len(name))
        blob[at + 2:at + 2 + 2 * len(name)] = name.encode('utf-16-le')
    return bytes(blob)


def main(out):
    rva, file_align, section_align = 0x1000, 0x200, 0x1000
    rsrc = build_resources(rva)
    raw_size = (len(rsrc) + file_align - 1) // file_align * file_align
    image_size = rva + (len(rsrc) + section_align - 1) // section_align * section_align
    dos = b'MZ' + b'\0' * 58 + struct.pack('<I', 0x40)
    coff = struct.pack('<4sHHIIIHH', b'PE\0\0', 0x8664, 1, 0, 0, 0, 240, 0x2022)
    optional = struct.pack('<HBBIIIII', 0x20B, 14, 0, 0, 0, 0, 0, 0)
    optional += struct.pack('<QIIHHHHHHIIIIHH', 0x180000000, section_align, file_align, 6, 0, 0, 0, 6, 0, 0,
                            image_size, 0x200, 0, 2, 0x160)
    optional += struct.pack('<QQQQII', 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    directories = [(0, 0)] * 16
    directories[2] = (rva, len(rsrc))
    optional += b''.join(struct.pack('<II', *d) for d in directories)
    section = struct.pack('<8sIIIIIIHHI', b'.rsrc', len(rsrc), rva, raw_size, 0x200, 0, 0, 0, 0, 0x40000040)
    headers = dos + coff + optional + section
    headers += b'\0' * (0x200 - len(headers))
    with open(out, 'wb') as f:
        f.write(headers + rsrc + b'\0' * (raw_size - len(rsrc)))


if __name__ == '__main__':
    main(sys.argv[1])
