"""Saves images as one PDF with Pillow, the way its documentation shows.

Usage: pillow_pdf.py OUTPUT.pdf QUALITY IMAGE...
"""

import sys

from PIL import Image

output, quality, paths = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
images = [Image.open(path) for path in paths]
images[0].save(output, save_all=True, append_images=images[1:], quality=quality)
