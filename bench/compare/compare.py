"""Measures duzere-cli beside other image-to-PDF tools and writes the figures as a report.

Each run of each tool happens in a fresh child process; its wall time is taken around it and
its CPU time and peak memory come from GNU time (the child and every process it waited for).
Every figure in the report is the median of the repetitions. Run through bench/compare/run.sh,
which installs the tools and builds duzere-cli first.
"""

import argparse
import concurrent.futures
import datetime
import json
import os
import platform
import random
import re
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PYTHON = "/usr/bin/python3"
IMAGEMAGICK = "/usr/bin/convert-im6.q16"
GNU_TIME = "/usr/bin/time"
# The cores this run may use: those of its affinity, as nproc counts them, or those of --cores.
CORES = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (os.cpu_count() or 1)

MAGICK_POLICY = """<policymap>
  <policy domain="coder" rights="read|write" pattern="PDF" />
  <policy domain="resource" name="memory" value="4GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="width" value="64KP"/>
  <policy domain="resource" name="height" value="64KP"/>
  <policy domain="resource" name="area" value="2GP"/>
  <policy domain="resource" name="disk" value="32GiB"/>
</policymap>
"""


REMARKS = {
    "pass": "Pillow, ImageMagick and GraphicsMagick cannot copy JPEG data into a PDF: they decode and "
    "re-encode every page (Pillow here at quality 90, the other two at a quality of their own choosing), so "
    "their files are not the inputs. duzere-cli probes every file as it is added (`Preprocessing=1`, its "
    "default); the row with `Preprocessing=0` adds the files without probing.",
    "q90": "img2pdf and mutool convert cannot re-encode at a chosen quality, so they are absent. The djpeg | "
    "cjpeg floors decode and encode each file at quality 90 and write JPEG files, no PDF.",
    "lossless": "img2pdf, mutool convert, ImageMagick and duzere-cli (its default TransparencyMode=3) keep a "
    "PNG's alpha channel as a soft mask beside the page image; GraphicsMagick stores the pixels without alpha. "
    "Pillow stores colour pages as JPEG only, so it is absent.",
    "opaque": "These PNGs can go into a PDF as they are: img2pdf copies their compressed data, the others "
    "decode and compress again. Pillow stores colour pages as JPEG only, so it is absent.",
    "order": "The photos of jpeg-q90 with the largest of them moved, given in that order (duzere-cli with "
    "`SortAfterDrop=0`); the floor hands them to its processes in the same order. A build that waits on one "
    "large page late in the list ends later than one that starts it early.",
    "each": "duzere-cli on one photo at a time, a process for each: what a page costs on its own, the least "
    "time any build of the whole list can take. The table shows the photos that took longest.",
    "heic": "Phone photos of 12 megapixels stored as HEIC, decoded and re-encoded at quality 90. The floor "
    "decodes each to a JPEG at quality 90 with heif-convert, a process per core, and img2pdf puts the JPEGs "
    "into one PDF.",
    "ocr": "Searchable PDFs: duzere-cli with `Ocr=1` (and `JpgNoRecompression=1`, so that the page images go in "
    "as they are and the time is the recognition's) beside the floor, the `tesseract` program writing a "
    "searchable PDF of each page, one process per core (`OMP_THREAD_LIMIT=1`, as Tesseract advises for "
    "processes side by side), and img2pdf followed by ocrmypdf where ocrmypdf is installed. The floor's peak "
    "memory is that of one of its processes; its total is that times the processes that run at once.",
    "scaled": "duzere-cli with `ImageScaling=50`; Pillow makes each page with `Image.thumbnail` to half the width "
    "and height (its documented way to shrink a photo, which lets the JPEG decoder scale first, as duzere-cli "
    "does) and saves at quality 90.",
}

# The section on adding files in the program's window. Its figures come from
# bench/window/window_add_bench, not from this script: a new run of that
# benchmark updates them here, and every report keeps them.
WINDOW_ADD_SECTION = [
    "## Adding files in the window",
    "",
    "    build/bench/window/window_add_bench            # --cores 2: on two cores, as taskset -c 0,1 does",
    "",
    "copies the 300 `derived` JPEGs and the 39 real `jpeg` photos of the corpus (below) in turn into a "
    "temporary folder of 1,000 photos (393 MB, 2,776 megapixels, 24 of them progressive JPEGs; `--folder DIR` "
    "takes a folder of your own), starts the program's main window offscreen with a private settings file "
    "holding the defaults (`Preprocessing=1`: each file is probed and gets its preview as it is added), drops "
    "the folder on the list and waits until the 1,000 rows are there with their previews and the window takes "
    "commands again. A 16 ms timer on the GUI thread shows how long that thread was held at a time, and the "
    "paint events show that the windows kept being drawn. Two runs each on 2026-12-21, the machine otherwise "
    "idle:",
    "",
    "| cores (`nproc`) | drop to the last row | window free again | CPU time | of it GUI thread "
    "| longest gap between ticks | 99th percentile |",
    "|---|---|---|---|---|---|---|",
    "| 15 | 2.0-2.3 s | 2.3-2.6 s | 15-16 s | 0.13-0.16 s | 27-40 ms | 26-27 ms |",
    "| 2 | 6.0-6.6 s | 6.3-6.8 s | 12-13 s | 0.10-0.13 s | 28-35 ms | 24-25 ms |",
    "",
    "The window is free again 250 ms after the last row, the time the full progress bar stays up. The 24 "
    "progressive JPEGs take about a third of the CPU time (5.3 s): a preview of one reads all its scans. "
    "Before the probes ran whole on their own threads and the window was serviced once a frame rather than "
    "after each file, the same drop took 6.3 s on 15 cores and 13.6 s on 2, and held the GUI thread for up to "
    "290 ms; before the probes ran on the ordered queue (largest previews first, headers read once), it took "
    "3.1-3.2 s and 8.5-9.0 s.",
    "",
]


# From a run with --cores 0,1, which writes its own report; keep in step with a new run.
TWO_CORES_SECTION = [
    "## On 2 cores",
    "",
    "The same comparison under `bench/compare/run.sh --cores 0,1 --reps 1` (every program under "
    "`taskset -c 0,1`, one run of each job) on 2026-12-21, with the engine of this report. img2pdf, "
    "mutool convert and Pillow use one core whatever the machine has; the floor of one djpeg | cjpeg per "
    "core runs 2 at once.",
    "",
    "| job | duzere-cli | peak MiB | beside | × |",
    "|---|---:|---:|---|---:|",
    "| jpeg-pass | 0.058 s | 20 | mutool convert 0.086 s; img2pdf 0.39 s | 1.5; 6.7 |",
    "| jpeg-pass-150 | 0.053 s | 20 | mutool convert 0.092 s | 1.7 |",
    "| jpeg-pass-300 | 0.101 s | 20 | mutool convert 0.176 s | 1.7 |",
    "| jpeg-q90 | 2.42 s | | Pillow 4.92 s; floor, 2 at once 2.32 s | 2.0; 0.96 |",
    "| jpeg-q90, largest last | 2.63 s | | floor, 2 at once 2.84 s | 1.08 |",
    "| jpeg-q90-300 | 3.55 s | 41 | Pillow 9.68 s; floor, 2 at once 4.80 s | 2.7; 1.35 |",
    "| jpeg-q90-scaled50 | 2.60 s | | Pillow 7.39 s | 2.8 |",
    "| png-lossless | 8.07 s | | mutool convert 21.67 s; img2pdf 25.37 s | 2.7; 3.1 |",
    "| png-opaque-lossless | 0.69 s | | img2pdf 2.87 s | 4.2 |",
    "",
    "× is the other program's time divided by duzere-cli's. What shrinks is what the cores do: re-encoding, "
    "lossless compression and the previews of a drop run in parallel, so their lead over the one-core "
    "programs falls with the core count; against the floor of one process per core duzere-cli stays level. "
    "Pass-through keeps its lead: it is bound by copying the files into the PDF. Peak memory stays below "
    "every other program's.",
    "",
]

class Job:
    """One list of files that every tool of the job turns into one PDF.

    order: where the largest photo (by pixel count) goes in the list, which is then given as it is
    ("first", "middle" or "last"), or "name" for the name order. each: every file is run alone, in
    a process of its own. tools: the keys of the tools that take part (all when None). scale: the
    share of the pixel size the pages are scaled to, in per cent.
    """

    def __init__(self, key, title, source, mode, count=None, scaling=False, order=None, each=False, tools=None,
                 scale=100, remark=None):
        self.remark = remark or REMARKS[mode if source != "png-opaque" else "opaque"]
        self.key = key
        self.title = title
        self.source = source
        self.mode = mode  # "pass", "q90" or "lossless"
        self.count = count
        self.scaling = scaling
        self.order = order
        self.each = each
        self.tools = tools
        self.scale = scale


ORDER_PLACES = ("first", "middle", "last")

# The document pages of the OCR job: A4 at 200 dpi, as a phone or a scanner photographs a page.
DOCUMENT_COUNT = 40
DOCUMENT_SIZE = (1654, 2339)
DOCUMENT_WORDS = (
    "the of and to in is that for it as was with be by on not he this are or his from at which but have an they "
    "you were her she there been one all we their has would when if so no will more about can said out what up "
    "other into than them only some could time these two may then do first any my now such like our over man me "
    "even most made after also did many before must through back years where much your way well down should "
    "because each just those people how too little state good very make world still own see men work long get "
    "here between both life being under never day same another know while last might us great old year off come "
    "since against go came right used take three invoice total amount payment account number date customer "
    "order delivery address reference balance tax net gross due period service quantity price unit"
).split()


def MakeDocuments(folder, count, env):
    """count pages of text in DejaVu Sans, each a JPEG of DOCUMENT_SIZE at 200 dpi, slightly turned and
    noisy as a photo of a page is; made once into folder (seeded, so every machine gets the same pages)."""
    os.makedirs(folder, exist_ok=True)
    paths = [os.path.join(folder, f"page{index + 1:03d}.jpg") for index in range(count)]

    def Make(index):
        path = paths[index]
        if os.path.exists(path):
            return
        chooser = random.Random(1000 + index)
        lines = []
        for _ in range(chooser.randint(38, 46)):
            words = [chooser.choice(DOCUMENT_WORDS) for _ in range(chooser.randint(6, 11))]
            if chooser.random() < 0.2:
                words.append(str(chooser.randint(10, 99999)))
            lines.append(" ".join(words).capitalize() + ".")
        width, height = DOCUMENT_SIZE
        partial = path + ".part.jpg"
        # 10 pt at 200 dpi is 28 pixels; a line every 45.
        draws = []
        for number, line in enumerate(lines):
            draws += ["-draw", f"text 150,{230 + 45 * number} '{line}'"]
        subprocess.run(
            [IMAGEMAGICK, "-size", f"{width}x{height}", "xc:white", "-font", "DejaVu-Sans", "-pointsize", "28",
             "-fill", "black", *draws, "-background", "white", "-rotate", f"{chooser.uniform(-0.8, 0.8):.2f}",
             "-gravity", "center", "-extent", f"{width}x{height}", "-attenuate", "0.3", "+noise", "Gaussian",
             "-colorspace", "sRGB", "-type", "TrueColor", "-units", "PixelsPerInch", "-density", "200",
             "-quality", "85", partial],
            check=True, env=env)
        os.replace(partial, path)

    with concurrent.futures.ThreadPoolExecutor(max_workers=min(6, CORES)) as pool:
        list(pool.map(Make, range(count)))
    return paths


def MakeJobs(quick):
    sizes = [10, 25, 50] if quick else [50, 150, 300]
    real_cap = 10 if quick else None
    jobs = [Job("jpeg-pass", "JPEG pass-through, the real photos", "jpeg", "pass", real_cap)]
    for size in sizes:
        jobs.append(Job(f"jpeg-pass-{size}", f"JPEG pass-through, {size} JPEGs of 1-4 MP", "derived", "pass", size, True))
    jobs.append(Job("jpeg-q90", "JPEG re-encoded at quality 90, the real photos", "jpeg", "q90", real_cap, order="name"))
    for place in ORDER_PLACES:
        jobs.append(
            Job(
                f"jpeg-q90-largest-{place}",
                f"JPEG re-encoded at quality 90, the real photos with the largest {place}",
                "jpeg",
                "q90",
                real_cap,
                order=place,
                tools={"duzere", "duzere-j4", "djpegN"},
                remark=REMARKS["order"],
            )
        )
    jobs.append(
        Job("jpeg-q90-each", "JPEG re-encoded at quality 90, each real photo alone", "jpeg", "q90", real_cap,
            each=True, tools={"duzere"}, remark=REMARKS["each"])
    )
    jobs.append(
        Job("jpeg-q90-scaled50", "JPEG re-encoded at quality 90 and scaled to 50 %, the real photos", "jpeg", "q90",
            real_cap, tools={"duzere", "pillow"}, scale=50, remark=REMARKS["scaled"])
    )
    for size in sizes:
        jobs.append(Job(f"jpeg-q90-{size}", f"JPEG re-encoded at quality 90, {size} JPEGs of 1-4 MP", "derived", "q90", size, True))
    heic = 10 if quick else 50
    jobs.append(
        Job("heic-q90", f"HEIC re-encoded at quality 90, {heic} phone photos of 12 MP", "heic", "q90", heic,
            tools={"duzere", "heifN"}, remark=REMARKS["heic"])
    )
    jobs.append(
        Job("ocr-documents", f"Searchable PDF, {DOCUMENT_COUNT} photographed document pages", "documents", "ocr",
            tools={"duzere", "tesseractN", "ocrmypdf"})
    )
    jobs.append(Job("png-lossless", "Lossless, all the real PNGs", "png", "lossless", real_cap))
    jobs.append(Job("png-opaque-lossless", "Lossless, the opaque PNGs", "png-opaque", "lossless", real_cap))
    return jobs


def JobInput(job, sets):
    """The job's files in the order they are given, and where its largest photo is among them."""
    files = list(sets[job.source][: job.count] if job.count else sets[job.source])
    facts = {"files": len(files)}
    if job.order and files:
        pixels = [corpus.ImageSize(path) for path in files]
        largest = max(range(len(files)), key=lambda i: pixels[i][0] * pixels[i][1])
        facts["largest"] = os.path.basename(files[largest])
        facts["largest_megapixels"] = pixels[largest][0] * pixels[largest][1] / 1e6
        if job.order in ORDER_PLACES:
            photo = files.pop(largest)
            place = {"first": 0, "middle": len(files) // 2, "last": len(files)}[job.order]
            files.insert(place, photo)
            facts["largest_page"] = place + 1
    return files, facts


# ---------------------------------------------------------------------------------------------
# Tools. Each one turns (job, input files, output folder) into a command and the path its
# output is measured at, or gives the reason it does not take part in that job.


class NotApplicable(Exception):
    pass


class Tool:
    def __init__(self, key, label, program, build, kind="tool"):
        self.key = key
        self.label = label
        self.program = program
        self.build = build
        self.kind = kind  # "tool", "duzere" or "floor"


def DuzereSettings(job):
    if job.mode == "ocr":
        return ["JpgNoRecompression=1", "Ocr=1"]
    if job.mode == "pass":
        settings = ["JpgNoRecompression=1"]
    elif job.mode == "q90":
        settings = ["JpgNoRecompression=0", "JpgCompression=1", "JpgQuality=8"]
    else:
        settings = ["JpgNoRecompression=0", "JpgCompression=0"]
    if job.order in ORDER_PLACES:
        settings.append("SortAfterDrop=0")
    if job.scale != 100:
        settings.append(f"ImageScaling={job.scale}")
    return settings


def DuzereCommand(cli, settings_file, extra_settings=(), extra_args=(), only=None):
    """only: a test of the job and the reason the variant is not run elsewhere."""

    def Build(job, files, out):
        sets = DuzereSettings(job) + list(extra_settings)
        if extra_settings and job.mode != "pass":
            raise NotApplicable("the variant is measured on pass-through jobs")
        if only and not only[0](job):
            raise NotApplicable(only[1])
        pdf = os.path.join(out, "out.pdf")
        command = [cli, "--settings", settings_file, "-q", "-f", *extra_args]
        for item in sets:
            command += ["--set", item]
        return command + ["-o", pdf, *files], pdf, ""

    return Build


def Img2pdf(job, files, out):
    if job.mode == "q90":
        raise NotApplicable("img2pdf never re-encodes")
    pdf = os.path.join(out, "out.pdf")
    return ["img2pdf", "-o", pdf, *files], pdf, "copies JPEG data" if job.mode == "pass" else ""


def Mutool(job, files, out):
    if job.mode == "q90":
        raise NotApplicable("mutool convert has no JPEG quality")
    pdf = os.path.join(out, "out.pdf")
    return ["mutool", "convert", "-O", "compress", "-o", pdf, *files], pdf, ""


def Pillow(job, files, out):
    if job.mode == "lossless":
        raise NotApplicable("Pillow stores colour pages as JPEG only")
    pdf = os.path.join(out, "out.pdf")
    note = "re-encodes at 90" if job.mode == "pass" else ""
    scale = ["--scale", str(job.scale)] if job.scale != 100 else []
    return [PYTHON, os.path.join(HERE, "pillow_pdf.py"), *scale, pdf, "90", *files], pdf, note


def ImageMagick(job, files, out):
    pdf = os.path.join(out, "out.pdf")
    options = {"pass": [], "q90": ["-quality", "90", "-compress", "jpeg"], "lossless": ["-compress", "zip"]}
    note = "re-encodes" if job.mode == "pass" else ""
    return [IMAGEMAGICK, *files, *options[job.mode], pdf], pdf, note


def GraphicsMagick(job, files, out):
    pdf = os.path.join(out, "out.pdf")
    options = {"pass": [], "q90": ["-quality", "90", "-compress", "jpeg"], "lossless": ["-compress", "zip"]}
    note = "re-encodes" if job.mode == "pass" else ""
    return ["gm", "convert", *files, *options[job.mode], pdf], pdf, note


def CatFloor(job, files, out):
    return ["cat", *files], None, "reads the inputs"


def DjpegOneProcess(job, files, out):
    if job.mode != "q90":
        raise NotApplicable("a re-encoding floor")
    script = 'out=$1; shift; for f; do djpeg "$f" | cjpeg -quality 90 > "$out/${f##*/}"; done'
    return ["sh", "-c", script, "sh", out, *files], out, "no PDF"


def DjpegAllCores(job, files, out):
    if job.mode != "q90":
        raise NotApplicable("a re-encoding floor")
    listing = os.path.join(out, ".inputs")
    with open(listing, "wb") as handle:
        handle.write(b"".join(os.fsencode(f) + b"\0" for f in files))
    script = 'djpeg "$1" | cjpeg -quality 90 > "$0/${1##*/}"'
    command = ["xargs", "-0", "-a", listing, "-n", "1", "-P", str(CORES), "sh", "-c", script, out]
    return command, out, "no PDF"


def HeifConvertAllCores(job, files, out):
    if job.source != "heic":
        raise NotApplicable("a HEIC floor")
    listing = os.path.join(out, ".inputs")
    with open(listing, "wb") as handle:
        handle.write(b"".join(os.fsencode(f) + b"\0" for f in files))
    name = 'j="$0/${1##*/}"; heif-convert -q 90 "$1" "${j%.*}.jpg" > /dev/null'
    pdf = os.path.join(out, "out.pdf")
    script = (f'xargs -0 -a "$1" -n 1 -P {CORES} sh -c \'{name}\' "$0" && '
              'img2pdf -o "$2" "$0"/*.jpg')
    return ["sh", "-c", script, out, listing, pdf], pdf, "JPEGs at 90, then img2pdf"


def TesseractAllCores(job, files, out):
    if job.mode != "ocr":
        raise NotApplicable("the floor of text recognition")
    listing = os.path.join(out, ".inputs")
    with open(listing, "wb") as handle:
        handle.write(b"".join(os.fsencode(f) + b"\0" for f in files))
    script = 'f=${1##*/}; tesseract "$1" "$0/${f%.*}" pdf 2>/dev/null'
    command = ["env", "OMP_THREAD_LIMIT=1", "xargs", "-0", "-a", listing, "-n", "1", "-P", str(CORES),
               "sh", "-c", script, out]
    return command, out, "a PDF per page"


def Img2pdfOcrmypdf(job, files, out):
    if job.mode != "ocr":
        raise NotApplicable("measured on text recognition")
    pdf = os.path.join(out, "out.pdf")
    script = 'out=$1; shift; img2pdf -o "$out/images.pdf" "$@" && ocrmypdf -q --jobs ' + str(CORES) + \
        ' "$out/images.pdf" "$out/out.pdf" && rm "$out/images.pdf"'
    return ["sh", "-c", script, "sh", out, *files], pdf, "img2pdf, then ocrmypdf"


def MakeTools(cli, settings_file, cli_has_jobs):
    tools = [
        Tool("duzere", "duzere-cli", cli, DuzereCommand(cli, settings_file), "duzere"),
        Tool(
            "duzere-noprobe",
            "duzere-cli, Preprocessing=0",
            cli,
            DuzereCommand(cli, settings_file, ["Preprocessing=0"]),
            "duzere",
        ),
    ]
    if cli_has_jobs:
        tools.append(
            Tool("duzere-j1", "duzere-cli -j 1", cli, DuzereCommand(cli, settings_file, extra_args=["-j", "1"]), "duzere")
        )
        real_reencode = (
            lambda job: job.source == "jpeg" and job.mode == "q90" and job.order is not None,
            "measured on re-encoding the real photos",
        )
        tools.append(
            Tool(
                "duzere-j4",
                "duzere-cli -j 4",
                cli,
                DuzereCommand(cli, settings_file, extra_args=["-j", "4"], only=real_reencode),
                "duzere",
            )
        )
    tools += [
        Tool("img2pdf", "img2pdf", "img2pdf", Img2pdf),
        Tool("mutool", "mutool convert", "mutool", Mutool),
        Tool("pillow", "Pillow", PYTHON, Pillow),
        Tool("imagemagick", "ImageMagick", IMAGEMAGICK, ImageMagick),
        Tool("graphicsmagick", "GraphicsMagick", "gm", GraphicsMagick),
        Tool("cat", "floor: cat", "cat", CatFloor, "floor"),
        Tool("djpeg1", "floor: djpeg \\| cjpeg, 1 process", "cjpeg", DjpegOneProcess, "floor"),
        Tool("djpegN", f"floor: djpeg \\| cjpeg, {CORES} at once", "cjpeg", DjpegAllCores, "floor"),
        Tool("heifN", f"floor: heif-convert, {CORES} at once, + img2pdf", "heif-convert", HeifConvertAllCores,
             "floor"),
        Tool("tesseractN", f"floor: tesseract, {CORES} at once", "tesseract", TesseractAllCores, "floor"),
        Tool("ocrmypdf", "img2pdf + ocrmypdf", "ocrmypdf", Img2pdfOcrmypdf),
    ]
    return tools


def ToolMissing(tool):
    if tool.key == "pillow":
        probe = subprocess.run([PYTHON, "-c", "import PIL"], capture_output=True)
        return "" if probe.returncode == 0 else "python3-pil is not installed"
    programs = [tool.program] + (["djpeg"] if tool.program == "cjpeg" else [])
    for program in programs:
        if shutil.which(program) is None and not os.access(program, os.X_OK):
            return f"{program} is not installed"
    return ""


def CliAcceptsJobs(cli):
    text = subprocess.run([cli, "--help"], capture_output=True, text=True).stdout
    return re.search(r"(^|[\s,])(-j\b|--jobs\b)", text) is not None


# ---------------------------------------------------------------------------------------------
# Measuring


def Measure(command, env, timeout, log_path):
    """Runs command in a fresh child; returns wall s, CPU s, peak KiB, exit code, timed out.

    GNU time starts the command and reports its peak: a child forked straight from this
    Python process would count the interpreter's resident pages into its own peak. The CPU time
    is the kernel's count for GNU time and all it waited for, to the microsecond (GNU time's own
    start adds about a millisecond); GNU time prints it to the hundredth only, too coarse for a
    few milliseconds per file.
    """
    usage_path = log_path + ".usage"
    with open(log_path, "wb") as log:
        started = time.monotonic()
        child = subprocess.Popen(
            [GNU_TIME, "-q", "-f", "%U %S %M", "-o", usage_path, *command],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=log,
            env=env,
            start_new_session=True,
        )
        timed_out = threading.Event()

        def Stop():
            timed_out.set()
            try:
                os.killpg(child.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

        timer = threading.Timer(timeout, Stop)
        timer.start()
        try:
            _, status, usage = os.wait4(child.pid, 0)
            code = child.returncode = os.waitstatus_to_exitcode(status)
        finally:
            timer.cancel()
        wall = time.monotonic() - started
    cpu = usage.ru_utime + usage.ru_stime
    rss = 0
    try:
        with open(usage_path) as handle:
            rss = int(handle.read().split()[-1])
    except (OSError, ValueError, IndexError):
        pass
    return wall, cpu, rss, code, timed_out.is_set()


def PageCount(pdf):
    if shutil.which("qpdf") is None:
        return None
    result = subprocess.run(["qpdf", "--show-npages", pdf], capture_output=True, text=True)
    if result.returncode not in (0, 3):
        return None
    try:
        return int(result.stdout.strip())
    except ValueError:
        return None


def OutputBytes(path):
    if path is None:
        return 0
    if os.path.isdir(path):
        return sum(os.path.getsize(os.path.join(path, n)) for n in os.listdir(path) if not n.startswith("."))
    return os.path.getsize(path) if os.path.exists(path) else 0


def LastLines(path, count=3):
    with open(path, "rb") as handle:
        lines = [line.strip() for line in handle.read().decode(errors="replace").splitlines() if line.strip()]
    return " / ".join(lines[-count:])


def RunAll(jobs, tools, inputs, work, reps, timeout, env, pinned):
    """Runs every tool of every job reps times; pinned goes before each command (taskset)."""
    results = {}
    missing = {tool.key: ToolMissing(tool) for tool in tools}
    for tool in tools:
        if missing[tool.key]:
            print(f"NOTE: {tool.label} skipped: {missing[tool.key]}", flush=True)
    for job in jobs:
        files = inputs[job.key][0]
        if job.count and len(files) < job.count:
            sys.exit(f"the {job.source} set has {len(files)} files, {job.count} needed")
        # A job of single files runs each file as a list of its own; its runs name the file.
        lists = [[path] for path in files] if job.each else [files]
        job_results = results.setdefault(job.key, {})
        for rep in range(reps):
            for tool in tools:
                entry = job_results.setdefault(tool.key, {"runs": [], "status": "ok", "note": ""})
                if job.tools is not None and tool.key not in job.tools:
                    entry.update(status="n/a", note="not run on this job")
                    continue
                if missing[tool.key]:
                    entry.update(status="missing", note=missing[tool.key])
                    continue
                for listed in lists:
                    if entry["status"] != "ok":
                        break
                    RunOnce(job, tool, listed, entry, rep, reps, work, timeout, env, pinned)
    return results


def RunOnce(job, tool, files, entry, rep, reps, work, timeout, env, pinned):
    out = os.path.join(work, "out", f"{job.key}-{tool.key}")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    try:
        command, output, note = tool.build(job, files, out)
    except NotApplicable as reason:
        entry.update(status="n/a", note=str(reason))
        shutil.rmtree(out, ignore_errors=True)
        return
    entry["note"] = note
    entry["command"] = Abbreviate(command, files, out)
    name = f"{job.key}-{tool.key}-{rep + 1}"
    if job.each:
        name += "-" + os.path.basename(files[0])
    log = os.path.join(work, "logs", name + ".txt")
    wall, cpu, rss, code, timed_out = Measure(pinned + command, env, timeout, log)
    pages = PageCount(output) if output and output.endswith(".pdf") and os.path.exists(output) else None
    size = OutputBytes(output)
    run = {"wall": wall, "cpu": cpu, "rss_kib": rss, "bytes": size, "code": code, "pages": pages}
    if job.each:
        run["file"] = os.path.basename(files[0])
    shutil.rmtree(out, ignore_errors=True)
    shutil.rmtree(env["MAGICK_TMPDIR"], ignore_errors=True)
    os.makedirs(env["MAGICK_TMPDIR"])
    state = ""
    if timed_out:
        entry.update(status="timed out", note=f"stopped after {timeout:.0f} s")
        state = "TIMED OUT"
    elif code not in (0,) and not (tool.kind == "duzere" and code == 3):
        entry.update(status="failed", note=f"exit {code}: {LastLines(log)}")
        state = f"FAILED (exit {code})"
    elif output and output.endswith(".pdf") and pages != len(files):
        entry.update(status="failed", note=f"{pages} pages for {len(files)} files: {LastLines(log)}")
        state = "WRONG PAGE COUNT"
    else:
        if tool.kind == "duzere" and code == 3:
            entry["note"] = "exit 3: files skipped"
        entry["runs"].append(run)
    label = tool.label.replace(chr(92), "") + (f" {run['file']}" if job.each else "")
    print(
        f"{job.key:22} {label:34} run {rep + 1}/{reps}: "
        f"{wall:8.2f} s wall {cpu:8.2f} s CPU {rss / 1024:8.1f} MiB {size / 1e6:9.2f} MB {state}",
        flush=True,
    )


def Abbreviate(command, files, out):
    """The command as text, with the input files and the output folder named, not listed."""
    words = []
    listed = False
    for word in command:
        if word in files:
            if not listed:
                words.append("INPUTS...")
                listed = True
            continue
        words.append(word.replace(out, "OUT"))
    text = " ".join(shlex.quote(w) if w != "INPUTS..." else w for w in words)
    return text.replace(ROOT + "/", "")


# ---------------------------------------------------------------------------------------------
# Report


def Median(entry, key):
    values = [run[key] for run in entry["runs"]]
    return statistics.median(values) if values else None


def FileMedians(entry):
    """For a job of single files: each file's median figures, the longest wall time first."""
    by_file = {}
    for run in entry.get("runs", []):
        by_file.setdefault(run["file"], []).append(run)
    rows = []
    for name, runs in by_file.items():
        row = {key: statistics.median(r[key] for r in runs) for key in ("wall", "cpu", "rss_kib", "bytes")}
        row["file"] = name
        rows.append(row)
    return sorted(rows, key=lambda row: -row["wall"])


def Figure(results, job_key, tool_key, key="wall"):
    """The median of one figure, or None where the job or tool did not run or failed; for a job of
    single files, the figure of the file that took longest."""
    entry = results.get(job_key, {}).get(tool_key)
    if not entry or entry["status"] != "ok" or not entry["runs"]:
        return None
    if "file" in entry["runs"][0]:
        return FileMedians(entry)[0][key]
    return Median(entry, key)


def Ratio(value, reference):
    if value is None or not reference:
        return ""
    return f"{value / reference:.2f}"


def Seconds(value, places=2):
    return "" if value is None else f"{value:.{places}f}"


def Mebibytes(kib):
    return "" if kib is None else f"{kib / 1024:.0f}"


def Megabytes(size):
    if size is None:
        return ""
    return "–" if size == 0 else f"{size / 1e6:.1f}"


def JobTable(job, tools, job_results):
    if job.each:
        return SingleFilesTable(job_results.get("duzere", {}))
    reference = job_results.get("duzere", {})
    ref = {k: Median(reference, k) if reference.get("runs") else None for k in ("wall", "cpu", "rss_kib", "bytes")}
    lines = [
        "| tool | wall s | × | CPU s | × | peak MiB | × | output MB | × | note |",
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---|",
    ]
    for tool in tools:
        entry = job_results.get(tool.key)
        if entry is None or entry["status"] == "n/a":
            continue
        if entry["status"] != "ok" or not entry["runs"]:
            lines.append(f"| {tool.label} | | | | | | | | | {entry['status']}: {Escape(entry['note'])} |")
            continue
        wall, cpu, rss, size = (Median(entry, k) for k in ("wall", "cpu", "rss_kib", "bytes"))
        size_ratio = Ratio(size, ref["bytes"]) if size else ""
        lines.append(
            f"| {tool.label} | {Seconds(wall)} | {Ratio(wall, ref['wall'])} | {Seconds(cpu)} | {Ratio(cpu, ref['cpu'])} "
            f"| {Mebibytes(rss)} | {Ratio(rss, ref['rss_kib'])} | {Megabytes(size)} | {size_ratio} | {Escape(entry['note'])} |"
        )
    return "\n".join(lines)


def SingleFilesTable(entry, shown=5):
    if entry.get("status") != "ok" or not entry.get("runs"):
        return f"duzere-cli: {entry.get('status', 'not run')}: {Escape(entry.get('note', ''))}"
    rows = FileMedians(entry)
    lines = ["| photo | wall s | CPU s | peak MiB | output MB |", "|---|---:|---:|---:|---:|"]
    for row in rows[:shown]:
        lines.append(
            f"| {row['file']} | {Seconds(row['wall'])} | {Seconds(row['cpu'])} | {Mebibytes(row['rss_kib'])} "
            f"| {Megabytes(row['bytes'])} |"
        )
    total = sum(row["wall"] for row in rows)
    lines += ["", f"The {len(rows)} photos one after another: {total:.2f} s."]
    return "\n".join(lines)


def Escape(text):
    return text.replace("|", "\\|").replace("\n", " ")


def SummaryTable(jobs, tools, results):
    shown = [t for t in tools if t.kind != "floor" or t.key in ("cat", "djpeg1", "djpegN")]
    header = "| job | " + " | ".join(t.label for t in shown) + " |"
    lines = [header, "|---|" + "---:|" * len(shown)]
    for job in jobs:
        cells = []
        for tool in shown:
            entry = results[job.key].get(tool.key)
            if entry is None or entry["status"] == "n/a":
                cells.append("")
            elif entry["status"] != "ok" or not entry["runs"]:
                cells.append(entry["status"])
            else:
                cells.append(Seconds(Figure(results, job.key, tool.key)))
        lines.append(f"| {job.key} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


# ---------------------------------------------------------------------------------------------
# Targets: what duzere-cli is to reach, each judged on the figures of this run.

# A re-encoding build may take this much longer than its longest page made alone, and than the
# floor of one djpeg | cjpeg process per core on the same list.
LONGEST_PAGE_SLACK = 1.1
FLOOR_SLACK = 1.25
# With -j 4, this much longer than the larger of its CPU time / 4 and the longest page.
FOUR_THREADS_SLACK = 1.15
# How many times faster than the other program duzere-cli is to be.
PASS_THROUGH_SPEEDUP = 1.3
LOSSLESS_SPEEDUP = 14.0
OPAQUE_SPEEDUP = 10.0
SCALED_SPEEDUP = 5.0
# A lossless PDF may be this much larger than img2pdf's, which copies PNG data where it can.
SIZE_SLACK = 1.0
# Peak memory counts as flat while the largest count's peak is at most this much the smallest's.
MEMORY_GROWTH = 1.25
OCR_FLOOR_SLACK = 1.2
ORDER_NAMES = {"name": "name order", "first": "largest first", "middle": "largest in the middle", "last": "largest last"}


def Met(value, limit, at_most=True):
    if value is None:
        return "not measured"
    return "yes" if (value <= limit if at_most else value >= limit) else "no"


def Divided(value, reference):
    return value / reference if value is not None and reference else None


def Times(value):
    return "–" if value is None else f"{value:.2f}"


def Dash(text):
    """A figure for a sentence: a dash where it is missing."""
    return text or "–"


def OrderJobs(jobs):
    return [j for j in jobs if j.order and j.source == "jpeg" and j.mode == "q90" and j.scale == 100]


def LongestPage(jobs, results):
    singles = [j for j in jobs if j.each and j.mode == "q90" and j.source == "jpeg"]
    return Figure(results, singles[0].key, "duzere") if singles else None


def ReencodeOrders(jobs, results, inputs):
    """Per order: duzere-cli beside the longest page and the all-cores floor, and -j 4 beside its own bound."""
    longest = LongestPage(jobs, results)
    rows = []
    for job in OrderJobs(jobs):
        wall = Figure(results, job.key, "duzere")
        floor = Figure(results, job.key, "djpegN")
        quarter_cpu = Divided(Figure(results, job.key, "duzere-j4", "cpu"), 4)
        four = Figure(results, job.key, "duzere-j4")
        bounds = [b for b in (longest, floor) if b is not None]
        four_bounds = [b for b in (longest, quarter_cpu) if b is not None]
        rows.append(
            {
                "job": job,
                "place": inputs[job.key][1].get("largest_page"),
                "wall": wall,
                "longest": longest,
                "floor": floor,
                "bound": max(bounds) if len(bounds) == 2 else None,
                "four": four,
                "quarter_cpu": quarter_cpu,
                "four_bound": max(four_bounds) if len(four_bounds) == 2 else None,
            }
        )
    return rows


def Counts(jobs, mode):
    counted = sorted((j.count, j.key) for j in jobs if j.scaling and j.mode == mode)
    return [counted[0], counted[-1]] if len(counted) >= 2 else []


def Targets(jobs, results, inputs):
    """Rows of (goal, figure, met)."""
    targets = []
    for row in ReencodeOrders(jobs, results, inputs):
        name = ORDER_NAMES[row["job"].order]
        ratio = Divided(row["wall"], row["longest"])
        targets.append(
            (
                f"Re-encoding, {name}: wall time at most {LONGEST_PAGE_SLACK} × the longest page made alone",
                f"{Dash(Seconds(row['wall']))} s ÷ {Dash(Seconds(row['longest']))} s = {Times(ratio)}",
                Met(ratio, LONGEST_PAGE_SLACK),
            )
        )
        ratio = Divided(row["wall"], row["floor"])
        targets.append(
            (
                f"Re-encoding, {name}: wall time at most {FLOOR_SLACK} × the all-cores floor",
                f"{Dash(Seconds(row['wall']))} s ÷ {Dash(Seconds(row['floor']))} s = {Times(ratio)}",
                Met(ratio, FLOOR_SLACK),
            )
        )
        ratio = Divided(row["four"], row["four_bound"])
        targets.append(
            (
                f"Re-encoding, {name}, `-j 4`: wall time at most {FOUR_THREADS_SLACK} × max(CPU time / 4, longest page)",
                f"{Dash(Seconds(row['four']))} s ÷ {Dash(Seconds(row['four_bound']))} s = {Times(ratio)}",
                Met(ratio, FOUR_THREADS_SLACK),
            )
        )
    for job in [j for j in jobs if j.mode == "pass" and j.source in ("jpeg", "derived")]:
        wall, other = Figure(results, job.key, "duzere"), Figure(results, job.key, "mutool")
        ratio = Divided(other, wall)
        targets.append(
            (
                f"Pass-through, {job.key}: at least {PASS_THROUGH_SPEEDUP} × as fast as mutool convert",
                f"mutool {Dash(Seconds(other, 3))} s ÷ duzere-cli {Dash(Seconds(wall, 3))} s = {Times(ratio)}",
                Met(ratio, PASS_THROUGH_SPEEDUP, at_most=False),
            )
        )
        files = inputs[job.key][1]["files"]
        own = Divided(Figure(results, job.key, "duzere", "cpu"), files / 1000)
        theirs = Divided(Figure(results, job.key, "mutool", "cpu"), files / 1000)
        targets.append(
            (
                f"Pass-through, {job.key}: CPU time per file at most mutool convert's",
                f"{Times(own)} ms beside {Times(theirs)} ms",
                Met(Divided(own, theirs), 1.0),
            )
        )
    for job, other, label, speedup in (
        [(j, "mutool", "mutool convert", LOSSLESS_SPEEDUP) for j in jobs if j.mode == "lossless" and j.source == "png"]
        + [(j, "img2pdf", "img2pdf", OPAQUE_SPEEDUP) for j in jobs if j.mode == "lossless" and j.source == "png-opaque"]
    ):
        wall, theirs = Figure(results, job.key, "duzere"), Figure(results, job.key, other)
        ratio = Divided(theirs, wall)
        targets.append(
            (
                f"Lossless, {job.key}: at least {speedup:g} × as fast as {label}",
                f"{label} {Dash(Seconds(theirs))} s ÷ duzere-cli {Dash(Seconds(wall))} s = {Times(ratio)}",
                Met(ratio, speedup, at_most=False),
            )
        )
        # img2pdf copies PNG data where it can: the size to stay within, every lossless job.
        size, their_size = Figure(results, job.key, "duzere", "bytes"), Figure(results, job.key, "img2pdf", "bytes")
        ratio = Divided(size, their_size)
        targets.append(
            (
                f"Lossless, {job.key}: output at most {SIZE_SLACK} × img2pdf's",
                f"{Dash(Megabytes(size))} MB beside {Dash(Megabytes(their_size))} MB = {Times(ratio)}",
                Met(ratio, SIZE_SLACK),
            )
        )
    for job in [j for j in jobs if j.scale != 100]:
        wall, theirs = Figure(results, job.key, "duzere"), Figure(results, job.key, "pillow")
        ratio = Divided(theirs, wall)
        targets.append(
            (
                f"Re-encoding scaled to {job.scale} %, {job.key}: at least {SCALED_SPEEDUP:g} × as fast as Pillow",
                f"Pillow {Dash(Seconds(theirs))} s ÷ duzere-cli {Dash(Seconds(wall))} s = {Times(ratio)}",
                Met(ratio, SCALED_SPEEDUP, at_most=False),
            )
        )
    for job in [j for j in jobs if j.mode == "ocr"]:
        wall, floor = Figure(results, job.key, "duzere"), Figure(results, job.key, "tesseractN")
        ratio = Divided(wall, floor)
        targets.append(
            (
                f"Searchable PDF, {job.key}: wall time at most {OCR_FLOOR_SLACK} × the tesseract floor's",
                f"{Dash(Seconds(wall))} s ÷ {Dash(Seconds(floor))} s = {Times(ratio)}",
                Met(ratio, OCR_FLOOR_SLACK),
            )
        )
        own, one = Figure(results, job.key, "duzere", "rss_kib"), Figure(results, job.key, "tesseractN", "rss_kib")
        at_once = min(CORES, inputs[job.key][1]["files"])
        total = one * at_once if one is not None else None
        targets.append(
            (
                f"Searchable PDF, {job.key}: peak memory below the tesseract floor's total",
                f"{Dash(Mebibytes(own))} MiB beside {Dash(Mebibytes(one))} MiB × {at_once} = {Dash(Mebibytes(total))} MiB",
                Met(Divided(own, total), 1.0),
            )
        )
    for mode, title in (("pass", "pass-through"), ("q90", "re-encoding")):
        counts = Counts(jobs, mode)
        if not counts:
            continue
        (small, small_key), (large, large_key) = counts
        low, high = (Figure(results, key, "duzere", "rss_kib") for key in (small_key, large_key))
        ratio = Divided(high, low)
        targets.append(
            (
                f"Peak memory, {title}: flat from {small} to {large} files (at most {MEMORY_GROWTH} ×)",
                f"{Dash(Mebibytes(low))} MiB, then {Dash(Mebibytes(high))} MiB = {Times(ratio)}",
                Met(ratio, MEMORY_GROWTH),
            )
        )
        others = [
            (key, Figure(results, large_key, key, "rss_kib"))
            for key in ("img2pdf", "mutool", "pillow", "imagemagick", "graphicsmagick")
        ]
        others = [(key, value) for key, value in others if value is not None]
        if others:
            least_key, least = min(others, key=lambda entry: entry[1])
            targets.append(
                (
                    f"Peak memory, {title}, {large} files: below every other program's",
                    f"{Dash(Mebibytes(high))} MiB beside {Dash(Mebibytes(least))} MiB ({least_key})",
                    Met(Divided(high, least), 1.0),
                )
            )
    return targets


def TargetSections(jobs, tools, results, inputs):
    targets = Targets(jobs, results, inputs)
    if not targets:
        return []
    lines = [
        "## Targets",
        "",
        "Each goal judged on this run's figures (medians). A ratio of two programs is the other program's time "
        "divided by duzere-cli's, so at least 1 means duzere-cli is as fast; a ratio to a bound is duzere-cli's "
        "time divided by the bound. The longest page is the slowest of the photos of jpeg-q90-each, each made "
        "alone by duzere-cli; the floor is the djpeg | cjpeg floor with a process per core on the same list.",
        "",
        "| goal | figure | met |",
        "|---|---|---|",
    ]
    lines += [f"| {Escape(goal)} | {Escape(figure)} | {met} |" for goal, figure, met in targets]
    met = sum(1 for target in targets if target[2] == "yes")
    lines += ["", f"{met} of {len(targets)} met.", ""]
    orders = ReencodeOrders(jobs, results, inputs)
    if orders:
        largest = inputs[orders[0]["job"].key][1]
        lines += [
            "### Re-encoding in four orders",
            "",
            f"The largest photo, {largest.get('largest', '?')} ({largest.get('largest_megapixels', 0):.1f} "
            "megapixels), placed in the list of real photos; bound is max(longest page, floor), and for `-j 4` "
            "max(CPU time / 4, longest page), CPU time being that of the `-j 4` run.",
            "",
            "| order | its page | duzere-cli s | longest page s | ÷ | floor s | ÷ | ÷ bound | -j 4 s | CPU / 4 s "
            "| ÷ bound |",
            "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
        ]
        for row in orders:
            lines.append(
                f"| {ORDER_NAMES[row['job'].order]} | {row['place'] or ''} | {Seconds(row['wall'])} "
                f"| {Seconds(row['longest'])} | {Times(Divided(row['wall'], row['longest']))} "
                f"| {Seconds(row['floor'])} | {Times(Divided(row['wall'], row['floor']))} "
                f"| {Times(Divided(row['wall'], row['bound']))} | {Seconds(row['four'])} "
                f"| {Seconds(row['quarter_cpu'])} | {Times(Divided(row['four'], row['four_bound']))} |"
            )
        lines.append("")
    passes = [j for j in jobs if j.mode == "pass" and j.source in ("jpeg", "derived")]
    if passes:
        lines += [
            "### Pass-through beside mutool convert",
            "",
            "| job | files | duzere-cli s | mutool s | mutool ÷ duzere-cli | duzere-cli CPU ms per file "
            "| mutool CPU ms per file |",
            "|---|---:|---:|---:|---:|---:|---:|",
        ]
        for job in passes:
            files = inputs[job.key][1]["files"]
            wall, theirs = Figure(results, job.key, "duzere"), Figure(results, job.key, "mutool")
            own = Divided(Figure(results, job.key, "duzere", "cpu"), files / 1000)
            their_cpu = Divided(Figure(results, job.key, "mutool", "cpu"), files / 1000)
            lines.append(
                f"| {job.key} | {files} | {Seconds(wall, 3)} | {Seconds(theirs, 3)} | {Times(Divided(theirs, wall))} "
                f"| {Times(own)} | {Times(their_cpu)} |"
            )
        lines.append("")
    memory = [(mode, Counts(jobs, mode)) for mode in ("pass", "q90")]
    memory = [(mode, counts) for mode, counts in memory if counts]
    if memory:
        header = "| tool |"
        rule = "|---|"
        for mode, ((small, _), (large, _)) in memory:
            name = "pass-through" if mode == "pass" else "re-encoding"
            header += f" {name}, {small} files | {large} files | × |"
            rule += "---:|---:|---:|"
        lines += ["### Peak memory against the number of files", "", "Peak MiB of each program.", "", header, rule]
        for tool in tools:
            cells = []
            for _, ((_, small_key), (_, large_key)) in memory:
                low, high = (Figure(results, key, tool.key, "rss_kib") for key in (small_key, large_key))
                cells += [Mebibytes(low), Mebibytes(high), Times(Divided(high, low)) if low and high else ""]
            if any(cells):
                lines.append(f"| {tool.label} | " + " | ".join(cells) + " |")
        lines.append("")
    return lines


def ParseCoreList(text):
    """The core numbers of a taskset list such as 0,1 or 0-3,8; exits on anything else."""
    cores = set()
    for part in text.split(","):
        match = re.fullmatch(r"(\d+)(?:-(\d+))?", part.strip())
        if not match or (match.group(2) and int(match.group(2)) < int(match.group(1))):
            sys.exit(f"--cores {text}: give core numbers and ranges, such as 0,1 or 0-3")
        cores.update(range(int(match.group(1)), int(match.group(2) or match.group(1)) + 1))
    allowed = os.sched_getaffinity(0)
    if not cores <= allowed:
        sys.exit(f"--cores {text}: this run may use cores {CoreListText(allowed)} only")
    return sorted(cores)


def CoreListText(cores):
    """0,1,2,3,8 as 0-3,8."""
    spans = []
    for core in sorted(cores):
        if spans and core == spans[-1][1] + 1:
            spans[-1][1] = core
        else:
            spans.append([core, core])
    return ",".join(f"{a}" if a == b else f"{a},{b}" if b == a + 1 else f"{a}-{b}" for a, b in spans)


def CoresUsed(facts):
    listed = facts.get("cpu_list")
    if facts.get("pinned"):
        return f"every program ran under `taskset -c {facts['pinned']}`, so on {facts['cores']} cores ({listed})"
    if not listed or facts["cores"] == facts.get("machine_cores"):
        return "every program could use all of them" + (f" ({listed})" if listed else "")
    return f"the run could use {facts['cores']} of them ({listed})"


def MachineFacts(pinned):
    facts = {"cores": CORES, "python": platform.python_version(), "kernel": platform.release()}
    facts["machine_cores"] = os.cpu_count() or CORES
    facts["pinned"] = pinned
    if hasattr(os, "sched_getaffinity"):
        facts["cpu_list"] = CoreListText(ParseCoreList(pinned) if pinned else os.sched_getaffinity(0))
    with open("/proc/meminfo") as handle:
        for line in handle:
            if line.startswith("MemTotal:"):
                facts["memory_gib"] = int(line.split()[1]) / 1024 / 1024
    with open("/proc/cpuinfo") as handle:
        for line in handle:
            if line.startswith("model name"):
                facts["cpu"] = line.split(":", 1)[1].strip()
                break
    facts["load"] = os.getloadavg()
    return facts


def Versions(cli):
    def First(command, stream="stdout"):
        try:
            result = subprocess.run(command, capture_output=True, text=True, timeout=30)
        except (OSError, subprocess.TimeoutExpired):
            return "not installed"
        text = (result.stdout if stream == "stdout" else result.stderr).strip()
        if not text:
            return "not installed"
        line = text.splitlines()[0]
        for noise in (r"https?://\S+", r"\d{4}-\d\d-\d\d", r"x86_64|aarch64", r"\(build [^)]*\)", r"Version:\s*", r"\bversion\b"):
            line = re.sub(noise, "", line)
        return " ".join(line.split())

    return {
        "duzere-cli": First([cli, "--version"]),
        "img2pdf": First(["img2pdf", "--version"]),
        "mutool": First(["mutool", "-v"], "stderr"),
        "Pillow": First([PYTHON, "-c", "import PIL; print('Pillow', PIL.__version__)"]),
        "ImageMagick": First([IMAGEMAGICK, "-version"]),
        "GraphicsMagick": First(["gm", "version"]),
        "cjpeg": First(["cjpeg", "-version"], "stderr"),
        "tesseract": First(["tesseract", "--version"]),
        "ocrmypdf": First(["ocrmypdf", "--version"]) if shutil.which("ocrmypdf") else "",
    }


def DescribeSet(sets, key, count):
    files = sets[key][:count] if count else sets[key]
    facts = corpus.Describe(files)
    return f"{facts['files']} files, {facts['bytes'] / 1e6:.1f} MB, {facts['megapixels']:.0f} megapixels"


def WriteChart(jobs, tools, results, chart_path, work):
    """Time and peak memory against the number of files, for the two JPEG modes."""
    if shutil.which("gnuplot") is None:
        print("NOTE: gnuplot is not installed: no chart", flush=True)
        return False
    if not any(j.scaling for j in jobs):
        return False
    data_dir = os.path.join(work, "chart")
    shutil.rmtree(data_dir, ignore_errors=True)
    os.makedirs(data_dir)
    panels = []
    for mode, title in (("pass", "JPEG pass-through"), ("q90", "JPEG re-encoded at quality 90")):
        series = []
        scaling = [j for j in jobs if j.scaling and j.mode == mode]
        for tool in tools:
            rows = []
            for job in scaling:
                entry = results[job.key].get(tool.key)
                if entry and entry["status"] == "ok" and entry["runs"]:
                    rows.append((job.count, Median(entry, "wall"), Median(entry, "rss_kib") / 1024))
            if len(rows) >= 2:
                path = os.path.join(data_dir, f"{mode}-{tool.key}.dat")
                with open(path, "w") as handle:
                    handle.writelines(f"{n} {w:.4f} {m:.2f}\n" for n, w, m in rows)
                series.append((path, tool.label.replace("\\|", "|"), tools.index(tool) + 1))
        panels.append((title, series))
    styles = {  # one colour per program in every panel; the floors dashed
        "duzere": "#8e24aa", "duzere-noprobe": "#ce93d8", "duzere-j1": "#4a148c", "img2pdf": "#1e88e5",
        "mutool": "#fb8c00", "pillow": "#43a047", "imagemagick": "#e53935", "graphicsmagick": "#795548",
        "cat": "#000000", "djpeg1": "#616161", "djpegN": "#9e9e9e",
    }
    largest = max(j.count for j in jobs if j.scaling) if any(j.scaling for j in jobs) else 1
    script = [
        "set terminal pngcairo size 1400,1150 font 'DejaVu Sans,10'",
        f"set output '{chart_path}'",
        "set multiplot layout 2,2",
        "set grid",
        "set key outside below center horizontal font ',9' maxrows 4",
        "set logscale y",
        "set format y '%g'",
        "set xlabel 'files'",
        f"set xrange [0:{largest * 1.05:.0f}]",
        "set xtics (" + ", ".join(str(n) for n in sorted({j.count for j in jobs if j.scaling})) + ")",
    ]
    for index, tool in enumerate(tools, start=1):
        dash = 2 if tool.kind == "floor" else 1
        script.append(f"set linetype {index} lc rgb '{styles.get(tool.key, '#000000')}' lw 2 pt 7 ps 0.8 dt {dash}")
    for title, series in panels:
        for column, what in ((2, "wall time (s)"), (3, "peak memory (MiB)")):
            script.append(f"set title '{title}: {what}'")
            script.append(f"set ylabel '{what}'")
            if not series:
                script.append("plot 1/0 notitle")
                continue
            plots = [
                f"'{path}' using 1:{column} with linespoints lt {lt} title '{label}'" for path, label, lt in series
            ]
            script.append("plot " + ", ".join(plots))
    script.append("unset multiplot")
    script_path = os.path.join(data_dir, "chart.gp")
    with open(script_path, "w") as handle:
        handle.write("\n".join(script) + "\n")
    if subprocess.run(["gnuplot", script_path]).returncode != 0:
        print(f"NOTE: gnuplot failed on {script_path}: no chart", flush=True)
        return False
    return True


def WriteReport(args, jobs, tools, sets, inputs, results, facts, versions, described, elapsed, report_path, chart_path,
                charted):
    today = datetime.date.today().isoformat()
    command = "bench/compare/run.sh" + ("" if not args.argv else " " + " ".join(shlex.quote(a) for a in args.argv))
    lines = [
        "# Performance",
        "",
        f"duzere-cli beside other programs that put images into one PDF, measured on {today} with:",
        "",
        f"    {command}",
        "",
        f"Machine: {facts.get('machine_cores', facts['cores'])} cores, {facts['memory_gib']:.1f} GiB of memory, {facts.get('cpu', '?')}, "
        f"Linux {facts['kernel']}; {CoresUsed(facts)}; load average {facts['load'][0]:.1f} when the run began "
        "(the machine is shared). "
        f"Every figure is the median of {args.reps} run{'s' if args.reps != 1 else ''}; the whole run took "
        f"{elapsed / 60:.1f} minutes.",
        "",
        "Wall time is the elapsed time; CPU time is user + system time of the program and every process it "
        "waited for; peak memory is the largest resident set of any one of those processes (for the floor "
        "that runs a process per core, of one of them); output is the PDF's size, or the JPEGs' total for "
        "the djpeg floors. × is the figure divided by duzere-cli's (with its default settings plus the "
        "job's own) on the same job; above 1 means more time, memory or bytes than duzere-cli.",
        "",
        "## Wall time in seconds",
        "",
        SummaryTable(jobs, tools, results),
        "",
    ]
    lines += TargetSections(jobs, tools, results, inputs)
    if charted:
        lines += [
            "## Scaling with the number of files",
            "",
            f"![Wall time and peak memory against the number of files]({os.path.basename(chart_path)})",
            "",
            "The time and memory axes are logarithmic; the floors are dashed.",
            "",
        ]
    lines += ["## The jobs", ""]
    for job in jobs:
        placed = inputs[job.key][1]
        if "largest_page" in placed:
            where = f"; the largest, {placed['largest']} ({placed['largest_megapixels']:.1f} megapixels), is page {placed['largest_page']}"
        else:
            where = ""
        lines += [
            f"### {job.key}: {job.title}",
            "",
            f"Input: {DescribeSet(sets, job.source, job.count)}{where}. {job.remark}",
            "",
        ]
        lines += [JobTable(job, tools, results[job.key]), ""]
    lines += WINDOW_ADD_SECTION
    lines += TWO_CORES_SECTION
    lines += CorpusSection(sets, described) + [
        "## How each program is run",
        "",
        "| program | version | pass-through | quality 90 | lossless | searchable (OCR) |",
        "|---|---|---|---|---|---|",
    ]
    ProgramRows(lines, jobs, tools, results, versions, args)
    notes = Oddities(jobs, tools, results)
    if notes:
        lines += ["## Failures and remarks", ""] + [f"- {n}" for n in notes] + [""]
    os.makedirs(os.path.dirname(report_path), exist_ok=True)
    with open(report_path, "w") as handle:
        handle.write("\n".join(lines))
    return "\n".join(lines)


def CorpusSection(sets, described):
    lines = ["## The corpus", ""]
    if described is not None:
        lines += [
        "",
        "Made by `bench/compare/corpus.py` into `build/bench-corpus` (not in git) from the photos and artwork "
        "of Debian's wallpaper packages: "
        + ", ".join(f"{name} {version}" for name, version in described["packages"].items())
        + ". Symbolic links to the same picture and the packages' preview images are left out.",
        "",
        f"- `jpeg`: the real JPEG photos, {DescribeSet(sets, 'jpeg', None)}. Left out: "
        + (", ".join(f"`{n}`" for n in described["left_out"]) or "none")
        + " (not 3-component colour; duzere-cli skips such JPEGs when it passes JPEG data through).",
        f"- `png`: every real PNG, {DescribeSet(sets, 'png', None)}, alpha and grey-with-alpha ones included.",
        f"- `png-opaque`: the PNGs with 8-bit grey, RGB or palette pixels, no alpha, no transparency chunk "
        f"and no interlacing (read from the PNG header), {DescribeSet(sets, 'png-opaque', None)}.",
        f"- `derived`: {DescribeSet(sets, 'derived', None)}, cut and scaled by `convert-im6.q16` from "
        f"{described['derived_sources']} sources (the colour JPEGs, the PNGs on white and the "
        f"{described['webp_sources']} WebP wallpapers of gnome-backgrounds): a random crop of 45-100 % in one of "
        "seven shapes, scaled to 1-4 megapixels, written at JPEG quality 82-95 (seeded, so every machine gets "
        "the same files). The 50 and 150 file jobs take the first files of the 300.",
        ]
    if "documents" in sets:
        lines.append(
            f"- `documents`: {DescribeSet(sets, 'documents', None)}, pages of text made by `convert-im6.q16` "
            f"(DejaVu Sans at 10 pt, {DOCUMENT_SIZE[0]} x {DOCUMENT_SIZE[1]} at 200 dpi, turned by up to 0.8° "
            "and with a little noise, JPEG quality 85; seeded) into `build/bench-corpus/documents`."
        )
    return lines + [""]


def ProgramRows(lines, jobs, tools, results, versions, args):
    version_of = {
        "duzere": "duzere-cli",
        "img2pdf": "img2pdf",
        "mutool": "mutool",
        "pillow": "Pillow",
        "imagemagick": "ImageMagick",
        "graphicsmagick": "GraphicsMagick",
        "djpeg1": "cjpeg",
        "djpegN": "cjpeg",
        "tesseractN": "tesseract",
        "ocrmypdf": "ocrmypdf",
    }
    for tool in tools:
        cells = []
        for mode in ("pass", "q90", "lossless", "ocr"):
            text = ""
            for job in jobs:
                entry = results[job.key].get(tool.key, {})
                if job.mode == mode and entry.get("command"):
                    text = f"`{Escape(entry['command'])}`"
                    break
            if not text:
                for job in jobs:
                    entry = results[job.key].get(tool.key, {})
                    if job.tools is not None and tool.key not in job.tools:
                        continue  # left out of this job only; says nothing of the program
                    if job.mode == mode and entry.get("status") in ("n/a", "missing"):
                        text = Escape(entry["note"])
                        break
            cells.append(text)
        version = Escape(versions.get(version_of.get(tool.key, ""), ""))
        lines.append(f"| {tool.label} | {version} | " + " | ".join(cells) + " |")
    lines += [
        "",
        "`INPUTS...` stands for the job's files, `OUT` for a fresh output folder. duzere-cli reads a private, "
        "empty settings file, so its defaults apply (one page per image at the image's size, `JpgQuality=8` "
        "meaning quality 90) and the user's settings are not touched. ImageMagick reads a private policy "
        "(PDF allowed, memory 4 GiB, map 8 GiB, area 2 GP) through `MAGICK_CONFIGURE_PATH` and "
        "`XDG_CONFIG_HOME`; GraphicsMagick gets the same memory and map limits through `MAGICK_LIMIT_MEMORY` "
        "and `MAGICK_LIMIT_MAP`. Both use their usual threads. The inputs are read once before the first run, "
        f"so every program reads them from the page cache. Each run is stopped after {args.timeout:.0f} s.",
        "",
    ]


def Oddities(jobs, tools, results):
    notes = []
    for job in jobs:
        for tool in tools:
            entry = results[job.key].get(tool.key)
            if entry and entry["status"] in ("failed", "timed out"):
                notes.append(f"{tool.label} on {job.key}: {entry['status']}: {Escape(entry['note'])}")
    return notes


def WriteMagickPolicy(work):
    folder = os.path.join(work, "magick")
    os.makedirs(os.path.join(folder, "ImageMagick"), exist_ok=True)
    with open(os.path.join(folder, "ImageMagick", "policy.xml"), "w") as handle:
        handle.write(MAGICK_POLICY)
    temporary = os.path.join(work, "magick-tmp")
    os.makedirs(temporary, exist_ok=True)
    # The policy is read first from MAGICK_CONFIGURE_PATH (limits: the first value wins) and last
    # from XDG_CONFIG_HOME (rights: the last matching rule wins), so both name the private folder.
    return {
        "MAGICK_CONFIGURE_PATH": os.path.join(folder, "ImageMagick"),
        "XDG_CONFIG_HOME": folder,
        "MAGICK_TMPDIR": temporary,
        "MAGICK_TEMPORARY_PATH": temporary,
        "MAGICK_LIMIT_MEMORY": "4GiB",
        "MAGICK_LIMIT_MAP": "8GiB",
    }


def PrintHeicRatio(results):
    """duzere-cli on the HEIC photos beside its floor, as one line."""
    ours = Figure(results, "heic-q90", "duzere")
    floor = Figure(results, "heic-q90", "heifN")
    if ours is not None and floor is not None:
        print(f"heic-q90: duzere-cli {Seconds(ours)} s, floor {Seconds(floor)} s, "
              f"duzere-cli ÷ floor = {Times(Divided(ours, floor))}", flush=True)


def main():
    global CORES
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True, help="the duzere-cli to measure")
    parser.add_argument("--corpus", required=True, help="the corpus cache folder")
    parser.add_argument("--work", required=True, help="a scratch folder for outputs and logs")
    parser.add_argument("--quick", action="store_true", help="10/25/50 files, at most 10 real ones, one run")
    parser.add_argument("--reps", type=int, help="runs per tool and job (default 3, 1 with --quick)")
    parser.add_argument("--timeout", type=float, default=600, help="seconds before a run is stopped (600)")
    parser.add_argument("--only", help="comma-separated job names to run (default all)")
    parser.add_argument("--cores", help="run every program under taskset -c LIST, such as 0,1 (default: all cores)")
    parser.add_argument("--docs", help="folder for performance.md and the chart "
                        "(default docs/ for a full run, the scratch folder for a partial one)")
    parser.add_argument("--report-only", action="store_true",
                        help="write the report and chart again from the last run's results.json")
    parser.add_argument("--started", type=float, help="when run.sh began, seconds since the epoch")
    parser.add_argument("--argv", nargs=argparse.REMAINDER, default=[], help=argparse.SUPPRESS)
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    results_path = os.path.join(work, "results.json")
    stored = None
    if args.report_only:
        with open(results_path) as handle:
            stored = json.load(handle)
        for key in ("quick", "only", "reps", "timeout", "argv"):
            setattr(args, key, stored[key])
        args.cores = stored.get("facts", {}).get("pinned")
    if args.reps is None:
        args.reps = 1 if args.quick else 3
    pinned = []
    if args.cores:
        CORES = len(ParseCoreList(args.cores))
        if shutil.which("taskset") is None:
            sys.exit("taskset is missing: install Debian's util-linux package")
        pinned = ["taskset", "-c", args.cores]
    started = args.started or time.time()

    if not os.access(GNU_TIME, os.X_OK):
        sys.exit(f"{GNU_TIME} is missing: install Debian's time package")
    os.makedirs(os.path.join(work, "logs"), exist_ok=True)
    magick_env = WriteMagickPolicy(work)
    env = dict(os.environ)
    env.update(magick_env)

    jobs = MakeJobs(args.quick)
    if args.only:
        wanted = set(args.only.split(","))
        unknown = wanted - {j.key for j in jobs}
        if unknown:
            sys.exit(f"unknown jobs: {', '.join(sorted(unknown))}; known: {', '.join(j.key for j in jobs)}")
        jobs = [j for j in jobs if j.key in wanted]
    partial = args.quick or args.only or args.reps < 3 or args.cores
    docs = os.path.abspath(args.docs or (work if partial else os.path.join(ROOT, "docs")))

    derived_count = max([j.count for j in MakeJobs(args.quick) if j.source == "derived"])
    # The wallpapers are made into sets only for the jobs that take them.
    sets, described = {}, None
    if any(job.source != "documents" for job in jobs):
        heic_count = max([j.count for j in MakeJobs(args.quick) if j.source == "heic"])
        sets, described = corpus.Assemble(os.path.abspath(args.corpus), derived_count, min(6, CORES), magick_env,
                                          heic_count)
    if any(job.source == "documents" for job in jobs):
        sets["documents"] = MakeDocuments(os.path.join(os.path.abspath(args.corpus), "documents"), DOCUMENT_COUNT,
                                          env)
    for key in sets:
        print(f"[corpus] {key}: {DescribeSet(sets, key, None)}", flush=True)
    inputs = {job.key: JobInput(job, sets) for job in jobs}
    if not args.report_only:
        for files in sets.values():  # into the page cache, so no program pays for the first read
            subprocess.run(["cat", *files], stdout=subprocess.DEVNULL, check=True)

    settings_file = os.path.join(work, "duzere.ini")
    with open(settings_file, "w"):
        pass
    cli = os.path.abspath(args.cli)
    if stored is not None:
        facts, versions, results, elapsed = stored["facts"], stored["versions"], stored["results"], stored["elapsed"]
        tools = MakeTools(cli, settings_file, stored["cli_has_jobs"])
    else:
        has_jobs = CliAcceptsJobs(cli)
        if not has_jobs:
            print("NOTE: duzere-cli takes no -j option yet: no one-process run of it", flush=True)
        tools = MakeTools(cli, settings_file, has_jobs)
        facts = MachineFacts(args.cores)
        versions = Versions(cli)
        results = RunAll(jobs, tools, inputs, work, args.reps, args.timeout, env, pinned)
        elapsed = time.time() - started
        PrintHeicRatio(results)
        with open(results_path, "w") as handle:
            json.dump(
                {
                    "facts": facts,
                    "versions": versions,
                    "results": results,
                    "elapsed": elapsed,
                    "quick": args.quick,
                    "only": args.only,
                    "reps": args.reps,
                    "timeout": args.timeout,
                    "argv": args.argv,
                    "cli_has_jobs": has_jobs,
                },
                handle,
                indent=1,
            )

    os.makedirs(docs, exist_ok=True)
    chart_path = os.path.join(docs, "performance-scaling.png")
    charted = WriteChart(jobs, tools, results, chart_path, work)
    report_path = os.path.join(docs, "performance.md")
    text = WriteReport(
        args, jobs, tools, sets, inputs, results, facts, versions, described, elapsed, report_path, chart_path, charted
    )
    print()
    print(text)
    print()
    print(f"Report: {report_path}" + (f"; chart: {chart_path}" if charted else ""))
    print(f"The run took {elapsed / 60:.1f} minutes.")


if __name__ == "__main__":
    main()
