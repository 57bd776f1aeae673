/*
 * Gives writer tests a known starting state, makes PNG and JPEG fixtures in memory and reads back
 * what the writer produced. SetUp and TearDown wrap each test: reset, fixed clock, fresh folder,
 * then every testing switch put back. The fixture makers drive libpng and libjpeg into byte
 * vectors, which the chunk helpers can splice. The checks run qpdf and pdftoppm as child processes
 * through one shell helper, and rendered pages are read from files placed beside the PDF.
 */
#include "PdfTestSupport.h"

#include "pdfwriter/PdfDocument.h"
#include "pdfwriter/PdfWriter.h"

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace fs = std::filesystem;

PdfClockReading fixedClockReading() {
    PdfClockReading reading;
    reading.year = 2024;
    reading.month = 3;
    reading.day = 5;
    reading.hour = 14;
    reading.minute = 7;
    reading.second = 9;
    reading.hasTimeZone = true;
    reading.offsetMinutesEastOfUtc = 60;
    return reading;
}

void PdfWriterTest::SetUp() {
    pdf_Reset();
    pdf_SetClockForTesting(fixedClockReading);
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised tests have slashes in their names, which would turn into nested folders:
    // "Sizes/Suite.Fits/0" becomes "Sizes_Suite.Fits_0".
    std::replace(name.begin(), name.end(), '/', '_');
    folder = fs::temp_directory_path() / ("duzere-pdfwriter-" + std::to_string(::getpid())) / name;
    // Files left by an earlier failed run under the same process id would otherwise show up in
    // this test's folder listings.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Must follow the creation of the folder, since that is where the writer is told to spool.
    spoolForTheSuite();
}

void PdfWriterTest::spoolForTheSuite() {
    const std::string mode = suiteSpoolMode();
    if (mode.empty()) {
        return;
    }
    // Only "named" turns unnamed files off; any other non-empty mode leaves them on.
    pdf_DisableUnnamedFilesForTesting(mode == "named");
    pdf_SetSpoolFolder(folder.string());
}

std::string suiteSpoolMode() {
    const char* mode = std::getenv("DUZERE_PDF_TEST_SPOOL");
    return mode == nullptr ? std::string() : std::string(mode);
}

// The switches outlive a single test, so one left set would leak into the next test of the
// process. They are put back whether or not the test touched them.
void PdfWriterTest::TearDown() {
    pdf_SetClockForTesting({});
    pdf_FailAllocationForTesting(0);
    pdf_SetFileSizeLimitForTesting(0);
    pdf_DisableUnnamedFilesForTesting(false);
    pdf_DisableCopyOffloadForTesting(false);
    pdf_SetSaveHookForTesting({});
    pdf_Reset();
    if (!HasFailure()) {
        fs::remove_all(folder);
    }
}

std::string PdfWriterTest::pathFor(const std::string& name) const {
    return (folder / name).string();
}

std::string readFile(const fs::path& path) {
    // A file that cannot be opened reads as an empty string, so the caller cannot tell it from an
    // empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::vector<std::string> folderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

Bytes blockBytes(const PdfDataBlock& block) {
    if (block.bytes) {
        return Bytes(block.bytes.get(), block.bytes.get() + block.size);
    }
    // A negative size counts as 0, because casting it to size_t would ask for a huge buffer.
    Bytes bytes(static_cast<size_t>(std::max<int64_t>(block.size, 0)));
    const PdfSpool* spool = ipf_Document().spool.get();
    // pread takes its own offset and leaves the descriptor's position alone, so looking at a block
    // does not move the writer's place in the spool. A missing spool, a negative offset or a short
    // read gives an empty result.
    if (block.spoolOffset < 0 || spool == nullptr ||
        ::pread(spool->descriptor(), bytes.data(), bytes.size(), block.spoolOffset) !=
            static_cast<ssize_t>(bytes.size())) {
        return {};
    }
    return bytes;
}

namespace {

// libpng calls this repeatedly with pieces of the stream, so it must append. The io pointer is the
// vector makePng passed to png_set_write_fn.
void appendToBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Needed although it does nothing: with a null flush function libpng falls back on its own, which
// expects a FILE.
void noFlush(png_structp) {}

// Each byte is widened to unsigned before the shift, as a promoted signed int could overflow when
// moved up by 24. The bytes 0, 0, 1, 2 give 258.
uint32_t readBigEndian32(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           uint32_t{bytes[3]};
}

void appendBigEndian32(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// Standard error is joined to standard output, so messages from either reach the caller. The
// status is the raw one from pclose, not the plain exit code: compare it only with 0, which means
// a normal exit with code 0. It is -1 when the pipe cannot be opened.
std::string runCommand(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return output;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    status = ::pclose(pipe);
    return output;
}

// Keeps spaces and shell characters in a path literal; the path itself must hold no single quote,
// which would end the quoting.
std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// A binary PPM (P6) with maximum value 255.
Pixels parsePpm(const std::string& bytes) {
    Pixels pixels;
    std::istringstream in(bytes);
    std::string magic;
    int maximum = 0;
    in >> magic >> pixels.width >> pixels.height >> maximum;
    // Exactly one whitespace byte separates the header from the samples. Skipping more would eat
    // samples whose values happen to be 10 or 32.
    in.get();
    if (magic != "P6" || maximum != 255 || pixels.width <= 0 || pixels.height <= 0) {
        return {};
    }
    pixels.channels = 3;
    pixels.samples.resize(static_cast<size_t>(pixels.width) * pixels.height * 3);
    in.read(reinterpret_cast<char*>(pixels.samples.data()),
            static_cast<std::streamsize>(pixels.samples.size()));
    // Fewer samples than width x height x 3 set the fail bit, so a truncated image comes back
    // empty rather than partly filled.
    if (!in) {
        return {};
    }
    return pixels;
}

} // namespace

// The samples must hold height rows of width x channels bytes without padding, and channels must
// agree with the colour type, as libpng reads each row by the type alone.
Bytes makePng(const Pixels& pixels, const PngOptions& options) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendToBytes, noFlush);
    png_set_compression_buffer_size(png, options.compressionBufferSize);
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width),
                 static_cast<png_uint_32>(pixels.height), 8, options.colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Takes whole triples only: 7 palette bytes give two colours and the last byte is ignored.
    for (size_t i = 0; i + 2 < options.palette.size(); i += 3) {
        palette.push_back({options.palette[i], options.palette[i + 1], options.palette[i + 2]});
    }
    if (options.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    char key[] = "Comment";
    char text[] = "made by the writer's tests";
    png_text comment{};
    comment.compression = PNG_TEXT_COMPRESSION_NONE;
    comment.key = key;
    comment.text = text;
    // png_write_info writes the text chunk, so it has to be set before that call to land ahead of
    // the first IDAT.
    if (options.textChunkBeforeData) {
        png_set_text(png, info, &comment, 1);
    }
    png_write_info(png, info);
    const size_t rowBytes = static_cast<size_t>(pixels.width) * pixels.channels;
    for (int row = 0; row < pixels.height; ++row) {
        png_write_row(png, pixels.samples.data() + row * rowBytes);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The samples must be RGB, three bytes a pixel, whatever the channels field says. The standard
// error handler ends the process on a fatal libjpeg error, so no error result comes back.
Bytes makeJpeg(const Pixels& pixels, int quality) {
    jpeg_compress_struct compressor{};
    jpeg_error_mgr errors{};
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compressor, &buffer, &size);
    compressor.image_width = static_cast<JDIMENSION>(pixels.width);
    compressor.image_height = static_cast<JDIMENSION>(pixels.height);
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space set above, and they reset the quantisation
    // tables, so the quality has to be set afterwards.
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, quality, TRUE);
    jpeg_start_compress(&compressor, TRUE);
    const size_t rowBytes = static_cast<size_t>(pixels.width) * 3;
    while (compressor.next_scanline < compressor.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(pixels.samples.data() + compressor.next_scanline * rowBytes);
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    // The buffer and its size are final only once compression has finished. libjpeg allocated the
    // memory, but the caller owns it, hence the copy and the free.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

Pixels decodeJpeg(const Bytes& data) {
    jpeg_decompress_struct decompressor{};
    jpeg_error_mgr errors{};
    decompressor.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decompressor);
    jpeg_mem_src(&decompressor, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&decompressor, TRUE);
    // Reading the header picks a default output colour space, so the choice of RGB must come after
    // it and before decompression starts.
    decompressor.out_color_space = JCS_RGB;
    jpeg_start_decompress(&decompressor);
    Pixels pixels{static_cast<int>(decompressor.output_width),
                  static_cast<int>(decompressor.output_height),
                  3,
                  {}};
    pixels.samples.resize(static_cast<size_t>(pixels.width) * pixels.height * 3);
    while (decompressor.output_scanline < decompressor.output_height) {
        JSAMPROW row = pixels.samples.data() +
                       static_cast<size_t>(decompressor.output_scanline) * pixels.width * 3;
        jpeg_read_scanlines(&decompressor, &row, 1);
    }
    jpeg_finish_decompress(&decompressor);
    jpeg_destroy_decompress(&decompressor);
    return pixels;
}

// The type must be exactly four characters: the whole string is inserted, but four bytes enter the
// CRC. The length field counts the data alone, so 3 data bytes make a chunk of 4 + 4 + 3 + 4 = 15
// bytes.
Bytes pngChunk(const std::string& type, const Bytes& data) {
    Bytes chunk;
    appendBigEndian32(chunk, static_cast<uint32_t>(data.size()));
    chunk.insert(chunk.end(), type.begin(), type.end());
    chunk.insert(chunk.end(), data.begin(), data.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
    crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    appendBigEndian32(chunk, static_cast<uint32_t>(crc));
    return chunk;
}

// Walks from chunk to chunk, starting after the 8-byte signature; the 12 added to each length
// covers the length, type and CRC fields. An IHDR of 13 data bytes at offset 8 thus leads to
// offset 33. Expects complete chunks, and returns the data unchanged when there is no IDAT.
Bytes insertAfterFirstIdat(const Bytes& png, const Bytes& chunk) {
    size_t offset = 8;
    while (offset + 8 <= png.size()) {
        const uint32_t length = readBigEndian32(png.data() + offset);
        const bool idat = std::memcmp(png.data() + offset + 4, "IDAT", 4) == 0;
        offset += length + 12;
        if (idat) {
            Bytes out(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(offset));
            out.insert(out.end(), chunk.begin(), chunk.end());
            out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(offset), png.end());
            return out;
        }
    }
    return png;
}

std::string qpdfCheckFailure(const std::string& path) {
    int status = 0;
    const std::string output =
        runCommand(std::string(QPDF_EXECUTABLE) + " --check " + quoted(path), status);
    // qpdf exits 0 for a clean file and 3 for warnings; both count as faults
    // only when the output names one.
    if (status == 0 && output.find("WARNING") == std::string::npos) {
        return "";
    }
    // An empty string means the file passed, so a silent failure needs a text of its own.
    return output.empty() ? "qpdf failed" : output;
}

std::vector<Pixels> renderPages(const std::string& path) {
    const fs::path prefix = fs::path(path).replace_extension("");
    int status = 0;
    runCommand(std::string(PDFTOPPM_EXECUTABLE) + " -r " + std::to_string(72 * renderFactor) + " " +
                   quoted(path) + " " + quoted(prefix.string()),
               status);
    std::vector<Pixels> pages;
    if (status != 0) {
        return pages;
    }
    std::vector<fs::path> files;
    // The hyphen keeps other names out: for "out.pdf" the stem "out-" matches "out-1.ppm" but not
    // "output-1.ppm". Matching files from an earlier rendering would be picked up too, so use a
    // fresh name.
    const std::string stem = prefix.filename().string() + "-";
    for (const fs::directory_entry& entry : fs::directory_iterator(prefix.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(stem, 0) == 0 && entry.path().extension() == ".ppm") {
            files.push_back(entry.path());
        }
    }
    // pdftoppm pads page numbers to equal width, so sorting by name gives page order.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        // A page that cannot be parsed stays in the list as empty Pixels, which keeps the later
        // pages at their indices.
        pages.push_back(parsePpm(readFile(file)));
    }
    return pages;
}

Pixels renderFirstPage(const std::string& path) {
    std::vector<Pixels> pages = renderPages(path);
    return pages.empty() ? Pixels{} : pages.front();
}
