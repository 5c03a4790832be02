#!/usr/bin/env python3
"""Renders a polygon Shape file (or a GeoTIFF picture, by its .tif name) at
one view with the peer renderer and prints the best of three render times in
milliseconds (the file is opened once, outside the timing). Used by bench.sh.
Usage: peer_render.py SHP|TIF WIDTH HEIGHT LEFT BOTTOM RIGHT TOP"""
import os
import sys
import time

from qgis.core import (QgsApplication, QgsFillSymbol, QgsMapRendererSequentialJob, QgsMapSettings,
                       QgsRasterLayer, QgsRectangle, QgsVectorLayer)
from qgis.PyQt.QtCore import QSize
from qgis.PyQt.QtGui import QColor

shp, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
left, bottom, right, top = (float(v) for v in sys.argv[4:8])
app = QgsApplication([], False)
app.initQgis()
raster = shp.lower().endswith(".tif")
layer = QgsRasterLayer(shp, "bench") if raster else QgsVectorLayer(shp, "bench", "ogr")
if not layer.isValid():
    sys.exit(1)
if not raster:
    layer.renderer().setSymbol(QgsFillSymbol.createSimple(
        {"color": "200,160,40", "outline_color": "0,0,0", "outline_width": "0", "outline_width_unit": "Pixel"}))
settings = QgsMapSettings()
settings.setLayers([layer])
settings.setDestinationCrs(layer.crs())
settings.setOutputSize(QSize(width, height))
settings.setExtent(QgsRectangle(left, bottom, right, top))
settings.setBackgroundColor(QColor(255, 255, 255))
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
