"""Saves images as one PDF with Pillow, the way its documentation shows.

Usage: pillow_pdf.py [--scale PERCENT] OUTPUT.pdf QUALITY IMAGE...

--scale shrinks each image to that share of its width and height with Image.thumbnail, which
lets the JPEG decoder scale first.
"""

import sys

from PIL import Image

arguments = sys.argv[1:]
scale = 100
if arguments[:1] == ["--scale"]:
    scale, arguments = int(arguments[1]), arguments[2:]
output, quality, paths = arguments[0], int(arguments[1]), arguments[2:]
images = [Image.open(path) for path in paths]
if scale != 100:
    for image in images:
        image.thumbnail((max(1, image.width * scale // 100), max(1, image.height * scale // 100)))
images[0].save(output, save_all=True, append_images=images[1:], quality=quality)
