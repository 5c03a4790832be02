"""Seed files for the image readers' fuzz targets that once took far more
memory or time than their size: GIF data of one LZW run that never clears
its table, TIFF strips of many samples a pixel or holding a few of their
bytes, and a long chain of TIFF directories. Usage: make_hostile_seeds.py SEEDS"""
import os
import struct
import sys

seeds = sys.argv[1]


def zero_run_gif(width, height):
    pixels = width * height
    data = bytearray()
    bits = held = 0

    def put(code, size):
        nonlocal bits, held
        bits |= code << held
        held += size
        while held >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            held -= 8

    size, nxt = 3, 6
    put(4, size)
    put(0, size)
    done = length = 1
    while done < pixels:
        code = nxt if nxt < 4096 else 4095
        if nxt < 4096:
            length += 1
        put(code, size)
        done += length
        if nxt < 4096:
            nxt += 1
            if nxt == 1 << size and size < 12:
                size += 1
    put(5, size)
    if held:
        data.append(bits & 0xFF)
    out = bytearray(b"GIF89a" + struct.pack("<HH", width, height) + b"\x80\x00\x00" + b"\x00\x00\x00\xff\xff\xff")
    out += b"\x2c" + struct.pack("<HHHH", 0, 0, width, height) + b"\x00\x02"
    for at in range(0, len(data), 255):
        block = data[at:at + 255]
        out += bytes([len(block)]) + block
    return bytes(out + b"\x00\x3b")


def tiff(directories, width, height, samples, bits, stored):
    """Uncompressed directories sharing one strip of `stored` bytes."""
    entries = [(256, 4, width), (257, 4, height), (258, 3, bits), (259, 3, 1), (262, 3, 1), (273, 4, 0),
               (277, 3, samples), (278, 4, height), (279, 4, stored), (284, 3, 1)]
    ifd_bytes = 2 + 12 * len(entries) + 4
    strip_at = 8
    out = bytearray(b"II*\x00" + struct.pack("<I", strip_at + stored))
    out += b"\x7f" * stored
    for d in range(directories):
        at = len(out)
        nxt = at + ifd_bytes if d + 1 < directories else 0
        out += struct.pack("<H", len(entries))
        for tag, kind, value in entries:
            if tag == 273:
                value = strip_at
            packed = struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value)
            out += struct.pack("<HHI", tag, kind, 1) + packed
        out += struct.pack("<I", nxt)
    return bytes(out)


files = {
    "gif/zero_run.gif": zero_run_gif(1500, 1500),
    "gif/zero_run_wide.gif": zero_run_gif(12000, 12000),
    "tiff/many_samples.tif": tiff(1, 1000, 1000, 65280, 8, 16),
    "tiff/deep_samples.tif": tiff(1, 1000, 1000, 65280, 16, 16),
    "tiff/short_strip.tif": tiff(1, 4000, 3000, 1, 8, 64),
    "tiff/directory_chain.tif": tiff(200, 8, 8, 1, 8, 64),
}
for name, content in files.items():
    path = os.path.join(seeds, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)
