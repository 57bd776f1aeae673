"""Assembles the comparison corpus from the photos and artwork of Debian's wallpaper packages.

The corpus lives in a cache folder and is made once; later runs reuse it. It holds:
  jpeg/        the real JPEG photos, colour (3-component) only, copied from the packages
  png/         every real PNG (alpha and grey ones included)
  png-opaque/  the PNGs a PDF can take as they are: 8-bit grey, RGB or palette, no alpha,
               no transparency chunk, not interlaced (read from the PNG header)
  derived/     JPEGs of 1 to 4 megapixels cut and scaled from all the sources above
  heic/        phone-sized HEIC photos (4000 x 3000, 12 megapixels) made from the real JPEGs
               with heif-enc
"""

import hashlib
import json
import os
import random
import shutil
import struct
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

SOURCE_ROOTS = ["/usr/share/backgrounds", "/usr/share/wallpapers"]
IMAGEMAGICK = "/usr/bin/convert-im6.q16"
# Bumped whenever the recipe of the derived files changes, so a stale cache is rebuilt.
DERIVED_RECIPE = "derived-v1: seed 20240611, 1-4 MP, crops of 45-100 %, quality 82-95, TrueColor"
ASPECTS = [(4, 3), (3, 2), (16, 9), (1, 1), (3, 4), (2, 3), (5, 4)]
# The same for the HEIC photos: a phone's 12 megapixels, its usual quality.
HEIC_RECIPE = "heic-v1: the real colour JPEGs in turn, filled to 4000x3000, heif-enc -q 80"
HEIC_SIZE = (4000, 3000)


def Note(text):
    print(f"[corpus] {text}", flush=True)


def SourceFiles():
    """Every image file of the packages, once each: symbolic links and previews are left out."""
    seen = set()
    found = []
    for root in SOURCE_ROOTS:
        for folder, _, names in os.walk(root):
            for name in sorted(names):
                path = os.path.join(folder, name)
                if os.path.islink(path) or name.startswith("screenshot"):
                    continue
                real = os.path.realpath(path)
                if real in seen:
                    continue
                seen.add(real)
                found.append(path)
    return sorted(found)


def CacheName(path):
    """A flat, readable, unique name: the path below the source root with slashes as dashes."""
    for root in SOURCE_ROOTS:
        if path.startswith(root + "/"):
            path = path[len(root) + 1 :]
            break
    path = path.replace("/contents/images_dark/", "-dark-").replace("/contents/images/", "-")
    return path.replace("/", "-").replace(" ", "_")


def Extension(path):
    return os.path.splitext(path)[1].lower()


def JpegFrame(path):
    """(width, height, components) from the JPEG's frame header, or None when none is found."""
    with open(path, "rb") as handle:
        data = handle.read()
    position = 2
    while position + 4 <= len(data):
        if data[position] != 0xFF:
            return None
        marker = data[position + 1]
        if marker == 0xFF:
            position += 1
            continue
        if marker in (0xD8, 0x01) or 0xD0 <= marker <= 0xD7:
            position += 2
            continue
        length = struct.unpack(">H", data[position + 2 : position + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF):
            height, width, components = struct.unpack(">HHB", data[position + 5 : position + 10])
            return width, height, components
        position += 2 + length
    return None


def PngHeader(path):
    """(width, height, bit depth, colour type, interlace, has tRNS) from the PNG's chunks."""
    with open(path, "rb") as handle:
        if handle.read(8) != b"\x89PNG\r\n\x1a\n":
            return None
        width = height = depth = colour = interlace = None
        transparency = False
        while True:
            head = handle.read(8)
            if len(head) < 8:
                break
            length, kind = struct.unpack(">I4s", head)
            if kind == b"IHDR":
                width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", handle.read(13))
                handle.seek(length - 13 + 4, os.SEEK_CUR)
                continue
            if kind == b"tRNS":
                transparency = True
            if kind in (b"IDAT", b"IEND"):
                break
            handle.seek(length + 4, os.SEEK_CUR)
    return width, height, depth, colour, interlace, transparency


def IsOpaquePng(path):
    header = PngHeader(path)
    if header is None:
        return False
    _, _, depth, colour, interlace, transparency = header
    return depth == 8 and colour in (0, 2, 3) and interlace == 0 and not transparency


def ImageSize(path):
    """Pixel width and height, from the PNG or JPEG header, or from ImageMagick for the rest."""
    if Extension(path) == ".png":
        header = PngHeader(path)
        return header[0], header[1]
    if Extension(path) in (".jpg", ".jpeg"):
        frame = JpegFrame(path)
        if frame is not None:
            return frame[0], frame[1]
    output = subprocess.run(
        [IMAGEMAGICK, "-ping", "-format", "%w %h", path + "[0]", "info:"],
        check=True,
        capture_output=True,
        text=True,
    ).stdout.split()
    return int(output[0]), int(output[1])


def CopySet(sources, folder):
    os.makedirs(folder, exist_ok=True)
    wanted = {CacheName(path): path for path in sources}
    for name in os.listdir(folder):
        if name not in wanted:
            os.remove(os.path.join(folder, name))
    for name, path in wanted.items():
        target = os.path.join(folder, name)
        if not os.path.exists(target) or os.path.getsize(target) != os.path.getsize(path):
            shutil.copyfile(path, target)
    return sorted(os.path.join(folder, name) for name in wanted)


def DerivedPlan(sources, count):
    """The recipe of each derived file: source, crop rectangle, output size and quality."""
    rng = random.Random(20240611)
    order = list(sources)
    rng.shuffle(order)
    plan = []
    for index in range(count):
        source, (width, height) = order[index % len(order)]
        aspect_w, aspect_h = ASPECTS[rng.randrange(len(ASPECTS))]
        megapixels = rng.uniform(1.0, 4.0)
        # The largest crop of the chosen shape, shrunk by a random share and placed at random.
        crop_w = width
        crop_h = crop_w * aspect_h // aspect_w
        if crop_h > height:
            crop_h = height
            crop_w = crop_h * aspect_w // aspect_h
        share = rng.uniform(0.45, 1.0)
        crop_w = max(16, int(crop_w * share))
        crop_h = max(16, int(crop_h * share))
        left = rng.randrange(width - crop_w + 1)
        top = rng.randrange(height - crop_h + 1)
        out_h = int((megapixels * 1e6 * aspect_h / aspect_w) ** 0.5)
        out_w = out_h * aspect_w // aspect_h
        quality = rng.randrange(82, 96)
        plan.append(
            {
                "name": f"photo-{index + 1:04d}.jpg",
                "source": source,
                "crop": [crop_w, crop_h, left, top],
                "size": [out_w, out_h],
                "quality": quality,
            }
        )
    return plan


def MakeDerived(entry, folder, env):
    target = os.path.join(folder, entry["name"])
    if os.path.exists(target):
        return target
    crop_w, crop_h, left, top = entry["crop"]
    out_w, out_h = entry["size"]
    temporary = target + ".part.jpg"
    subprocess.run(
        [
            IMAGEMAGICK,
            entry["source"] + "[0]",
            "-crop",
            f"{crop_w}x{crop_h}+{left}+{top}",
            "+repage",
            "-background",
            "white",
            "-alpha",
            "remove",
            "-alpha",
            "off",
            "-resize",
            f"{out_w}x{out_h}!",
            "-colorspace",
            "sRGB",
            "-type",
            "TrueColor",
            "-quality",
            str(entry["quality"]),
            "JPEG:" + temporary,
        ],
        check=True,
        env=env,
    )
    os.replace(temporary, target)
    return target


def MakeHeic(index, source, folder, env):
    target = os.path.join(folder, f"phone-{index + 1:04d}.heic")
    if os.path.exists(target):
        return target
    width, height = HEIC_SIZE
    temporary = target + ".part.jpg"
    subprocess.run(
        [IMAGEMAGICK, source + "[0]", "-resize", f"{width}x{height}^", "-gravity", "center", "-extent",
         f"{width}x{height}", "-colorspace", "sRGB", "-type", "TrueColor", "-quality", "95", "JPEG:" + temporary],
        check=True,
        env=env,
    )
    subprocess.run(["heif-enc", "-q", "80", temporary, "-o", target + ".part"], check=True,
                   stdout=subprocess.DEVNULL)
    os.remove(temporary)
    os.replace(target + ".part", target)
    return target


def HeicSet(cache, sources, count, jobs, env):
    """count HEIC photos, made once and kept while the recipe and sources stay the same."""
    folder = os.path.join(cache, "heic")
    os.makedirs(folder, exist_ok=True)
    if shutil.which("heif-enc") is None:
        Note("heic set: heif-enc is missing (libheif-examples), so the set stays empty")
        return []
    recipe_file = os.path.join(folder, "RECIPE.json")
    digest = hashlib.sha256(json.dumps([HEIC_RECIPE, sources]).encode()).hexdigest()
    stored = {}
    if os.path.exists(recipe_file):
        with open(recipe_file) as handle:
            stored = json.load(handle)
    if stored.get("digest") != digest:
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
    with open(recipe_file, "w") as handle:
        json.dump({"digest": digest, "recipe": HEIC_RECIPE}, handle)
    plan = [(i, sources[i % len(sources)]) for i in range(count)]
    missing = [i for i, _ in plan if not os.path.exists(os.path.join(folder, f"phone-{i + 1:04d}.heic"))]
    if missing:
        Note(f"making {len(missing)} HEIC photos with {jobs} processes")
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        return list(pool.map(lambda entry: MakeHeic(entry[0], entry[1], folder, env), plan))


def Assemble(cache, derived_count, jobs, magick_env, heic_count=0):
    """Makes or refreshes the cache; returns the file lists of the sets and their description."""
    sources = SourceFiles()
    if not sources:
        sys.exit(
            "No wallpapers found under /usr/share/backgrounds or /usr/share/wallpapers: "
            "install gnome-backgrounds, mate-backgrounds and plasma-workspace-wallpapers."
        )
    jpegs = [p for p in sources if Extension(p) in (".jpg", ".jpeg")]
    pngs = [p for p in sources if Extension(p) == ".png"]
    webps = [p for p in sources if Extension(p) == ".webp"]
    colour_jpegs = [p for p in jpegs if (JpegFrame(p) or (0, 0, 0))[2] == 3]
    left_out = [p for p in jpegs if p not in colour_jpegs]

    sets = {
        "jpeg": CopySet(colour_jpegs, os.path.join(cache, "jpeg")),
        "png": CopySet(pngs, os.path.join(cache, "png")),
    }
    sets["png-opaque"] = CopySet([p for p in pngs if IsOpaquePng(p)], os.path.join(cache, "png-opaque"))

    derived_folder = os.path.join(cache, "derived")
    os.makedirs(derived_folder, exist_ok=True)
    recipe_file = os.path.join(derived_folder, "RECIPE.json")
    derived_sources = colour_jpegs + pngs + webps
    source_sizes = [(p, ImageSize(p)) for p in derived_sources]
    plan = DerivedPlan(source_sizes, derived_count)
    digest = hashlib.sha256(json.dumps([DERIVED_RECIPE, source_sizes]).encode()).hexdigest()
    stored = {}
    if os.path.exists(recipe_file):
        with open(recipe_file) as handle:
            stored = json.load(handle)
    if stored.get("digest") != digest:
        Note("derived set: recipe or sources changed, making it anew")
        for name in os.listdir(derived_folder):
            os.remove(os.path.join(derived_folder, name))
    with open(recipe_file, "w") as handle:
        json.dump({"digest": digest, "recipe": DERIVED_RECIPE}, handle)
    missing = [e for e in plan if not os.path.exists(os.path.join(derived_folder, e["name"]))]
    if missing:
        Note(f"making {len(missing)} derived JPEGs with {jobs} processes")
    env = dict(os.environ)
    env.update(magick_env)
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        sets["derived"] = list(pool.map(lambda e: MakeDerived(e, derived_folder, env), plan))
    sets["heic"] = HeicSet(cache, colour_jpegs, heic_count, jobs, env)

    described = {
        "packages": PackageVersions(["gnome-backgrounds", "mate-backgrounds", "plasma-workspace-wallpapers"]),
        "left_out": [CacheName(p) for p in left_out],
        "webp_sources": len(webps),
        "derived_sources": len(derived_sources),
        "derived_recipe": DERIVED_RECIPE,
    }
    return sets, described


def PackageVersions(names):
    versions = {}
    for name in names:
        result = subprocess.run(
            ["dpkg-query", "-W", "-f=${Version}", name], capture_output=True, text=True
        )
        versions[name] = result.stdout.strip() if result.returncode == 0 else "not installed"
    return versions


def Describe(paths):
    """Count, bytes and megapixels of a list of files."""
    total_bytes = sum(os.path.getsize(p) for p in paths)
    megapixels = 0.0
    for path in paths:
        width, height = ImageSize(path)
        megapixels += width * height / 1e6
    return {"files": len(paths), "bytes": total_bytes, "megapixels": megapixels}
