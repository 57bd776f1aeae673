/*
 * Converts and scales images in strips of rows small enough for Qt to convert on the calling
 * thread. Rgb24Strips wraps a few source rows at a time and yields them as 24-bit RGB; the
 * copying, in-place and scaling code all loop over such strips. The in-place conversions write the
 * narrower pixels over the old ones and wrap that memory in a new QImage, which frees the old one
 * through a cleanup function. AreaScaler needs begin first, then the source rows in order from the
 * top, and gathers them into target rows.
 */
#include "imaging/PixelConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace imaging {

namespace {

// Qt splits a conversion among threads from 2 x 65536 pixels on; a strip of at
// most 65536 pixels, or of one row, is converted where it is asked for.
constexpr int kStripPixels = 65536;

bool HasColourTable(QImage::Format format) {
    return format == QImage::Format_Mono || format == QImage::Format_MonoLSB ||
           format == QImage::Format_Indexed8;
}

// QImage calls this when the last copy sharing the wrapped buffer goes; deleting the held image
// frees the pixels.
void ReleaseHeldImage(void* held) {
    delete static_cast<QImage*>(held);
}

// Rounds to nearest, so 254.6 gives 255; the clamp catches float sums that land slightly outside a
// byte.
uchar ToByte(float value) {
    return static_cast<uchar>(std::clamp(std::lround(value), 0L, 255L));
}

} // namespace

// A width of 1000 gives 65 rows a strip, a width of 100000 gives one. The inner max avoids a
// division by zero for a null source.
Rgb24Strips::Rgb24Strips(const QImage& source)
    : m_source(source), m_stripHeight(std::max(1, kStripPixels / std::max(1, source.width()))) {}

QImage Rgb24Strips::strip(int y, int count) const {
    const int width = m_source.width();
    const QImage::Format format = m_source.format();
    // Already in the wanted format: the strip is a view of the source's rows, without a copy.
    if (format == QImage::Format_RGB888) {
        return QImage(m_source.constScanLine(y), width, count, m_source.bytesPerLine(), format);
    }
    QImage rows(m_source.constScanLine(y), width, count, m_source.bytesPerLine(), format);
    // An image wrapped around foreign memory starts without a colour table. It must be set before
    // the alpha test below, which for indexed formats depends on the table's colours.
    if (HasColourTable(format)) {
        rows.setColorTable(m_source.colorTable());
    }
    if (!rows.hasAlphaChannel()) {
        return rows.convertToFormat(QImage::Format_RGB888);
    }
    // With premultiplied alpha each colour component already is the colour
    // drawn over black.
    const QImage premultiplied = rows.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage rgb(width, count, QImage::Format_RGB888);
    if (premultiplied.isNull() || rgb.isNull()) {
        return {};
    }
    for (int line = 0; line < count; ++line) {
        const auto* in = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(line));
        uchar* out = rgb.scanLine(line);
        for (int x = 0; x < width; ++x, out += 3) {
            out[0] = static_cast<uchar>(qRed(in[x]));
            out[1] = static_cast<uchar>(qGreen(in[x]));
            out[2] = static_cast<uchar>(qBlue(in[x]));
        }
    }
    return rgb;
}

// Unlike Rgb24Copy, this keeps transparency where the target format can hold it. A source already
// in that format is returned shared.
QImage ConvertedInStrips(const QImage& source, QImage::Format format) {
    if (source.isNull() || source.format() == format) {
        return source;
    }
    QImage converted(source.size(), format);
    if (converted.isNull()) {
        return {};
    }
    const int width = source.width();
    const int height = source.height();
    const int stripHeight = std::max(1, kStripPixels / std::max(1, width));
    for (int y = 0; y < height; y += stripHeight) {
        const int count = std::min(stripHeight, height - y);
        // Wraps the source's rows without copying; the source's row length is passed on because
        // rows may be padded.
        QImage rows(source.constScanLine(y), width, count, source.bytesPerLine(), source.format());
        if (HasColourTable(source.format())) {
            rows.setColorTable(source.colorTable());
        }
        const QImage strip = rows.convertToFormat(format);
        if (strip.isNull()) {
            return {};
        }
        // The two images may pad their rows differently, so a copy never exceeds the shorter row.
        const size_t rowBytes =
            std::min<size_t>(size_t(strip.bytesPerLine()), size_t(converted.bytesPerLine()));
        for (int line = 0; line < count; ++line) {
            std::memcpy(converted.scanLine(y + line), strip.constScanLine(line), rowBytes);
        }
    }
    return converted;
}

QImage Rgb24Copy(const QImage& source) {
    if (source.isNull() || source.format() == QImage::Format_RGB888) {
        return source;
    }
    const int height = source.height();
    // Pixel bytes only, without padding: a row 5 pixels wide has 15 of them, though QImage
    // allocates 16.
    const size_t rowBytes = size_t(source.width()) * 3;
    QImage rgb(source.size(), QImage::Format_RGB888);
    if (rgb.isNull()) {
        return {};
    }
    const Rgb24Strips strips(source);
    for (int y = 0; y < height; y += strips.stripHeight()) {
        const int count = std::min(strips.stripHeight(), height - y);
        const QImage strip = strips.strip(y, count);
        if (strip.isNull()) {
            return {};
        }
        for (int line = 0; line < count; ++line) {
            std::memcpy(rgb.scanLine(y + line), strip.constScanLine(line), rowBytes);
        }
    }
    return rgb;
}

bool ConvertToRgb24(QImage& image) {
    if (image.isNull()) {
        return false;
    }
    if (image.format() == QImage::Format_RGB888) {
        return true;
    }
    // Rewriting in place needs room for three bytes in each pixel, and no other QImage sharing the
    // memory, whose pixels would change too.
    if (image.depth() != 32 || !image.isDetached()) {
        image = Rgb24Copy(image);
        return !image.isNull();
    }
    const int width = image.width();
    const int height = image.height();
    const size_t rowBytes = size_t(width) * 3;

    // Each row is rewritten in its own place once its strip was converted, so
    // the 24-bit image keeps the 32-bit one's memory and row length.
    auto* held = new (std::nothrow) QImage(std::move(image));
    if (!held) {
        return false; // nothing was moved
    }
    // The held image is the sole owner, so bits() returns its own memory instead of detaching to a
    // copy.
    uchar* bits = held->bits();
    const qsizetype stride = held->bytesPerLine();
    const Rgb24Strips strips(*held);
    for (int y = 0; y < height; y += strips.stripHeight()) {
        const int count = std::min(strips.stripHeight(), height - y);
        // The source is not RGB888 here, so the strip has memory of its own and its source rows
        // can be overwritten.
        const QImage strip = strips.strip(y, count);
        if (strip.isNull()) {
            // Some rows are already rewritten: what is left is no image.
            delete held;
            image = QImage();
            return false;
        }
        for (int line = 0; line < count; ++line) {
            // Rows keep their old starting points: at width 1000, 3000 bytes go into a 4000-byte
            // row and the rest stays unused.
            std::memcpy(bits + (y + line) * stride, strip.constScanLine(line), rowBytes);
        }
    }
    // From here the new image owns held through the cleanup function, so it must not be deleted
    // here.
    image = QImage(bits, width, height, stride, QImage::Format_RGB888, ReleaseHeldImage, held);
    return true;
}

bool ConvertGreyRgb24ToGrey8(QImage& image) {
    if (image.isNull() || image.format() != QImage::Format_RGB888) {
        return false;
    }
    const int width = image.width();
    const int height = image.height();
    // The whole image is checked before anything is written, so a coloured pixel in the last row
    // still leaves it unchanged.
    for (int y = 0; y < height; ++y) {
        const uchar* rgb = image.constScanLine(y);
        for (int x = 0; x < width; ++x, rgb += 3) {
            if (rgb[0] != rgb[1] || rgb[1] != rgb[2]) {
                return false;
            }
        }
    }
    // Writing to shared pixels would first copy them at three bytes each; a new grey image needs
    // only about a third of that.
    if (!image.isDetached()) {
        QImage grey(image.size(), QImage::Format_Grayscale8);
        if (grey.isNull()) {
            return false;
        }
        for (int y = 0; y < height; ++y) {
            const uchar* rgb = image.constScanLine(y);
            uchar* out = grey.scanLine(y);
            for (int x = 0; x < width; ++x) {
                out[x] = rgb[3 * x];
            }
        }
        image = std::move(grey);
        return true;
    }
    auto* held = new (std::nothrow) QImage(std::move(image));
    if (!held) {
        return false; // nothing was moved
    }
    uchar* bits = held->bits();
    const qsizetype stride = held->bytesPerLine();
    for (int y = 0; y < height; ++y) {
        uchar* line = bits + y * stride;
        // Byte x is written after byte 3x was read, and every byte read
        // later lies beyond it: the row is rewritten in its own place.
        for (int x = 0; x < width; ++x) {
            line[x] = line[3 * x];
        }
    }
    // The stride stays that of the 24-bit rows, so most of each row is now unused.
    image = QImage(bits, width, height, stride, QImage::Format_Grayscale8, ReleaseHeldImage, held);
    return true;
}

// Works out once which source columns feed each target column and with what weight. From 5 columns
// to 2, target column 0 covers units 0 to 5 and source columns span 2 units each, so columns 0, 1
// and 2 overlap it by 2, 2 and 1 and weigh 0.4, 0.4 and 0.2. The weights of a target column add up
// to 1, apart from float rounding.
bool AreaScaler::begin(int width, int height) {
    const int targetWidth = m_target.width();
    const int targetHeight = m_target.height();
    if (width < 1 || height < 1 || targetWidth < 1 || targetHeight < 1) {
        return false;
    }
    m_sourceHeight = height;
    m_image = QImage(m_target, QImage::Format_RGB888);
    if (m_image.isNull()) {
        return false;
    }
    try {
        // Source column i covers [i * targetWidth, (i + 1) * targetWidth) and
        // target column x covers [x * width, (x + 1) * width), both in whole
        // units, so the overlaps are exact.
        m_firstTap.assign(size_t(targetWidth) + 1, 0);
        m_taps.clear();
        // Each tap ends at a source or target column boundary, so this bound is enough and the
        // vector does not grow in the loop.
        m_taps.reserve(size_t(width) + size_t(targetWidth));
        for (int x = 0; x < targetWidth; ++x) {
            m_firstTap[size_t(x)] = int(m_taps.size());
            const long long left = (long long)x * width;
            const long long right = left + width;
            // Starts at the source column that contains left. When enlarging, several target
            // columns can use the same source column.
            for (long long i = left / targetWidth; i * targetWidth < right && i < width; ++i) {
                const long long overlap =
                    std::min(right, (i + 1) * targetWidth) - std::max(left, i * targetWidth);
                m_taps.push_back({int(i), float(double(overlap) / double(width))});
            }
        }
        // The extra entry closes the last column's range, so row() can read x + 1 for every
        // column.
        m_firstTap[size_t(targetWidth)] = int(m_taps.size());
        m_line.assign(size_t(targetWidth) * 3, 0.0f);
        m_sum.assign(size_t(targetWidth) * 3, 0.0f);
    } catch (const std::bad_alloc&) {
        // Leaves result() null rather than an image with unset pixels.
        m_image = QImage();
        return false;
    }
    m_targetRow = 0;
    return true;
}

// Shrinks the row across into m_line, then spreads it downwards over the target rows it overlaps.
// m_sum and m_targetRow carry over between calls, so rows must come once each, in order from 0.
void AreaScaler::row(int y, const uchar* rgb) {
    const int targetWidth = m_target.width();
    const long long targetHeight = m_target.height();
    for (int x = 0; x < targetWidth; ++x) {
        float r = 0, g = 0, b = 0;
        for (int t = m_firstTap[size_t(x)]; t < m_firstTap[size_t(x) + 1]; ++t) {
            const Tap& tap = m_taps[size_t(t)];
            const uchar* pixel = rgb + size_t(tap.source) * 3;
            r += tap.weight * pixel[0];
            g += tap.weight * pixel[1];
            b += tap.weight * pixel[2];
        }
        m_line[size_t(x) * 3] = r;
        m_line[size_t(x) * 3 + 1] = g;
        m_line[size_t(x) * 3 + 2] = b;
    }
    // The same exact units downwards: source row y covers
    // [y * targetHeight, (y + 1) * targetHeight).
    long long top = y * targetHeight;
    const long long bottom = top + targetHeight;
    // From 5 rows to 2, source row 2 covers units 4 to 6 and the first target row ends at 5: a
    // fifth of its colour goes to target row 0, which is emitted, and a fifth to row 1. When
    // enlarging, one source row can complete several target rows.
    while (top < bottom && m_targetRow < targetHeight) {
        const long long rowEnd = (long long)(m_targetRow + 1) * m_sourceHeight;
        const long long end = std::min(bottom, rowEnd);
        const float weight = float(double(end - top) / double(m_sourceHeight));
        for (size_t i = 0; i < m_sum.size(); ++i) {
            m_sum[i] += weight * m_line[i];
        }
        top = end;
        // Whole units make this equality exact, and the last source row ends where the last target
        // row does, so that one is emitted too.
        if (end == rowEnd) {
            emitRow();
        }
    }
}

// Writes the gathered means as bytes and clears the sums, so the next target row starts from zero.
void AreaScaler::emitRow() {
    uchar* out = m_image.scanLine(m_targetRow);
    for (size_t i = 0; i < m_sum.size(); ++i) {
        out[i] = ToByte(m_sum[i]);
        m_sum[i] = 0.0f;
    }
    ++m_targetRow;
}

QImage AreaScaler::Scale(const QImage& source, QSize target) {
    AreaScaler scaler(target);
    if (source.isNull() || !scaler.begin(source.width(), source.height())) {
        return {};
    }
    const Rgb24Strips strips(source);
    for (int y = 0; y < source.height(); y += strips.stripHeight()) {
        const int count = std::min(strips.stripHeight(), source.height() - y);
        const QImage strip = strips.strip(y, count);
        if (strip.isNull()) {
            return {};
        }
        // Strips follow each other from the top, which gives row() the order it relies on.
        for (int line = 0; line < count; ++line) {
            scaler.row(y + line, strip.constScanLine(line));
        }
    }
    return scaler.result();
}

} // namespace imaging
