#include "TestImages.h"
#include "imaging/ImagePreparation.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <optional>

using namespace imaging;
using namespace imaging::test;

// The PDF writer stores only the IDAT data of our PNGs and declares it as
// Flate data with PNG row predictors. These tests walk the chunks the way the
// writer does and let a real PDF reader draw the result.

namespace {

uint32_t be32(const std::vector<uint8_t>& d, std::size_t at) {
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}

// From the end of IHDR: IDAT data is collected, IEND ends the walk, a
// zero-length chunk of another type or a read past the end fails.
std::optional<std::vector<uint8_t>> walkChunks(const std::vector<uint8_t>& png) {
    std::vector<uint8_t> idat;
    for (std::size_t at = 33; at + 8 <= png.size();) {
        const uint32_t length = be32(png, at);
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        if (type == "IEND") {
            return idat;
        }
        if (length == 0 || at + 12 + length > png.size()) {
            return std::nullopt;
        }
        if (type == "IDAT") {
            idat.insert(idat.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
        }
        at += 12 + length;
    }
    return std::nullopt;
}

QByteArray pdfWithImage(int width, int height, const std::vector<uint8_t>& idat) {
    const QByteArray w = QByteArray::number(width), h = QByteArray::number(height);
    const QByteArray content = "q " + w + " 0 0 " + h + " 0 0 cm /I1 Do Q\n";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
            "] /Resources << /XObject << /I1 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
            " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /DecodeParms << "
            "/Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns " +
            w + " >> /Length " + QByteArray::number(qsizetype(idat.size())) + " >>\nstream\n" +
            QByteArray(reinterpret_cast<const char*>(idat.data()), qsizetype(idat.size())) +
            "\nendstream",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
            "endstream",
    };
    QByteArray pdf = "%PDF-1.5\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets) {
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The page drawn at four device pixels per image pixel, sampled at the centre
// of each block: at one to one the renderer's resampling rounds some colours.
QImage renderPage(const QTemporaryDir& dir, const std::string& pdfPath) {
    const QString out = dir.filePath("page");
    QProcess renderer;
    renderer.start("pdftoppm", {"-r", "288", "-aa", "no", "-aaVector", "no", "-singlefile",
                                QString::fromStdString(pdfPath), out});
    if (!renderer.waitForFinished(30000) || renderer.exitCode() != 0) {
        return QImage();
    }
    const QImage page(out + ".ppm");
    QImage sampled(page.width() / 4, page.height() / 4, QImage::Format_RGB888);
    for (int y = 0; y < sampled.height(); ++y) {
        for (int x = 0; x < sampled.width(); ++x) {
            sampled.setPixel(x, y, page.pixel(4 * x + 2, 4 * y + 2));
        }
    }
    return sampled;
}

QImage noisyImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int(seed >> 24) % 32;
            image.setPixel(
                x, y,
                qRgb((x * 7 + noise) & 0xFF, (y * 11 + noise) & 0xFF, (x * y + noise) & 0xFF));
        }
    }
    return image;
}

TEST(PngInPdf, ChunkWalkFindsTheWholeImageData) {
    ImageBitmap bitmap = ImageBitmap::fromImage(noisyImage(600, 400));
    std::vector<uint8_t> png;
    ASSERT_EQ(EncodePng(bitmap, 24, png), IMAGING_OK);
    const auto idat = walkChunks(png);
    ASSERT_TRUE(idat.has_value());
    // Nothing but IHDR, IDAT chunks and IEND, so the walk skips no chunk that
    // a reader would need.
    std::size_t chunks = 0;
    for (std::size_t at = 8; at < png.size(); at += 12 + be32(png, at)) {
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        EXPECT_TRUE(type == "IHDR" || type == "IDAT" || type == "IEND") << type;
        ++chunks;
    }
    EXPECT_GT(chunks, 2u);
}

TEST(PngInPdf, RendersExactlyAsTheSourcePixels) {
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) {
        GTEST_SKIP() << "pdftoppm is not installed";
    }
    QTemporaryDir dir;
    for (QSize size : {QSize(256, 3), QSize(37, 23), QSize(1, 1)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        const QImage source = noisyImage(size.width(), size.height());
        ImageBitmap bitmap = ImageBitmap::fromImage(source);
        std::vector<uint8_t> png;
        ASSERT_EQ(EncodePng(bitmap, 24, png), IMAGING_OK);
        const auto idat = walkChunks(png);
        ASSERT_TRUE(idat.has_value());
        const std::string pdf =
            writeFile(dir, "image.pdf", pdfWithImage(size.width(), size.height(), *idat));
        const QImage page = renderPage(dir, pdf);
        ASSERT_EQ(page.size(), size);
        EXPECT_TRUE(samePixels(page, source));
    }
}

} // namespace
