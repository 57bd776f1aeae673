// Writes a PNG of one colour and of any size without holding its pixels, so
// that tests can make images of hundreds of megapixels in a second or two;
// with --claim, a PNG of a few bytes whose header claims that size and whose
// data ends after one row.
//
//   make_large_png [--claim] WIDTH HEIGHT OUT.png [RRGGBB]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

void Put32(std::vector<unsigned char>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<unsigned char>(value >> shift));
    }
}

bool WriteChunk(std::FILE* file, const char* type, const std::vector<unsigned char>& data) {
    std::vector<unsigned char> chunk;
    Put32(chunk, static_cast<uint32_t>(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    Put32(chunk, static_cast<uint32_t>(crc32(0, chunk.data() + 4, uInt(chunk.size() - 4))));
    return std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
}

} // namespace

int main(int argc, char* argv[]) {
    const bool claim = argc > 1 && std::string(argv[1]) == "--claim";
    if (claim) {
        --argc;
        ++argv;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_large_png [--claim] WIDTH HEIGHT OUT.png [RRGGBB]\n");
        return 2;
    }
    const uint32_t width = uint32_t(std::strtoul(argv[1], nullptr, 10));
    const uint32_t height = uint32_t(std::strtoul(argv[2], nullptr, 10));
    const unsigned long colour = argc > 4 ? std::strtoul(argv[4], nullptr, 16) : 0xC81E3C;
    if (width == 0 || height == 0) {
        return 2;
    }
    std::FILE* file = std::fopen(argv[3], "wb");
    if (!file) {
        std::perror(argv[3]);
        return 1;
    }
    std::fwrite("\x89PNG\r\n\x1a\n", 1, 8, file);
    std::vector<unsigned char> header;
    Put32(header, width);
    Put32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, not interlaced
    bool ok = WriteChunk(file, "IHDR", header);

    // Each row: filter type 0, then the colour. The compressed rows go out
    // as IDAT chunks of at most 1 MiB.
    std::vector<unsigned char> row(1 + size_t(claim ? 1 : width) * 3);
    for (uint32_t x = 0; x < (row.size() - 1) / 3; ++x) {
        row[1 + x * 3] = static_cast<unsigned char>(colour >> 16);
        row[2 + x * 3] = static_cast<unsigned char>(colour >> 8);
        row[3 + x * 3] = static_cast<unsigned char>(colour);
    }
    z_stream z{};
    deflateInit(&z, 1);
    std::vector<unsigned char> out(1 << 20);
    const uint32_t rows = claim ? 1 : height;
    for (uint32_t y = 0; y <= rows && ok; ++y) {
        const bool last = y == rows;
        z.next_in = last ? nullptr : row.data();
        z.avail_in = last ? 0 : uInt(row.size());
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            const size_t produced = out.size() - z.avail_out;
            if (produced > 0) {
                ok = WriteChunk(file, "IDAT", {out.begin(), out.begin() + long(produced)});
            }
        } while (ok && z.avail_out == 0);
    }
    deflateEnd(&z);
    ok = ok && WriteChunk(file, "IEND", {});
    ok = std::fclose(file) == 0 && ok;
    return ok ? 0 : 1;
}
