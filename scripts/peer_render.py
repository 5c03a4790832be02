#!/usr/bin/env python3
"""Renders a Shape file (or a GeoTIFF picture, by its .tif name) at one view
with the peer renderer and prints the best of three render times in
milliseconds (the file is opened once, outside the timing). Used by bench.sh.
Usage: peer_render.py SHP|TIF WIDTH HEIGHT LEFT BOTTOM RIGHT TOP [STYLE]
STYLE (a Shape file): polygons (filled, the default), classified (filled by
the field "c" in five ranges), dashed or railway (lines); the same pens,
fills and classes as shape_draw_bench draws; markers (points as red circles
of radius 5 with a black outline). PEER_ANTIALIAS=0 in the
environment turns the peer's antialiasing off (it is on by default)."""
import os
import sys
import time

from qgis.core import (QgsApplication, QgsFillSymbol, QgsGraduatedSymbolRenderer, QgsLineSymbol, QgsMarkerSymbol,
                       QgsMapRendererSequentialJob, QgsMapSettings, QgsRasterLayer, QgsRectangle,
                       QgsRendererRange, QgsSimpleLineSymbolLayer, QgsVectorLayer)
from qgis.PyQt.QtCore import QSize
from qgis.PyQt.QtGui import QColor

shp, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
left, bottom, right, top = (float(v) for v in sys.argv[4:8])
style = sys.argv[8] if len(sys.argv) > 8 else "polygons"
app = QgsApplication([], False)
app.initQgis()
raster = shp.lower().endswith(".tif")
layer = QgsRasterLayer(shp, "bench") if raster else QgsVectorLayer(shp, "bench", "ogr")
if not layer.isValid():
    sys.exit(1)


def fill(color):
    return QgsFillSymbol.createSimple(
        {"color": color, "outline_color": "0,0,0", "outline_width": "0", "outline_width_unit": "Pixel"})


def line(color, width, cap, dash=None):
    properties = {"line_color": color, "line_width": str(width), "line_width_unit": "Pixel",
                  "capstyle": cap, "joinstyle": "round"}
    if dash:
        properties.update({"use_custom_dash": "1", "customdash": dash, "customdash_unit": "Pixel"})
    return properties


CLASS_COLOURS = ["255,255,178", "254,204,92", "253,141,60", "240,59,32", "189,0,38"]
if raster:
    pass
elif style == "polygons":
    layer.renderer().setSymbol(fill("200,160,40"))
elif style == "classified":
    ranges = [QgsRendererRange(k - 0.5, k + 0.5, fill(colour), str(k)) for k, colour in enumerate(CLASS_COLOURS)]
    layer.setRenderer(QgsGraduatedSymbolRenderer("c", ranges))
elif style == "dashed":
    layer.renderer().setSymbol(QgsLineSymbol.createSimple(line("40,40,200", 1, "round", "18;6")))
elif style == "railway":
    # A wide dark line under a narrower white dashed one: two passes.
    railway = QgsLineSymbol.createSimple(line("60,60,60", 4, "flat"))
    railway.appendSymbolLayer(QgsSimpleLineSymbolLayer.create(line("255,255,255", 2, "flat", "8;8")))
    layer.renderer().setSymbol(railway)
elif style == "markers":
    layer.renderer().setSymbol(QgsMarkerSymbol.createSimple(
        {"name": "circle", "size": "10", "size_unit": "Pixel", "color": "255,0,0", "outline_color": "0,0,0",
         "outline_width": "1", "outline_width_unit": "Pixel"}))
else:
    sys.exit(2)
settings = QgsMapSettings()
settings.setLayers([layer])
settings.setDestinationCrs(layer.crs())
settings.setOutputSize(QSize(width, height))
settings.setExtent(QgsRectangle(left, bottom, right, top))
settings.setBackgroundColor(QColor(255, 255, 255))
settings.setFlag(QgsMapSettings.Antialiasing, os.environ.get("PEER_ANTIALIAS", "1") != "0")
best = None
for _ in range(3):
    job = QgsMapRendererSequentialJob(settings)
    start = time.perf_counter()
    job.start()
    job.waitForFinished()
    elapsed = (time.perf_counter() - start) * 1000
    best = elapsed if best is None else min(best, elapsed)
print("%.1f" % best, flush=True)
# The teardown of the peer's application can fail; the figure is out.
os._exit(0)
