"""Seed archives for the zip extraction fuzz target: plain, stored, nested,
hostile names and a link entry. Usage: make_zip_seeds.py FOLDER"""
import os
import sys
import zipfile

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)

with zipfile.ZipFile(os.path.join(folder, "deflated.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("a.shp", b"\x00\x00\x27\x0a" * 40)
    z.writestr("a.dbf", b"dbf" * 10)
    z.writestr("sub/b.shp", b"b")
with zipfile.ZipFile(os.path.join(folder, "stored.zip"), "w", zipfile.ZIP_STORED) as z:
    z.writestr("dir/", b"")
    z.writestr("dir/c.prj", b"GEOGCS")
with zipfile.ZipFile(os.path.join(folder, "hostile.zip"), "w") as z:
    z.writestr("../../evil.shp", b"x")
    z.writestr("/abs.shp", b"x")
    z.writestr("..\\win.shp", b"x")
    link = zipfile.ZipInfo("link.shp")
    link.create_system = 3
    link.external_attr = 0o120777 << 16
    z.writestr(link, "/etc/passwd")
