#include "imaging/PngEncoder.h"

#include "concurrency/Parts.h"
#include "imaging/ImagingStatus.h"
#include "pdfwriter/ImageFileStructure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <zlib.h>

namespace imaging {

namespace {

using imagefile::kPngChunkFrame;
using imagefile::kPngSignature;
// What deflate can refer back to: the end of the strip before goes into the
// next one's compression as its dictionary.
constexpr size_t kWindowBytes = 32768;
// Filtered rows handed to deflate at a time.
constexpr size_t kBatchBytes = 256 * 1024;
// An IDAT chunk holds at most this much; readers take up to 2^31 - 1 bytes.
constexpr size_t kLargestChunk = size_t(1) << 30;

enum Filter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

void PutBigEndian32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

inline uint8_t PaethPredictor(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    return static_cast<uint8_t>((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c));
}

// What RowFilter::choice counts at a time: the four filtered copies of a
// piece stay in the nearest cache.
constexpr size_t kChoicePiece = 4096;
constexpr size_t kCountCopies = 4;

// count log2 count, one term of a row's entropy.
double EntropyTerm(uint32_t count) {
    return count * std::log2(double(count));
}

// The terms of the counts of most rows, worked out once: the same values,
// summed in the same order, as when each is worked out anew.
using EntropyTerms = std::array<double, 4096>;
const EntropyTerms& Terms() {
    static const EntropyTerms terms = [] {
        EntropyTerms t{};
        for (uint32_t count = 2; count < t.size(); ++count) {
            t[count] = EntropyTerm(count);
        }
        return t;
    }();
    return terms;
}

// Counts the bytes into kCountCopies tables, byte i into copy i % 4.
void CountBytes(const uint8_t* bytes, size_t length, std::array<uint32_t, 256>* copies) {
    static_assert(kCountCopies == 4);
    uint32_t* c0 = copies[0].data();
    uint32_t* c1 = copies[1].data();
    uint32_t* c2 = copies[2].data();
    uint32_t* c3 = copies[3].data();
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        ++c0[bytes[i]];
        ++c1[bytes[i + 1]];
        ++c2[bytes[i + 2]];
        ++c3[bytes[i + 3]];
    }
    for (; i < length; ++i) {
        ++c0[bytes[i]];
    }
}

// The rows of an 8-bit image as the PNG filters make them. prior is the row
// above, all zero for the first row; bpp the bytes of one pixel.
struct RowFilter {
    size_t rowBytes = 0;
    size_t bpp = 1;

    // The filter whose bytes have the least entropy, the first of equal ones:
    // of the usual measures the one that left deflate the fewest bytes on
    // photos and artwork.
    uint8_t choice(const uint8_t* row, const uint8_t* prior) const {
        // Four counts a filter, each taking every fourth byte: in smooth
        // rows most filtered bytes are alike, and a count then waits on its
        // own last increment less often. A row holds at most
        // IMAGING_MAX_PIXELS pixels: a 32-bit count holds its bytes.
        std::array<std::array<uint32_t, 256>, 5 * kCountCopies> counts{};
        std::array<std::array<uint8_t, kChoicePiece>, 4> filtered;
        for (size_t from = 0; from < rowBytes; from += kChoicePiece) {
            const size_t length = std::min(kChoicePiece, rowBytes - from);
            filterPiece(row, prior, from, length, filtered);
            const std::array<const uint8_t*, 5> bytes = {row + from, filtered[0].data(),
                                                         filtered[1].data(), filtered[2].data(),
                                                         filtered[3].data()};
            for (size_t f = 0; f < bytes.size(); ++f) {
                CountBytes(bytes[f], length, &counts[f * kCountCopies]);
            }
        }
        // The entropy of n bytes is n log n less the sum of count log count:
        // with n the same for every filter, the larger sum is the smaller one.
        const EntropyTerms& terms = Terms();
        std::array<double, 5> order{};
        for (size_t f = 0; f < order.size(); ++f) {
            const auto* copies = &counts[f * kCountCopies];
            for (size_t value = 0; value < 256; ++value) {
                uint32_t count = 0;
                for (size_t copy = 0; copy < kCountCopies; ++copy) {
                    count += copies[copy][value];
                }
                if (count > 1) {
                    order[f] += count < terms.size() ? terms[count] : EntropyTerm(count);
                }
            }
        }
        return static_cast<uint8_t>(std::max_element(order.begin(), order.end()) - order.begin());
    }

    // Bytes from to from + length of the row as Sub, Up, Average and Paeth
    // make them. The first pixel's left and upper-left neighbours are zero:
    // the filters' own rule for the first pixel.
    void filterPiece(const uint8_t* row, const uint8_t* prior, size_t from, size_t length,
                     std::array<std::array<uint8_t, kChoicePiece>, 4>& out) const {
        uint8_t* sub = out[0].data();
        uint8_t* up = out[1].data();
        uint8_t* average = out[2].data();
        uint8_t* paeth = out[3].data();
        const size_t end = from + length;
        size_t i = from;
        for (; i < end && i < bpp; ++i) {
            const int x = row[i];
            const int b = prior[i];
            sub[i - from] = static_cast<uint8_t>(x);
            up[i - from] = static_cast<uint8_t>(x - b);
            average[i - from] = static_cast<uint8_t>(x - (b >> 1));
            paeth[i - from] = static_cast<uint8_t>(x - b);
        }
        // One loop without branches, which the compiler turns into vector
        // code.
        for (; i < end; ++i) {
            const int x = row[i];
            const int a = row[i - bpp];
            const int b = prior[i];
            const int c = prior[i - bpp];
            sub[i - from] = static_cast<uint8_t>(x - a);
            up[i - from] = static_cast<uint8_t>(x - b);
            average[i - from] = static_cast<uint8_t>(x - ((a + b) >> 1));
            paeth[i - from] = static_cast<uint8_t>(x - PaethPredictor(a, b, c));
        }
    }

    // Writes the filter type and the filtered row (rowBytes + 1 bytes) to out.
    void apply(uint8_t filter, const uint8_t* row, const uint8_t* prior, uint8_t* out) const {
        *out++ = filter;
        const size_t head = std::min(bpp, rowBytes);
        switch (filter) {
        case kNone:
            std::memcpy(out, row, rowBytes);
            return;
        case kSub:
            std::memcpy(out, row, head);
            for (size_t i = head; i < rowBytes; ++i) {
                out[i] = static_cast<uint8_t>(row[i] - row[i - bpp]);
            }
            return;
        case kUp:
            for (size_t i = 0; i < rowBytes; ++i) {
                out[i] = static_cast<uint8_t>(row[i] - prior[i]);
            }
            return;
        case kAverage:
            for (size_t i = 0; i < head; ++i) {
                out[i] = static_cast<uint8_t>(row[i] - (prior[i] >> 1));
            }
            for (size_t i = head; i < rowBytes; ++i) {
                out[i] = static_cast<uint8_t>(row[i] - ((row[i - bpp] + prior[i]) >> 1));
            }
            return;
        default:
            for (size_t i = 0; i < head; ++i) {
                out[i] = static_cast<uint8_t>(row[i] - prior[i]);
            }
            for (size_t i = head; i < rowBytes; ++i) {
                out[i] = static_cast<uint8_t>(
                    row[i] - PaethPredictor(row[i - bpp], prior[i], prior[i - bpp]));
            }
            return;
        }
    }
};

// One strip of rows filtered and deflated on its own: raw deflate data that
// continues the strips before it (their last bytes are its dictionary) and
// ends on a byte boundary, the last strip with the end of the stream.
struct Strip {
    std::vector<uint8_t> data;
    uLong adler = 1;
    size_t filteredBytes = 0;
    int status = IMAGING_OK;
};

class StripEncoder {
  public:
    StripEncoder(const QImage& image, const PngSettings& settings, size_t bpp)
        : m_image(image), m_settings(settings) {
        m_filter.bpp = bpp;
        m_filter.rowBytes = size_t(image.width()) * bpp;
        m_rowsPerStrip = RowsPerStrip(m_filter.rowBytes, m_settings.stripBytes);
        const size_t height = size_t(image.height());
        m_stripCount = (height + m_rowsPerStrip - 1) / m_rowsPerStrip;
    }

    static size_t RowsPerStrip(size_t rowBytes, size_t stripBytes) {
        return std::max<size_t>(1, stripBytes / (rowBytes + 1));
    }

    size_t stripCount() const { return m_stripCount; }

    // Makes room for the rows and their filters; false when memory fails.
    bool prepare() {
        try {
            m_zeroRow.assign(m_filter.rowBytes, 0);
            if (choosesFilters()) {
                m_filters.assign(size_t(m_image.height()), 0);
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // Whether each row's filter is chosen by the row, by chooseFilters.
    bool choosesFilters() const { return m_settings.filter < 0; }

    // Chooses the filters of the strip's rows. Done for every strip before
    // any is compressed, so that the rows the next strip takes for its
    // dictionary are not measured again.
    void chooseFilters(size_t index) {
        const size_t first = index * m_rowsPerStrip;
        const size_t end = std::min(size_t(m_image.height()), first + m_rowsPerStrip);
        for (size_t y = first; y < end; ++y) {
            m_filters[y] = m_filter.choice(row(y), prior(y));
        }
    }

    void encode(size_t index, Strip& strip) const {
        // Nothing may leave a part (concurrency/Parts.h): what fails is told by
        // the strip's status.
        try {
            strip.status = deflateStrip(index, strip);
        } catch (const std::exception&) {
            strip.status = IMAGING_OUT_OF_MEMORY;
        }
        if (strip.status != IMAGING_OK) {
            strip.data = {};
        }
    }

  private:
    const uint8_t* row(size_t y) const { return m_image.constScanLine(static_cast<int>(y)); }
    const uint8_t* prior(size_t y) const { return y == 0 ? m_zeroRow.data() : row(y - 1); }

    void filterRow(size_t y, uint8_t* out) const {
        const uint8_t* line = row(y);
        const uint8_t* above = prior(y);
        const uint8_t filter =
            choosesFilters() ? m_filters[y] : static_cast<uint8_t>(m_settings.filter);
        m_filter.apply(filter, line, above, out);
    }

    // The last filtered bytes before row y, up to a window's worth.
    std::vector<uint8_t> dictionaryBefore(size_t y) const {
        const size_t stride = m_filter.rowBytes + 1;
        const size_t rows = std::min(y, (kWindowBytes + stride - 1) / stride);
        std::vector<uint8_t> filtered(rows * stride);
        for (size_t i = 0; i < rows; ++i) {
            filterRow(y - rows + i, filtered.data() + i * stride);
        }
        if (filtered.size() > kWindowBytes) {
            filtered.erase(filtered.begin(), filtered.end() - kWindowBytes);
        }
        return filtered;
    }

    int deflateStrip(size_t index, Strip& strip) const {
        const size_t stride = m_filter.rowBytes + 1;
        const size_t first = index * m_rowsPerStrip;
        const size_t end = std::min(size_t(m_image.height()), first + m_rowsPerStrip);
        const bool last = index + 1 == m_stripCount;

        z_stream stream{};
        if (deflateInit2(&stream, m_settings.zlibLevel, Z_DEFLATED, -15, m_settings.memLevel,
                         m_settings.strategy) != Z_OK) {
            return IMAGING_OUT_OF_MEMORY;
        }
        struct End {
            z_stream* s;
            ~End() { deflateEnd(s); }
        } end_{&stream};
        const DeflateSearch& search = m_settings.search;
        if (search.maxChain > 0 && deflateTune(&stream, search.goodLength, search.lazyMatch,
                                               search.niceLength, search.maxChain) != Z_OK) {
            return IMAGING_OUT_OF_MEMORY;
        }
        if (first > 0) {
            const std::vector<uint8_t> dictionary = dictionaryBefore(first);
            if (deflateSetDictionary(&stream, dictionary.data(),
                                     static_cast<uInt>(dictionary.size())) != Z_OK) {
                return IMAGING_OUT_OF_MEMORY;
            }
        }
        const size_t batchRows = std::max<size_t>(1, kBatchBytes / stride);
        std::vector<uint8_t> batch(std::min(batchRows, end - first) * stride);
        std::vector<uint8_t>& out = strip.data;
        out.resize(std::max<size_t>(4096, (end - first) * stride / 8));
        size_t produced = 0;
        for (size_t y = first; y < end;) {
            const size_t rows = std::min(batchRows, end - y);
            for (size_t i = 0; i < rows; ++i) {
                filterRow(y + i, batch.data() + i * stride);
            }
            y += rows;
            const size_t length = rows * stride;
            strip.adler = adler32_z(strip.adler, batch.data(), length);
            strip.filteredBytes += length;
            const int flush = y < end ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
            stream.next_in = batch.data();
            stream.avail_in = static_cast<uInt>(length);
            for (;;) {
                if (produced == out.size()) {
                    out.resize(out.size() * 2);
                }
                const size_t room = std::min<size_t>(out.size() - produced, 1u << 30);
                stream.next_out = out.data() + produced;
                stream.avail_out = static_cast<uInt>(room);
                const int status = deflate(&stream, flush);
                if (status == Z_STREAM_ERROR) {
                    return IMAGING_OUT_OF_MEMORY;
                }
                produced += room - stream.avail_out;
                const bool done = flush == Z_FINISH ? status == Z_STREAM_END
                                                    : stream.avail_in == 0 && stream.avail_out > 0;
                if (done) {
                    break;
                }
            }
        }
        out.resize(produced);
        out.shrink_to_fit();
        return IMAGING_OK;
    }

    const QImage& m_image;
    const PngSettings& m_settings;
    RowFilter m_filter;
    size_t m_rowsPerStrip = 1;
    size_t m_stripCount = 0;
    std::vector<uint8_t> m_zeroRow;
    std::vector<uint8_t> m_filters; // of each row, when they are chosen
};

// The zlib stream's first two bytes: deflate with a 32 KiB window, the
// level's class, and the check bits.
std::array<uint8_t, 2> ZlibHeader(int level) {
    const int levelClass = level < 2 ? 0 : (level < 6 ? 1 : (level == 6 ? 2 : 3));
    const unsigned cmf = 0x78;
    unsigned flg = unsigned(levelClass) << 6;
    flg += 31 - (cmf * 256 + flg) % 31;
    return {static_cast<uint8_t>(cmf), static_cast<uint8_t>(flg)};
}

void AppendChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t length) {
    const size_t at = out.size();
    out.resize(at + kPngChunkFrame + length);
    uint8_t* chunk = out.data() + at;
    PutBigEndian32(chunk, static_cast<uint32_t>(length));
    std::memcpy(chunk + 4, type, 4);
    if (length > 0) {
        std::memcpy(chunk + 8, data, length);
    }
    const uLong crc = crc32_z(crc32(0, nullptr, 0), chunk + 4, length + 4);
    PutBigEndian32(chunk + 8 + length, static_cast<uint32_t>(crc));
}

// Writes the pixel stream as IDAT chunks of at most kLargestChunk bytes, a
// chunk ending wherever the stream is cut.
class PixelChunks {
  public:
    explicit PixelChunks(std::vector<uint8_t>& out) : m_out(out) {}

    void append(const uint8_t* data, size_t length) {
        while (length > 0) {
            if (!m_open) {
                m_start = m_out.size();
                const uint8_t frame[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
                m_out.insert(m_out.end(), frame, frame + 8);
                m_open = true;
            }
            const size_t room = kLargestChunk - (m_out.size() - m_start - 8);
            const size_t piece = std::min(room, length);
            m_out.insert(m_out.end(), data, data + piece);
            data += piece;
            length -= piece;
            if (piece == room) {
                cut();
            }
        }
    }

    // Ends the chunk being written, if any.
    void cut() {
        if (!m_open) {
            return;
        }
        const size_t length = m_out.size() - m_start - 8;
        PutBigEndian32(m_out.data() + m_start, static_cast<uint32_t>(length));
        const uLong crc = crc32_z(crc32(0, nullptr, 0), m_out.data() + m_start + 4, length + 4);
        const size_t end = m_out.size();
        m_out.resize(end + 4);
        PutBigEndian32(m_out.data() + end, static_cast<uint32_t>(crc));
        m_open = false;
    }

  private:
    std::vector<uint8_t>& m_out;
    size_t m_start = 0;
    bool m_open = false;
};

int Encode(const QImage& image, std::vector<uint8_t>& out, const PngSettings& settings) {
    const bool grey = image.format() == QImage::Format_Grayscale8;
    StripEncoder encoder(image, settings, grey ? 1 : 3);
    if (!encoder.prepare()) {
        return IMAGING_OUT_OF_MEMORY;
    }
    std::vector<Strip> strips(encoder.stripCount());
    if (encoder.choosesFilters()) {
        concurrency::RunParts(strips.size(), [&](size_t index) { encoder.chooseFilters(index); });
    }
    concurrency::RunParts(strips.size(),
                          [&](size_t index) { encoder.encode(index, strips[index]); });

    // The zlib header, the strips and the checksum of the whole, a chunk a
    // strip.
    const std::array<uint8_t, 2> header = ZlibHeader(settings.zlibLevel);
    uLong adler = 1;
    size_t pngBytes = imagefile::kPngHeaderEnd + kPngChunkFrame; // the signature, IHDR, IEND
    for (size_t i = 0; i < strips.size(); ++i) {
        const Strip& strip = strips[i];
        if (strip.status != IMAGING_OK) {
            return strip.status;
        }
        // A strip holds about the strip size, or one row of at most
        // IMAGING_MAX_PIXELS pixels: its length fits a 32-bit offset.
        adler = adler32_combine(adler, strip.adler, static_cast<z_off_t>(strip.filteredBytes));
        const size_t payload =
            strip.data.size() + (i == 0 ? header.size() : 0) + (i + 1 == strips.size() ? 4 : 0);
        pngBytes += payload + kPngChunkFrame * ((payload + kLargestChunk - 1) / kLargestChunk);
    }
    std::array<uint8_t, 4> trailer{};
    PutBigEndian32(trailer.data(), static_cast<uint32_t>(adler));

    std::vector<uint8_t> png(kPngSignature.begin(), kPngSignature.end());
    png.reserve(pngBytes);
    std::array<uint8_t, 13> ihdr{};
    PutBigEndian32(ihdr.data(), static_cast<uint32_t>(image.width()));
    PutBigEndian32(ihdr.data() + 4, static_cast<uint32_t>(image.height()));
    ihdr[8] = 8;            // bits per sample
    ihdr[9] = grey ? 0 : 2; // greyscale or truecolour
    AppendChunk(png, "IHDR", ihdr.data(), ihdr.size());
    PixelChunks pixels(png);
    pixels.append(header.data(), header.size());
    for (size_t i = 0; i < strips.size(); ++i) {
        pixels.append(strips[i].data.data(), strips[i].data.size());
        strips[i].data = {};
        if (i + 1 == strips.size()) {
            pixels.append(trailer.data(), trailer.size());
        }
        pixels.cut();
    }
    AppendChunk(png, "IEND", nullptr, 0);
    out = std::move(png);
    return IMAGING_OK;
}

} // namespace

bool PngEncodedInParts(int width, int height) {
    const size_t rows =
        StripEncoder::RowsPerStrip(size_t(std::max(width, 0)) * 3, PngSettings().stripBytes);
    return size_t(std::max(height, 0)) > rows;
}

int EncodePngImage(const QImage& image, std::vector<uint8_t>& out, const PngSettings& settings) {
    if (image.isNull() ||
        (image.format() != QImage::Format_RGB888 && image.format() != QImage::Format_Grayscale8)) {
        return IMAGING_INVALID_PARAMETER;
    }
    try {
        return Encode(image, out, settings);
    } catch (const std::bad_alloc&) {
        return IMAGING_OUT_OF_MEMORY;
    }
}

} // namespace imaging
