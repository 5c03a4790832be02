#!/usr/bin/env python3
"""Renders a GeoTIFF picture with the peer renderer as tif_view_bench draws
it and prints in milliseconds the first render, the render after a pan by a
tenth of the view to the east, and the best of three renders of that view
through the renderer's cache of finished layer images. The file is opened
outside the timing. Used by bench.sh.
Usage: peer_raster.py TIF WIDTH HEIGHT LEFT BOTTOM RIGHT TOP"""
import os
import sys
import time

from qgis.core import (QgsApplication, QgsMapRendererCache, QgsMapRendererSequentialJob, QgsMapSettings,
                       QgsRasterLayer, QgsRectangle)
from qgis.PyQt.QtCore import QSize
from qgis.PyQt.QtGui import QColor

path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
left, bottom, right, top = (float(v) for v in sys.argv[4:8])
app = QgsApplication([], False)
app.initQgis()
layer = QgsRasterLayer(path, "bench")
if not layer.isValid():
    sys.exit(1)
settings = QgsMapSettings()
settings.setLayers([layer])
settings.setDestinationCrs(layer.crs())
settings.setOutputSize(QSize(width, height))
settings.setBackgroundColor(QColor(255, 255, 255))
cache = QgsMapRendererCache()


def render(x0, x1):
    settings.setExtent(QgsRectangle(x0, bottom, x1, top))
    job = QgsMapRendererSequentialJob(settings)
    job.setCache(cache)
    start = time.perf_counter()
    job.start()
    job.waitForFinished()
    return (time.perf_counter() - start) * 1000


first = render(left, right)
shift = (right - left) / 10
pan = render(left + shift, right + shift)
repeat = min(render(left + shift, right + shift) for _ in range(3))
print("%.1f %.1f %.1f" % (first, pan, repeat), flush=True)
# The teardown of the peer's application can fail; the figures are out.
os._exit(0)
