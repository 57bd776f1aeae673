/*
 * Runs whole PDF builds on small images and checks what comes out: the PDF's objects, its rendered
 * pages, the log, the messages and the files left in the folder. A test usually sets fields of the
 * fixture and calls Build, which makes items of the paths, runs BuildPdf and hands back its
 * result. Settings, progress, messages and replace flags belong to the fixture, so a second build
 * in the same test goes on with what the first one left unless the test resets it. Two tests go
 * through RunBuildCommand instead, and one calls the page preparation directly from several
 * threads.
 */
#include "buildjob/BuildJob.h"

#include "BuildLogLines.h"
#include "E2eFixtures.h"
#include "HeifWebpFixtures.h"
#include "JpegFixtures.h"
#include "PdfTools.h"
#include "PixelComparison.h"
#include "QtPdfReaders.h"
#include "RecordedMessages.h"
#include "ScriptedProgress.h"
#include "buildjob/BuildCommand.h"
#include "buildjob/PagePreparation.h"
#include "filelist/NumberFormat.h"
#include "imaging/HeifReader.h"
#include "pdfwriter/PdfTesting.h"

#include <QBuffer>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace testsupport;

namespace {

// 10 / 25.4 * 72 = 28.346. A page with a header or footer line gives up one such band at the top
// and one at the bottom, whichever of the two holds the text.
constexpr float kBand = 28.346457f; // 10 millimetres in points

// Gives a test its own temporary folder, default settings, and recorders in place of the progress
// window and the message boxes. GoogleTest makes a new object for each test, so state carries over
// between the builds inside one test but not from one test to the next.
class BuildJobTest : public testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so nothing is built when the
        // folder could not be made.
        ASSERT_TRUE(m_dir.isValid());
        pdf = Path(QStringLiteral("out.pdf"));
        messages.expectedIcon = MessageIcon::Warning;
    }

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // Builds the files, in this order, into `pdfPath` and checks that nothing
    // fatal was reported.
    int Build(const QStringList& paths, const QString& pdfPath) {
        // Emptied first, so that a later build in the same test holds only its own files.
        items.clear();
        for (const QString& path : paths) {
            FileItem item;
            // Ids count up from 0 in list order, so a path listed twice gives two items with
            // different ids.
            item.id = static_cast<int64_t>(items.size());
            item.path = path;
            item.name = FileNamePart(path);
            items.push_back(item);
        }
        BuildContext context{settings, items, progress, messages, log};
        // Both flags are read from the fixture at each call, so a test has to set them before it
        // builds.
        context.replaceExistingPdf = replaceExistingPdf;
        context.waitForOtherRun = waitForOtherRun;
        // The result alone does not tell that a PDF was written: the tests below get 1 from a
        // cancelled build and from one with no pages at all, and 0 when the output is refused or
        // cannot be saved.
        const int result = BuildPdf(context, pdfPath);
        // Checked here for each build that goes through this method. The check is not fatal, so
        // the result still reaches the caller's own assertion.
        EXPECT_TRUE(messages.fatalErrors.isEmpty())
            << messages.fatalErrors.join('\n').toStdString();
        return result;
    }
    int Build(const QStringList& paths) { return Build(paths, pdf); }

    // The log takes the PDF's whole name plus a suffix, out.pdf.log. This reads the log beside
    // `pdf` only; a build into another path has its log elsewhere.
    QStringList Log() const { return LogLines(pdf + QStringLiteral(".log")); }

    // The log's line for a page made of `path` whose data took `encodedSize`.
    static QString PageLine(int page, const QString& path, qint64 encodedSize) {
        // Stored bytes as a percentage of the file on disk: 500 bytes from a file of 2000 give 25.
        // The file must exist and hold data, since its size is the divisor.
        const double ratio = double(encodedSize) / double(QFileInfo(path).size()) * 100.0;
        // The path and the ratio go in through one arg call, so a percent sign followed by a digit
        // in the path is not taken for a place marker.
        return QStringLiteral("[OK] Page %1: %2 (%3 %)")
            .arg(page)
            .arg(path, FormatDecimal(ratio, 1));
    }

    // A pseudo-random image, so that a lossy store cannot pass for a lossless one.
    QString WriteNoiseImage(const QString& name, int width, int height, QImage& image) {
        image = QImage(width, height, QImage::Format_RGB888);
        // A fixed seed gives the same picture in each run, so a failure can be repeated.
        uint32_t state = 12345;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Unsigned arithmetic wraps at 32 bits, which this kind of generator relies on.
                state = state * 1103515245u + 12345u;
                // Red, green and blue come from the upper 24 bits of the state. The lowest 8 bits
                // are left out because they repeat after a few steps in a generator of this kind.
                image.setPixel(x, y, qRgb(state >> 24, (state >> 16) & 0xff, (state >> 8) & 0xff));
            }
        }
        const QString path = Path(name);
        // The writer picks the format from the suffix, so `name` decides how the picture is
        // stored; it has to be a lossless format for `image` to match the file.
        EXPECT_TRUE(QImageWriter(path).write(image));
        return path;
    }

    QTemporaryDir m_dir;
    ScopedNumberSeparators m_separators{NumberSeparators()};
    QString pdf;
    Settings settings;
    std::vector<FileItem> items;
    ScriptedProgress progress;
    RecordedMessages messages;
    BuildLogState log;
    // Tests that build several times into out.pdf rely on this default; without it the second
    // build would find the first one's file and be turned away.
    bool replaceExistingPdf = true;
    bool waitForOtherRun = false;
};

// Builds one JPEG at two qualities. Differing from the file proves that it was encoded anew, and
// the smaller result at the lower quality proves that the setting reached the encoder.
TEST_F(BuildJobTest, ReEncodesJpegAtTheChosenQuality) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdftoppm);
    // The re-encoded data is what is looked at, larger than the file or not.
    settings.KeepSmallerJpeg = 0;
    const QString jpeg = E2eFixture("quad.jpg");
    qint64 lowQualitySize = 0;
    // The order matters: the size at quality 1 is kept from the first pass and compared in the
    // second.
    for (const int quality : {1, 10}) {
        SCOPED_TRACE(quality);
        settings.JpgQuality = quality;
        ASSERT_EQ(Build({jpeg}), 1);
        ASSERT_TRUE(PassesQpdfCheck(pdf));
        const std::vector<PdfImageObject> images = ImageObjects(ReadFile(pdf));
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].filter, "DCTDecode");
        // JPEG data begins with these two bytes, so the stream holds a JPEG and not just a
        // dictionary that names one.
        EXPECT_TRUE(images[0].data.startsWith("\xff\xd8"));
        EXPECT_NE(images[0].data, ReadFile(jpeg)) << "re-encoded, not passed through";
        EXPECT_TRUE(ShowsQuadAt(RenderPage(pdf, 1), QRectF(0, 0, kQuadWidth, kQuadHeight), 40));
        EXPECT_EQ(ItemLines(Log()), QStringList{PageLine(1, jpeg, images[0].data.size())});
        // The three numbers are the pages made, the files skipped and the files missing, in this
        // order.
        EXPECT_TRUE(HasSummary(Log(), 1, 0, 0));
        if (quality == 1) {
            lowQualitySize = images[0].data.size();
        } else {
            EXPECT_LT(lowQualitySize, images[0].data.size());
        }
    }
    // The recorded texts are not cleared between the two builds, so this covers both: a build
    // without left out files shows no message.
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(BuildJobTest, StoresPngDataLosslessly) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Mutool);
    settings.JpgCompression = 0;
    QImage noise;
    // 61 pixels of 3 bytes make rows of 183 bytes, which QImage pads to 184. The odd width
    // therefore also shows up padding that slips into the stored data.
    const QString noisy = WriteNoiseImage(QStringLiteral("noise.png"), 61, 37, noise);
    ASSERT_EQ(Build({noisy, E2eFixture("quad.png")}), 1);
    ASSERT_TRUE(PassesQpdfCheck(pdf));

    const std::vector<PdfImageObject> images = ImageObjects(ReadFile(pdf));
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].filter, "FlateDecode");
    EXPECT_EQ(std::make_pair(images[0].width, images[0].height), std::make_pair(61, 37));
    const QByteArray rgb(reinterpret_cast<const char*>(noise.constBits()),
                         qsizetype(noise.sizeInBytes()));
    QByteArray rows; // the image's rows without their padding
    for (int y = 0; y < noise.height(); ++y) {
        // Row y starts at y * 184 in memory and only its first 183 bytes are pixels, so row 1 is
        // bytes 184 to 366.
        rows += rgb.mid(y * noise.bytesPerLine(), noise.width() * 3);
    }
    // Comparing the decoded stream rather than the compressed one leaves the compression level
    // free to change.
    EXPECT_EQ(DecodedStream(pdf, images[0].number), rows);

    // Placed one to one on a Paperless page, the rendered pixels are the image's.
    EXPECT_EQ(RenderPageUnsmoothed(pdf, 1), noise);
    // With a tolerance of 0 each sampled colour has to come back exactly, which only lossless
    // storing can promise.
    EXPECT_TRUE(
        ShowsQuadAt(RenderPageUnsmoothed(pdf, 2), QRectF(0, 0, kQuadWidth, kQuadHeight), 0));
    // The log counts the whole PNG the data came from, headers included.
    const QStringList lines = ItemLines(Log());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[OK] Page 1: %1 (").arg(noisy)));
    EXPECT_TRUE(
        lines[1].startsWith(QStringLiteral("[OK] Page 2: %1 (").arg(E2eFixture("quad.png"))));
    EXPECT_TRUE(Log().contains(QStringLiteral("Image compression = PNG (lossless)")));
}

TEST_F(BuildJobTest, EveryImageFormatBecomesAPage) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm);
    const QStringList names = {"quad.jpg", "quad.png", "quad.bmp", "quad.tif", "quad.gif"};
    QStringList paths;
    for (const QString& name : names) {
        paths.append(E2eFixture(name));
    }
    ASSERT_EQ(Build(paths), 1);
    ASSERT_TRUE(PassesQpdfCheck(pdf));
    ASSERT_EQ(PageSizes(pdf), std::vector<QSizeF>(5, QSizeF(kQuadWidth, kQuadHeight)));
    for (int page = 1; page <= 5; ++page) {
        // JPEG is the default way of storing, so even pages made from lossless files need a wide
        // tolerance.
        EXPECT_TRUE(ShowsQuadAt(RenderPage(pdf, page), QRectF(0, 0, kQuadWidth, kQuadHeight), 40))
            << names[page - 1].toStdString();
    }
    EXPECT_TRUE(HasSummary(Log(), 5, 0, 0));
}

TEST_F(BuildJobTest, PassesEveryJpegThroughAsItIsStored) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm, PdfTool::Mutool);
    settings.JpgNoRecompression = 1;
    settings.ImageScaling = 50; // never applies to a file passed through
    // The last file is a PNG and cannot be passed through. It is stored in the usual way and still
    // scaled: 401 x 301 at 50 % gives the 200 x 150 page expected below, while the three JPEGs
    // keep 200 x 100.
    const QStringList paths = {E2eFixture("quad.jpg"), E2eFixture("grey.jpg"),
                               E2eFixture("cmyk.jpg"), E2eFixture("wide.png")};
    ASSERT_EQ(Build(paths), 1);
    ASSERT_TRUE(PassesQpdfCheck(pdf));

    const QByteArray bytes = ReadFile(pdf);
    const std::vector<PdfImageObject> images = ImageObjects(bytes);
    ASSERT_EQ(images.size(), 4u);
    // Images come in page order, so the first three have to equal their files byte for byte. The
    // fourth is the encoded PNG and is checked through its log line instead.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(images[size_t(i)].data == ReadFile(paths[i])) << paths[i].toStdString();
    }
    // The fixture's CMYK inks are stored inverted, as Adobe's files are.
    EXPECT_TRUE(bytes.contains("/ColorSpace /DeviceGray\n/BitsPerComponent 8\n/Filter /DCTDecode"));
    // Each pair [1 0] reads a stored 0 as full ink and a stored 255 as none, which undoes the
    // inversion. Without it a reader would show the negative of the picture.
    EXPECT_TRUE(bytes.contains("/ColorSpace /DeviceCMYK\n/BitsPerComponent 8\n"
                               "/Decode [1 0 1 0 1 0 1 0]\n/Filter /DCTDecode"));
    EXPECT_EQ(PageSizes(pdf),
              (std::vector<QSizeF>{{200, 100}, {200, 100}, {200, 100}, {200, 150}}));

    // Each page renders as its file's own decoder shows it. Poppler turns
    // CMYK into RGB by a printing press's rule of thumb rather than by the
    // plain formula, so of its CMYK page only the hue of each quadrant is
    // compared: inverted inks would show the complementary colours.
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(paths[page - 1].toStdString());
        const QImage source = QImage(paths[page - 1]).convertToFormat(QImage::Format_RGB888);
        const QImage poppler = RenderPage(pdf, page);
        const QImage mupdf = RenderPageUnsmoothed(pdf, page);
        ASSERT_EQ(poppler.size(), source.size());
        ASSERT_EQ(mupdf.size(), source.size());
        // These are the centres of the four quadrants of a 200 x 100 picture, far from the borders
        // where lossy coding blends neighbouring colours.
        for (const QPoint at : {QPoint(50, 25), QPoint(150, 25), QPoint(50, 75), QPoint(150, 75)}) {
            EXPECT_LE(ColourDistance(mupdf.pixel(at), source.pixel(at)), 12)
                << at.x() << "," << at.y();
            if (page != 3) {
                EXPECT_LE(ColourDistance(poppler.pixel(at), source.pixel(at)), 12)
                    << at.x() << "," << at.y();
            }
        }
    }
    const QImage popplerCmyk = RenderPage(pdf, 3);
    const QPoint centres[4] = {{50, 25}, {150, 25}, {50, 75}, {150, 75}};
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        const QRgb seen = popplerCmyk.pixel(centres[quadrant]);
        for (int other = 0; other < 4; ++other) {
            // The seen colour must be strictly nearer to its own quadrant's colour than to each of
            // the other three. For a quadrant compared with itself the first half is true, as no
            // distance is less than itself.
            EXPECT_TRUE(other == quadrant || ColourDistance(seen, kQuadColours[quadrant]) <
                                                 ColourDistance(seen, kQuadColours[other]))
                << "quadrant " << quadrant << " looks like " << other;
        }
    }

    const QStringList lines = Log();
    // A file passed through stores exactly its own bytes, so its ratio is 100. Only the PNG needs
    // its ratio worked out from the stored data.
    EXPECT_EQ(ItemLines(lines),
              QStringList({QStringLiteral("[OK] Page 1: %1 (100 %)").arg(paths[0]),
                           QStringLiteral("[OK] Page 2: %1 (100 %)").arg(paths[1]),
                           QStringLiteral("[OK] Page 3: %1 (100 %)").arg(paths[2]),
                           PageLine(4, paths[3], images[3].data.size())}));
    EXPECT_TRUE(lines.contains(QStringLiteral("JPG storing mode is enabled")));
    EXPECT_TRUE(HasSummary(lines, 4, 0, 0));
    EXPECT_TRUE(messages.texts.isEmpty());
}

// The mean difference of the components of two Format_RGB888 images of one
// size; 255 when the sizes differ.
double MeanDifference(const QImage& a, const QImage& b) {
    // Two null images have equal sizes, so the size test alone would let them through and the
    // division at the end would be 0 by 0. The value 255 is the largest mean possible, so it fails
    // any sensible limit.
    if (a.size() != b.size() || a.isNull()) {
        return 255;
    }
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        // Counts width * 3 bytes of each scan line and leaves out the padding after them, whose
        // content is not part of the picture.
        for (int i = 0; i < a.width() * 3; ++i) {
            sum += std::abs(int(p[i]) - int(q[i]));
        }
    }
    // Averaged over single components, not pixels: when each red differs by 6 while green and blue
    // agree, the mean is 2.
    return sum / (double(a.width()) * a.height() * 3);
}

TEST_F(BuildJobTest, RgbJpegWithoutAdobesMarkerKeepsItsColoursWhenPassedThrough) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm, PdfTool::Mutool);
    // Colour bands over a gradient: a reader that took the components for
    // YCbCr would show other colours everywhere.
    Pixels source{kQuadWidth, kQuadHeight, 3, {}};
    for (int y = 0; y < kQuadHeight; ++y) {
        for (int x = 0; x < kQuadWidth; ++x) {
            // Four bands of 50 pixels: x from 0 to 49 takes the first colour, 50 to 99 the second,
            // and 150 to 199 the last.
            const QRgb band = kQuadColours[(x / 50) % 4];
            // The shade runs from 64 in the top row to 163 in the bottom row, so a full component
            // of 255 becomes 64 at the top and 163 at the bottom and is nowhere black.
            const int shade = 64 + y;
            source.samples.push_back(uint8_t(qRed(band) * shade / 255));
            source.samples.push_back(uint8_t(qGreen(band) * shade / 255));
            source.samples.push_back(uint8_t(qBlue(band) * shade / 255));
        }
    }
    const Bytes data = MakeRgbComponentJpeg(source, 95, false);
    const QString photo = Path(QStringLiteral("rgb.jpg"));
    ASSERT_TRUE(WriteFile(
        photo, QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()))));
    const QImage decoded = QImage(photo).convertToFormat(QImage::Format_RGB888);
    // Makes sure first that Qt itself reads the file as RGB. If it did not, the comparisons with
    // `decoded` further down would measure against wrong colours.
    ASSERT_LE(MeanDifference(decoded, ToQImage(source)), 2.0);

    settings.JpgNoRecompression = 1;
    ASSERT_EQ(Build({photo}), 1);
    ASSERT_TRUE(PassesQpdfCheck(pdf));
    const QByteArray bytes = ReadFile(pdf);
    const std::vector<PdfImageObject> images = ImageObjects(bytes);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(images[0].data == ReadFile(photo));
    // ColorTransform 0 tells a PDF reader that the three components are already RGB. Without
    // Adobe's marker in the data a reader would otherwise assume YCbCr and convert them.
    EXPECT_TRUE(bytes.contains("/ColorSpace /DeviceRGB\n/BitsPerComponent 8\n/Filter /DCTDecode\n"
                               "/DecodeParms <</ColorTransform 0>>\n"));
    // Both renderers are compared with the decoder over the whole picture, because a reader that
    // ignored the entry would be far off in each band.
    EXPECT_LE(MeanDifference(RenderPageUnsmoothed(pdf, 1), decoded), 2.0);
    EXPECT_LE(MeanDifference(RenderPage(pdf, 1), decoded), 2.0);
    EXPECT_EQ(ItemLines(Log()), QStringList{QStringLiteral("[OK] Page 1: %1 (100 %)").arg(photo)});

    // Other RGB JPEGs keep their dictionaries as they were.
    ASSERT_EQ(Build({E2eFixture("quad.jpg")}), 1);
    // Pass-through is still on here. The search covers the whole PDF, so the ordinary JPEG is
    // built alone, without the file that needs the entry.
    EXPECT_FALSE(ReadFile(pdf).contains("/DecodeParms"));
}

TEST_F(BuildJobTest, JpegsAPdfCannotHoldAreReEncodedInsteadOfSkipped) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm, PdfTool::Mutool);
    settings.JpgNoRecompression = 1;
    // DCTDecode in a PDF does not cover arithmetic-coded JPEG data, so copying this file would
    // give a page that readers cannot show.
    const QString arithmetic = E2eFixture("arith.jpg");
    ASSERT_EQ(Build({arithmetic}), 1);
    ASSERT_TRUE(PassesQpdfCheck(pdf));
    const std::vector<PdfImageObject> images = ImageObjects(ReadFile(pdf));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].filter, "DCTDecode");
    // The filter is the same for copied and for new JPEG data; only the difference from the file
    // shows that it was encoded again, even though pass-through is on.
    EXPECT_FALSE(images[0].data == ReadFile(arithmetic));
    EXPECT_TRUE(
        ShowsQuadAt(RenderPageUnsmoothed(pdf, 1), QRectF(0, 0, kQuadWidth, kQuadHeight), 40));
    EXPECT_EQ(ItemLines(Log()), QStringList{PageLine(1, arithmetic, images[0].data.size())});
}

TEST_F(BuildJobTest, ReEncodesGreyAndCmykJpegsToRgb) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm);
    // The re-encoded data is what is looked at, larger than the file or not.
    settings.KeepSmallerJpeg = 0;
    ASSERT_EQ(Build({E2eFixture("grey.jpg"), E2eFixture("cmyk.jpg")}), 1);
    ASSERT_TRUE(PassesQpdfCheck(pdf));
    ASSERT_EQ(PageSizes(pdf).size(), 2u);

    // Grey stays grey, as the file's own decoder shows it.
    const QImage page = RenderPage(pdf, 1);
    const QImage source = QImage(E2eFixture("grey.jpg")).convertToFormat(QImage::Format_RGB888);
    for (const QPoint at : {QPoint(50, 25), QPoint(150, 25), QPoint(50, 75), QPoint(150, 75)}) {
        const QRgb seen = page.pixel(at);
        // Equal components show that the way from grey to RGB and back through JPEG added no tint.
        // The closeness to the file's own colours is checked separately below.
        EXPECT_TRUE(qRed(seen) == qGreen(seen) && qGreen(seen) == qBlue(seen))
            << at.x() << "," << at.y();
        EXPECT_LE(ColourDistance(seen, source.pixel(at)), 6) << at.x() << "," << at.y();
    }
    // CMYK inks come back as the colours they were made from.
    EXPECT_TRUE(ShowsQuadAt(RenderPage(pdf, 2), QRectF(0, 0, kQuadWidth, kQuadHeight), 48));
}

TEST_F(BuildJobTest, PhotosComeOutUprightByTheirOrientation) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm, PdfTool::Mutool);
    // Each fixture holds the quad turned so that its tag turns it back.
    QStringList paths;
    // The tag has eight values, 1 to 8. Values 1 to 4 keep the sides as they are, while 5 to 8
    // exchange width and height.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        paths << E2eFixture(QStringLiteral("orientation-%1.jpg").arg(orientation));
    }
    // Passing through leaves the pixels alone, so the page has to turn the picture; re-encoding
    // can turn the pixels themselves. Both ways must look the same when rendered.
    for (const int64_t passThrough : {1, 0}) {
        SCOPED_TRACE(passThrough ? "passed through" : "re-encoded");
        settings.JpgNoRecompression = passThrough;
        ASSERT_EQ(Build(paths), 1);
        ASSERT_TRUE(PassesQpdfCheck(pdf));
        EXPECT_EQ(PageSizes(pdf), std::vector<QSizeF>(8, QSizeF(kQuadWidth, kQuadHeight)));
        for (int page = 1; page <= 8; ++page) {
            SCOPED_TRACE(page);
            const QRectF upright(0, 0, kQuadWidth, kQuadHeight);
            EXPECT_TRUE(ShowsQuadAt(RenderPage(pdf, page), upright, 40));
            EXPECT_TRUE(ShowsQuadAt(RenderPageUnsmoothed(pdf, page), upright, 40));
        }
        const std::vector<PdfImageObject> images = ImageObjects(ReadFile(pdf));
        ASSERT_EQ(images.size(), 8u);
        for (int i = 0; i < 8; ++i) {
            const PdfImageObject& image = images[size_t(i)];
            if (passThrough) {
                // Stored as the file holds it, byte for byte, on its side.
                EXPECT_TRUE(image.data == ReadFile(paths[i])) << paths[i].toStdString();
                // Orientations 5 to 8 sit at the indexes 4 to 7. Those files store the picture as
                // 100 x 200, and the stored size must stay so although the page is 200 x 100.
                EXPECT_EQ(QSize(image.width, image.height),
                          i >= 4 ? QSize(kQuadHeight, kQuadWidth) : QSize(kQuadWidth, kQuadHeight));
            } else {
                // Re-encoded data is already upright, so all eight pictures have the same stored
                // size whatever their tag was.
                EXPECT_EQ(QSize(image.width, image.height), QSize(kQuadWidth, kQuadHeight));
            }
        }
    }

    // Without the setting the page is the data as it is stored.
    settings.ApplyOrientation = 0;
    // Index 5 is orientation-6.jpg, stored as 100 x 200. The last loop pass left re-encoding on,
    // so this also shows that the encoder does not turn the pixels when the setting is off.
    ASSERT_EQ(Build({paths[5]}), 1);
    EXPECT_EQ(PageSizes(pdf), std::vector<QSizeF>{QSizeF(kQuadHeight, kQuadWidth)});
    // The page size alone would not tell a turned picture from an unturned one with exchanged
    // sides, so the content must fail the upright check as well.
    EXPECT_FALSE(ShowsQuadAt(RenderPage(pdf, 1), QRectF(0, 0, kQuadWidth, kQuadHeight), 40));
}

TEST_F(BuildJobTest, UprightSizeDecidesThePlacementAndTheScaling) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm, PdfTool::Mutool);
    // orientation-6.jpg is stored 100 x 200 and shows 200 x 100.
    const QString photo = E2eFixture("orientation-6.jpg");
    // With this paper format the picture has to be enlarged from 200 points to the page width.
    // Taking the stored 100 x 200 for the fit would give a tall picture instead of a wide one.
    settings.PaperFormat = 1;
    settings.EnlargeToFit = 1;
    for (const int64_t passThrough : {1, 0}) {
        SCOPED_TRACE(passThrough);
        settings.JpgNoRecompression = passThrough;
        ASSERT_EQ(Build({photo}), 1);
        ASSERT_TRUE(PassesQpdfCheck(pdf));
        // Fitted to the width of A4: 595 x 298 points, centred on the height.
        const float height = std::round(595.28f / 2);
        // (841.89 - 298) / 2 = 271.9, so the picture starts 272 points below the top edge.
        const QRectF drawn(0, std::round((841.89f - height) / 2), 595, height);
        EXPECT_TRUE(ShowsQuadAt(RenderPage(pdf, 1), drawn, 40));
        EXPECT_TRUE(ShowsQuadAt(RenderPageUnsmoothed(pdf, 1), drawn, 40));
    }
    settings.PaperFormat = 5;
    // Scaling does not apply to a file that is passed through, so this last part needs
    // re-encoding.
    settings.JpgNoRecompression = 0;
    // Half of the upright 200 x 100 is 100 x 50. If the stored width of 100 were held against the
    // limit of 150, the picture would not be scaled at all and the page would be 200 x 100.
    settings.ImageScaling = 50;
    settings.ResizeOnlyIfWider = 150; // the upright width, 200, is wider
    ASSERT_EQ(Build({photo}), 1);
    EXPECT_EQ(PageSizes(pdf), std::vector<QSizeF>{QSizeF(100, 50)});
    EXPECT_TRUE(ShowsQuadAt(RenderPage(pdf, 1), QRectF(0, 0, 100, 50), 40));
}

// Checks the colour at the centre of each quadrant of `rect`: top-left,
// top-right, bottom-left, bottom-right.
::testing::AssertionResult ShowsQuadrants(const QImage& page, const QRectF& rect,
                                          const std::array<QRgb, 4>& colours, int tolerance) {
    // A quarter of each side reaches the middle of the first quadrant, three quarters the middle
    // of the second. For a rectangle of 200 x 100 at the origin the points are (50, 25), (150,
    // 25), (50, 75) and (150, 75). The rectangle has to lie inside the page.
    const double qw = rect.width() / 4.0;
    const double qh = rect.height() / 4.0;
    const QPointF centres[4] = {
        rect.topLeft() + QPointF(qw, qh), rect.topLeft() + QPointF(3 * qw, qh),
        rect.topLeft() + QPointF(qw, 3 * qh), rect.topLeft() + QPointF(3 * qw, 3 * qh)};
    for (int i = 0; i < 4; ++i) {
        // A null page, left by a failed rendering, has no pixels to read. It is given the value 0
        // here and fails in the condition below.
        const QRgb seen = page.isNull() ? 0 : page.pixel(centres[i].toPoint());
        if (page.isNull() || ColourDistance(seen, colours[size_t(i)]) > tolerance) {
            // Stops at the first quadrant that is off. Its index follows the order of `centres`,
            // and the colours are printed in hexadecimal without their alpha.
            return ::testing::AssertionFailure()
                   << "quadrant " << i << " is #" << std::hex << (seen & 0xffffff) << ", expected #"
                   << (colours[size_t(i)] & 0xffffff);
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(BuildJobTest, TransparencyIsBlackWhiteOrKept) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm, PdfTool::Mutool);
    // The fixtures: red and blue opaque on the left, green at the top right
    // half transparent in alpha.png (opaque in the other two), the bottom
    // right fully transparent.
    constexpr QRgb red = 0xffff0000, green = 0xff00ff00, blue = 0xff0000ff;
    constexpr QRgb black = 0xff000000, white = 0xffffffff;
    // Mode 1 lays the picture on black, 2 on white, and 3 keeps the alpha. Half transparent green
    // becomes 008000 over black and 80ff80 over white. Kept transparency lets the white page show
    // through, so mode 3 expects the colours of mode 2.
    const struct {
        const char* fixture;
        int64_t mode;
        std::array<QRgb, 4> colours;
    } cases[] = {
        {"alpha.png", 1, {red, 0xff008000, blue, black}},
        {"alpha.png", 2, {red, 0xff80ff80, blue, white}},
        {"alpha.png", 3, {red, 0xff80ff80, blue, white}},
        {"alpha-palette.png", 1, {red, green, blue, black}},
        {"alpha-palette.png", 2, {red, green, blue, white}},
        {"alpha-palette.png", 3, {red, green, blue, white}},
        {"alpha.gif", 1, {red, green, blue, black}},
        {"alpha.gif", 2, {red, green, blue, white}},
        {"alpha.gif", 3, {red, green, blue, white}},
    };
    for (const auto& c : cases) {
        for (const int64_t jpeg : {1, 0}) {
            SCOPED_TRACE(testing::Message() << c.fixture << " mode " << c.mode << " jpeg " << jpeg);
            settings.TransparencyMode = c.mode;
            settings.JpgCompression = jpeg;
            ASSERT_EQ(Build({E2eFixture(c.fixture)}), 1);
            ASSERT_TRUE(PassesQpdfCheck(pdf));
            const QRectF rect(0, 0, kQuadWidth, kQuadHeight);
            // Lossless data needs room only for rounding when half transparent colours are mixed,
            // while JPEG also shifts the colours themselves.
            const int tolerance = jpeg ? 24 : 3;
            EXPECT_TRUE(ShowsQuadrants(RenderPage(pdf, 1), rect, c.colours, tolerance));
            EXPECT_TRUE(ShowsQuadrants(RenderPageUnsmoothed(pdf, 1), rect, c.colours, tolerance));

            // Kept, the alpha is a soft mask of its own: 8-bit grey Flate data.
            const QByteArray bytes = ReadFile(pdf);
            const std::vector<PdfImageObject> images = ImageObjects(bytes);
            // The mask is an image object of its own, so keeping the alpha gives two objects for
            // one page: the picture first, then its mask.
            ASSERT_EQ(images.size(), c.mode == 3 ? 2u : 1u);
            EXPECT_EQ(bytes.contains("/SMask "), c.mode == 3);
            if (c.mode == 3) {
                EXPECT_EQ(images[0].filter, jpeg ? "DCTDecode" : "FlateDecode");
                EXPECT_EQ(images[1].filter, "FlateDecode");
                const QByteArray alpha = DecodedStream(pdf, images[1].number);
                ASSERT_EQ(alpha.size(), kQuadWidth * kQuadHeight);
                // The first pixel lies in the opaque top left quadrant and the last in the fully
                // transparent bottom right one, so a mask stored inverted or upside down would
                // fail.
                EXPECT_EQ(uchar(alpha[0]), 255);
                EXPECT_EQ(uchar(alpha[kQuadWidth * kQuadHeight - 1]), 0);
                // The log counts the mask with the page's data, each PNG
                // whole: signature, header, chunk frame and end are 57 bytes
                // around the pixel stream the PDF keeps.
                const qint64 stored =
                    images[0].data.size() + (jpeg ? 0 : 57) + images[1].data.size() + 57;
                // 8 bytes of signature, 25 of header chunk, 12 around the data and 12 of end chunk
                // make the 57. They are added for each stream that came from a PNG: for the mask
                // in both cases, for the picture only when it is not a JPEG.
                EXPECT_EQ(ItemLines(Log()),
                          QStringList{PageLine(1, E2eFixture(c.fixture), stored)});
            }
            const QStringList lines = Log();
            // Black is the case without a line: in mode 1 neither of the two texts may appear in
            // the log.
            EXPECT_EQ(lines.contains(QStringLiteral("Transparency = White")), c.mode == 2);
            EXPECT_EQ(lines.contains(QStringLiteral("Transparency = Kept (soft mask)")),
                      c.mode == 3);
        }
    }
}

TEST_F(BuildJobTest, KeptTransparencyIsScaledAndPlacedWithItsImage) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm, PdfTool::Mutool);
    settings.TransparencyMode = 3;
    settings.JpgCompression = 0;
    settings.ImageScaling = 50;
    settings.PaperFormat = 1;
    settings.DisplayHeader = 1;
    ASSERT_EQ(Build({E2eFixture("alpha.png"), E2eFixture("quad.png")}), 1);
    ASSERT_TRUE(PassesQpdfCheck(pdf));
    const std::vector<PdfImageObject> images = ImageObjects(ReadFile(pdf));
    // The three are the first picture, its mask and the second picture. The second one has no
    // transparent pixels, and a mask for it would only add a fourth object.
    ASSERT_EQ(images.size(), 3u) << "an opaque image gets no mask";
    // Index 1 is the mask. It has to be scaled along with its picture, from 200 x 100 to 100 x 50.
    EXPECT_EQ(QSize(images[1].width, images[1].height), QSize(100, 50));
    // 100 x 50 centred on the height left by the header bands.
    const float top = std::round((841.89f - 2 * kBand - 50) / 2 + kBand);
    // (595.28 - 100) / 2 = 247.6 gives a left edge of 248, and (841.89 - 56.69 - 50) / 2 + 28.35 =
    // 395.9 gives a top edge of 396.
    const QRectF drawn(std::round((595.28f - 100) / 2), top, 100, 50);
    const std::array<QRgb, 4> colours = {0xffff0000, 0xff80ff80, 0xff0000ff, 0xffffffff};
    EXPECT_TRUE(ShowsQuadrants(RenderPageUnsmoothed(pdf, 1), drawn, colours, 8));
    EXPECT_TRUE(ShowsQuadrants(RenderPage(pdf, 1), drawn, colours, 8));
    EXPECT_TRUE(ShowsQuadAt(RenderPage(pdf, 2), drawn, 8));
}

TEST_F(BuildJobTest, BookmarksNameEveryPageAfterItsFile) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm, PdfTool::Mutool);
    // The names hold accented letters, characters outside Latin-1, and round brackets, which
    // enclose strings in a PDF. The titles thus try both the text encoding and the escaping.
    const QStringList names = {QStringLiteral("\u00c9t\u00e9 1.png"), QStringLiteral("plain.gif"),
                               QStringLiteral("\u65e5\u672c (2).jpg")};
    const QStringList paths = {CopyE2eFixture("quad.png", m_dir.path(), names[0]),
                               CopyE2eFixture("quad.gif", m_dir.path(), names[1]),
                               CopyE2eFixture("quad.jpg", m_dir.path(), names[2])};
    settings.PaperFormat = 1;
    for (const int64_t bookmarks : {1, 0}) {
        SCOPED_TRACE(bookmarks);
        settings.Bookmarks = bookmarks;
        // A missing file between them gets no page and no entry.
        ASSERT_EQ(Build({paths[0], Path("gone.png"), paths[1], paths[2]}), 1);
        ASSERT_TRUE(PassesQpdfCheck(pdf));
        const QJsonArray outlines = Outlines(pdf);
        // Without bookmarks the list must be empty, and the loop below then has nothing to check.
        ASSERT_EQ(outlines.size(), bookmarks ? 3 : 0);
        for (int i = 0; i < outlines.size(); ++i) {
            const QJsonObject entry = outlines[i].toObject();
            EXPECT_EQ(entry.value(QStringLiteral("title")).toString(), names[i]);
            // Page numbers count from 1 and only pages that were made: plain.gif is the third item
            // of the list but has to point at page 2.
            EXPECT_EQ(entry.value(QStringLiteral("destpageposfrom1")).toInt(), i + 1);
            EXPECT_TRUE(entry.value(QStringLiteral("kids")).toArray().isEmpty());
        }
        // This entry makes a reader open with the bookmark panel showing, so it may only be there
        // when bookmarks were asked for.
        EXPECT_EQ(ReadFile(pdf).contains("/PageMode /UseOutlines"), bookmarks == 1);
        EXPECT_TRUE(HasSummary(Log(), 3, 0, 1));
    }
}

TEST_F(BuildJobTest, DownScalesOnlyImagesWiderThanTheLimit) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm);
    // wide.png is 401 x 301.
    QImage thin(5, 40, QImage::Format_RGB888);
    thin.fill(QColor(0x33, 0x66, 0xcc));
    const QString thinPath = Path(QStringLiteral("thin.png"));
    ASSERT_TRUE(thin.save(thinPath));
    // Each row gives the picture, the percentage, the width limit and the expected size. 50 % of
    // 401 x 301 is 200.5 x 150.5, cut to 200 x 150; 10 % gives 40 x 30. A limit of 0 means that
    // each width is scaled.
    const struct {
        QString image;
        int64_t scaling;
        int64_t onlyIfWider;
        QSizeF page;
    } cases[] = {
        {E2eFixture("wide.png"), 50, 0, {200, 150}},   // halves truncate
        {E2eFixture("wide.png"), 50, 400, {200, 150}}, // 401 is wider than 400
        {E2eFixture("wide.png"), 50, 401, {401, 301}}, // as wide as the limit: kept
        {E2eFixture("wide.png"), 100, 0, {401, 301}},
        {E2eFixture("wide.png"), 10, 0, {40, 30}},
        {thinPath, 10, 0, {1, 4}}, // half a pixel wide keeps one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.image.toStdString() << " " << c.scaling << "% above " << c.onlyIfWider);
        settings.ImageScaling = c.scaling;
        settings.ResizeOnlyIfWider = c.onlyIfWider;
        ASSERT_EQ(Build({c.image}), 1) << messages.texts.join('\n').toStdString();
        ASSERT_TRUE(PassesQpdfCheck(pdf));
        EXPECT_EQ(PageSizes(pdf), std::vector<QSizeF>{c.page});
        const std::vector<PdfImageObject> images = ImageObjects(ReadFile(pdf));
        ASSERT_EQ(images.size(), 1u);
        // One pixel takes one point on these pages, so the stored picture has to have the size of
        // the page. A picture merely drawn smaller would pass the page check but not this one.
        EXPECT_EQ(QSizeF(images[0].width, images[0].height), c.page);
        const QImage page = RenderPage(pdf, 1);
        // Both pictures have this colour in the middle. On the smallest page, 1 x 4, the sampled
        // point is (0, 2), which is still inside.
        EXPECT_LE(ColourDistance(page.pixel(page.width() / 2, page.height() / 2), 0xff3366cc), 8);
        const QStringList lines = Log();
        EXPECT_TRUE(lines.contains(QStringLiteral("Resizing = %1 %").arg(c.scaling)));
        // The limit gets a line in the log only when one is set, so the rows with 0 must not have
        // it.
        EXPECT_EQ(lines.contains(QStringLiteral("Resize only if width > %1").arg(c.onlyIfWider)),
                  c.onlyIfWider > 0);
    }
}

TEST_F(BuildJobTest, PlacesTheImageOnEveryPaperFormat) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm, PdfTool::Pdftotext);
    const struct {
        int64_t format;
        float width;
        float height;
    } formats[] = {
        {1, 595.28f, 841.89f}, {2, 841.89f, 1190.55f}, {3, 612.0f, 792.0f}, {4, 612.0f, 1008.0f}};
    enum Line { NoLine, Header, Footer };
    settings.HeaderDisplayWhat = 1;
    const QString image = E2eFixture("quad.png");
    // Four formats, two orientations and three kinds of line make 24 builds, each of which sets
    // all the fields that differ, so nothing is left over from the build before.
    for (const auto& format : formats) {
        for (const int64_t orientation : {1, 2}) {
            for (const Line line : {NoLine, Header, Footer}) {
                SCOPED_TRACE(testing::Message() << "format " << format.format << " orientation "
                                                << orientation << " line " << line);
                settings.PaperFormat = format.format;
                settings.PaperOrientation = orientation;
                settings.DisplayHeader = line == NoLine ? 0 : 1;
                // The value 2 prints the line at the bottom and 1 at the top. Without a line the
                // value has no effect, as the header is switched off altogether.
                settings.HeaderDisplayWhere = line == Footer ? 2 : 1;
                ASSERT_EQ(Build({image}), 1);
                ASSERT_TRUE(PassesQpdfCheck(pdf));

                // The second orientation exchanges the sides of the paper: the first format
                // becomes 841.89 wide and 595.28 high.
                const float width = orientation == 1 ? format.width : format.height;
                const float height = orientation == 1 ? format.height : format.width;
                const std::vector<QSizeF> sizes = PageSizes(pdf);
                ASSERT_EQ(sizes.size(), 1u);
                EXPECT_NEAR(sizes[0].width(), width, 0.01);
                EXPECT_NEAR(sizes[0].height(), height, 0.01);

                // Smaller than the page, the image keeps its size and is centred
                // on the height left by the bands.
                const float usable = line == NoLine ? height : height - 2 * kBand;
                const float left = std::round((width - kQuadWidth) / 2);
                const float top =
                    std::round((usable - kQuadHeight) / 2 + (line == NoLine ? 0 : kBand));
                const QImage page = RenderPage(pdf, 1);
                EXPECT_TRUE(ShowsQuadAt(page, QRectF(left, top, kQuadWidth, kQuadHeight), 8));

                // Cut down to 28 whole pixels, so the strips searched for text do not reach past
                // the bands.
                const int band = int(kBand);
                const QRect topBand(0, 0, page.width(), band);
                const QRect bottomBand(0, page.height() - band, page.width(), band);
                // Both strips are looked at in each build, so a line printed in the wrong band, or
                // in both, fails as well as a missing one.
                EXPECT_EQ(HasDarkPixels(page, topBand), line == Header);
                EXPECT_EQ(HasDarkPixels(page, bottomBand), line == Footer);
                const QString text = PdfText(pdf);
                EXPECT_EQ(text.contains("quad.png"), line != NoLine) << text.toStdString();
                EXPECT_EQ(ItemLines(Log()).size(), 1);
            }
        }
    }
}

TEST_F(BuildJobTest, PaperlessPagesTakeTheImageSizeInBothOrientations) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm, PdfTool::Pdftotext);
    settings.PaperFormat = 5;
    settings.DisplayHeader = 1; // never drawn on a Paperless page
    for (const int64_t orientation : {1, 2}) {
        SCOPED_TRACE(orientation);
        // On real paper the second value exchanges width and height. Here both passes expect the
        // same sizes, so a swap would fail in the second.
        settings.PaperOrientation = orientation;
        ASSERT_EQ(Build({E2eFixture("quad.png"), E2eFixture("wide.png")}), 1);
        ASSERT_TRUE(PassesQpdfCheck(pdf));
        EXPECT_EQ(PageSizes(pdf), (std::vector<QSizeF>{{200, 100}, {401, 301}}));
        EXPECT_TRUE(ShowsQuadAt(RenderPage(pdf, 1), QRectF(0, 0, kQuadWidth, kQuadHeight), 40));
        // The header is switched on for both passes, and still no text may be found anywhere in
        // the PDF.
        EXPECT_TRUE(PdfText(pdf).trimmed().isEmpty());
        EXPECT_FALSE(Log().contains(QStringLiteral("Orientation = Portrait")));
        EXPECT_TRUE(Log().contains(QStringLiteral("Paper format = Paperless")));
    }
}

TEST_F(BuildJobTest, TheSameFileTwiceIsStoredOnce) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm);
    // The re-encoded data is what is looked at, larger than the file or not.
    settings.KeepSmallerJpeg = 0;
    const QString image = E2eFixture("quad.jpg");
    ASSERT_EQ(Build({image, image}), 1);
    ASSERT_TRUE(PassesQpdfCheck(pdf));
    EXPECT_EQ(PageSizes(pdf).size(), 2u);
    const std::vector<PdfImageObject> images = ImageObjects(ReadFile(pdf));
    // Two pages but one image object: the second page has to refer to the data of the first
    // instead of storing it again.
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(ShowsQuadAt(RenderPage(pdf, 2), QRectF(0, 0, kQuadWidth, kQuadHeight), 40));
    // Each page's line counts the full size of the data, although the PDF holds it only once.
    EXPECT_EQ(ItemLines(Log()), QStringList({PageLine(1, image, images[0].data.size()),
                                             PageLine(2, image, images[0].data.size())}));
}

TEST_F(BuildJobTest, ReportsMissingAndNonImageFiles) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo);
    const QString missing = Path(QStringLiteral("gone.jpg"));
    const QString text = E2eFixture("not-an-image.txt");
    const QString image = E2eFixture("quad.png");
    // The one good file stands between the two bad ones, so the build has to go on after a missing
    // file and also finish properly after an unsupported one.
    ASSERT_EQ(Build({missing, image, text}), 1);
    ASSERT_TRUE(PassesQpdfCheck(pdf));
    EXPECT_EQ(PageSizes(pdf).size(), 1u);
    // The counter moves for each item of the list, also for those that give no page, so it always
    // ends at the total.
    EXPECT_EQ(progress.counters,
              QStringList({"1 of 3 gone.jpg", "2 of 3 quad.png", "3 of 3 not-an-image.txt"}));
    // Only pages give a chance to cancel.
    EXPECT_EQ(progress.polls, 1);

    const std::vector<PdfImageObject> images = ImageObjects(ReadFile(pdf));
    ASSERT_EQ(images.size(), 1u);
    const QStringList lines = Log();
    // Page numbers count only the pages made, so the second item becomes page 1. Lines of files
    // left out stand at their place in the list.
    EXPECT_EQ(ItemLines(lines),
              QStringList({QStringLiteral("[ERR] %1 is missing !").arg(missing),
                           PageLine(1, image, images[0].data.size()),
                           QStringLiteral("[ERR] %1 skipped, unsupported file type !").arg(text)}));
    EXPECT_TRUE(HasSummary(lines, 1, 1, 1));
    EXPECT_EQ(log.pagesAdded, 1);
    EXPECT_EQ(log.filesSkipped, 1);
    EXPECT_EQ(log.filesMissing, 1);
    // The message is compared whole, with its pairs of carriage return and line feed, so a change
    // of wording or spacing has to be made here too.
    EXPECT_EQ(messages.texts, QStringList{"There were some errors processing the files ...\r\n\r\n"
                                          "Files skipped : 1\r\n\r\n"
                                          "Files missing : 1\r\n\r\n"
                                          "Please see the log  \"" +
                                          pdf + ".log\"\r\n\r\nfor more info.\r\n"});
}

// A system whose HEIF library lacks a decoder skips the files that need it,
// each with the decoder it lacks, and makes the pages of the rest.
TEST_F(BuildJobTest, SkipsHeifFilesWhoseDecoderIsMissing) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf);
    const QImage quad(E2eFixture("quad.png"));
    HeifOptions avifOptions;
    avifOptions.coding = HeifCoding::Av1;
    const QString heic = Path("photo.heic");
    const QString avif = Path("photo.avif");
    ASSERT_TRUE(WriteFile(heic, MakeHeif(quad)));
    ASSERT_TRUE(WriteFile(avif, MakeHeif(quad, avifOptions)));
    const QString image = E2eFixture("quad.png");
    // The switch is not part of the fixture and outlives the test. It is therefore set back right
    // after the build, before an assertion can leave the function and let later tests run without
    // decoders.
    imaging::PretendHeifDecodersMissing(true, true);
    const int result = Build({heic, image, avif});
    imaging::PretendHeifDecodersMissing(false, false);
    ASSERT_EQ(result, 1);
    ASSERT_TRUE(PassesQpdfCheck(pdf));
    const std::vector<PdfImageObject> images = ImageObjects(ReadFile(pdf));
    ASSERT_EQ(images.size(), 1u);
    const QStringList lines = Log();
    EXPECT_EQ(
        ItemLines(lines),
        QStringList(
            {QStringLiteral("[ERR] %1 skipped, no HEIC decoder on this system !").arg(heic),
             PageLine(1, image, images[0].data.size()),
             QStringLiteral("[ERR] %1 skipped, no AVIF decoder on this system !").arg(avif)}));
    EXPECT_TRUE(HasSummary(lines, 1, 2, 0));
    // The reasons are also kept in the build's state, in the order of the list, without the path
    // and the exclamation mark that the log adds.
    ASSERT_EQ(log.filesLeftOut.size(), 2u);
    EXPECT_EQ(log.filesLeftOut[0].second, "no HEIC decoder on this system");
    EXPECT_EQ(log.filesLeftOut[1].second, "no AVIF decoder on this system");
}

TEST_F(BuildJobTest, LeavesNoPdfWhenEveryItemIsMissing) {
    // Having no page to write is not a failure of the build itself, so the result is still 1 and
    // the details are left to the log and the message.
    ASSERT_EQ(Build({Path("a.jpg"), Path("b.jpg")}), 1);
    EXPECT_FALSE(QFileInfo::exists(pdf));
    const QStringList lines = Log();
    EXPECT_TRUE(lines.contains(QStringLiteral("Output file       : Not available.")));
    EXPECT_TRUE(HasSummary(lines, 0, 0, 2));
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains(QStringLiteral("Files missing : 2\r\n")));
}

TEST_F(BuildJobTest, CancelAfterTheFirstPageWritesNothing) {
    // An older PDF stands at the target, so the test can tell an untouched file from one that was
    // emptied or removed on the way to the cancel.
    ASSERT_TRUE(WriteFile(pdf, "an older file"));
    // The first poll comes after the first page, so one page is already made when the build stops.
    progress.cancelAtPoll = 1;
    ASSERT_EQ(Build({E2eFixture("quad.png"), E2eFixture("quad.jpg"), E2eFixture("wide.png")}), 1);
    EXPECT_EQ(ReadFile(pdf), "an older file");
    EXPECT_EQ(progress.savingShown, 0);
    // The second item was not even begun, while the page made before the cancel still has its line
    // and is counted in the summary below.
    EXPECT_EQ(progress.counters.size(), 1);
    const QStringList lines = Log();
    EXPECT_EQ(ItemLines(lines).size(), 1);
    EXPECT_TRUE(HasSummary(lines, 1, 0, 0, QStringLiteral("CANCELLED")));
    // The older file at the PDF's name is not this build's output.
    EXPECT_TRUE(lines.contains(QStringLiteral("Output file       : Not available.")));
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_EQ(FileEntries(m_dir.path()), QStringList({"out.pdf", "out.pdf.log"}))
        << "a temporary file is left";
}

// Text recognition shows in the progress text and in each page's log line;
// a cancel asked while a page is recognised stops the recognition there, and
// the build at the next poll.
TEST_F(BuildJobTest, RecognisingTextIsShownAndStopsAtACancel) {
    const QString photo = Path(QStringLiteral("words.jpg"));
    // Draws a page with three known words, which the recognition has to count. The call returns
    // the tool's exit code, or a negative number when it cannot be run, so a missing tool fails
    // here and not later in the recognition.
    ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/convert-im6.q16"),
                                {"-size", "900x300", "xc:white", "-font", "DejaVu-Sans",
                                 "-pointsize", "48", "-fill", "black", "-draw",
                                 "text 60,160 'Recognised words here'", photo}),
              0);
    settings.Ocr = 1;
    ASSERT_EQ(Build({photo}), 1);
    ASSERT_EQ(progress.titles.size(), 1);
    EXPECT_TRUE(progress.titles[0].startsWith(
        QStringLiteral("Building PDF, recognising text ...  ( Free memory = ")))
        << progress.titles[0].toStdString();
    QStringList lines = ItemLines(Log());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("; OCR: 3 words"))) << lines[0].toStdString();

    // A fresh object sets the poll count and the recorded titles back to the start; otherwise the
    // cancel at poll 1 would never come.
    progress = ScriptedProgress();
    // The request is there from the start, so the recognition of the first page gives up at once.
    // The poll after that page then ends the build before the second one.
    progress.cancelAsked = true;
    progress.cancelAtPoll = 1;
    ASSERT_EQ(Build({photo, photo}), 1);
    EXPECT_EQ(progress.savingShown, 0);
    lines = ItemLines(Log());
    ASSERT_EQ(lines.size(), 1);
    // The page is kept and logged, but without the note on recognised words, since its recognition
    // was broken off.
    EXPECT_FALSE(lines[0].contains(QStringLiteral("OCR"))) << lines[0].toStdString();

    settings.Ocr = 0;
    progress = ScriptedProgress();
    ASSERT_EQ(Build({photo}), 1);
    EXPECT_TRUE(
        progress.titles[0].startsWith(QStringLiteral("Building PDF ...  ( Free memory = ")));
}

TEST_F(BuildJobTest, WithoutLeaveToReplaceAFileThatAppearsIsKept) {
    const QByteArray other = "another program's file";
    replaceExistingPdf = false;
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "there when the run starts" : "appearing while it runs");
        // Clears what the pass before left, so that the second pass really starts without a file
        // at the target.
        QFile::remove(pdf);
        messages.texts.clear();
        progress = ScriptedProgress();
        if (before) {
            ASSERT_TRUE(WriteFile(pdf, other));
        } else {
            // Polls come after a page, so the file appears when any check at the start is already
            // past. Only a check at the save can still notice it.
            progress.onPoll = [&] { WriteFile(pdf, other); };
        }
        EXPECT_EQ(Build({E2eFixture("quad.png"), E2eFixture("quad.jpg")}), 0);
        EXPECT_EQ(ReadFile(pdf), other);
        // Both passes expect the same text: for the user it makes no difference when the file
        // appeared.
        EXPECT_EQ(messages.texts,
                  QStringList{QStringLiteral("The PDF was not saved: a file of its name exists.") +
                              "\r\n\r\n" + pdf + "\r\n\r\nThat file was left as it is."});
        // Nor is this run's log left beside a PDF that is not its own.
        EXPECT_EQ(FileEntries(m_dir.path()), QStringList{"out.pdf"});
    }
}

TEST_F(BuildJobTest, AnotherRunOfThePdfGoesFirst) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf);
    // Plays the other run by holding the lock itself. The lock is taken on the log's name, which
    // belongs to exactly one PDF.
    BuildLogLock otherRun;
    ASSERT_EQ(otherRun.acquire(pdf + ".log", {}), BuildLogLock::Outcome::Locked);

    ASSERT_EQ(Build({E2eFixture("quad.png")}), 0);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].startsWith("Another run is writing this PDF:\r\n\r\n" + pdf));
    // The refusal comes before the progress window, so it does not flash up for a run that never
    // starts.
    EXPECT_EQ(progress.windowsOpened, 0);

    // Waiting, the run can be cancelled before it starts.
    waitForOtherRun = true;
    // Nothing was polled by the refused build, so the count starts from 0 here. Without the lock
    // no page is begun, and each of the three polls belongs to the waiting.
    progress.cancelAtPoll = 3;
    ASSERT_EQ(Build({E2eFixture("quad.png")}), 1);
    EXPECT_EQ(progress.polls, 3);
    EXPECT_EQ(progress.windowsOpened, 0);
    EXPECT_FALSE(QFileInfo::exists(pdf));

    // Or it starts once the other run is done.
    progress = ScriptedProgress();
    // The lock is let go at the first poll of the waiting run, which then has to notice this by
    // itself and go on to build the PDF.
    progress.onPoll = [&] { otherRun.release(); };
    ASSERT_EQ(Build({E2eFixture("quad.png")}), 1);
    EXPECT_TRUE(PassesQpdfCheck(pdf));
    EXPECT_TRUE(HasSummary(Log(), 1, 0, 0));
}

TEST_F(BuildJobTest, RefusesToWriteOverAnInput) {
    const QString input = CopyE2eFixture(QStringLiteral("quad.png"), m_dir.path());
    const QString logNamedInput =
        CopyE2eFixture(QStringLiteral("quad.jpg"), m_dir.path(), QStringLiteral("book.pdf.log"));
    const QByteArray before = ReadFile(input);
    // The cases are the input itself, the same file spelled differently, and a PDF whose log would
    // fall on an input. The folder `sub` does not exist, so the second path matches only once its
    // dots are resolved as text.
    const struct {
        QString pdfPath;
        QString item;
    } cases[] = {
        {input, input},
        {m_dir.path() + "/./sub/../quad.png", input},
        {Path("book.pdf"), logNamedInput},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pdfPath.toStdString());
        messages.texts.clear();
        // The endangered file is second in the list, so a check of the first item alone would miss
        // it.
        ASSERT_EQ(Build({E2eFixture("quad.jpg"), c.item}, c.pdfPath), 0);
        ASSERT_EQ(messages.texts.size(), 1);
        EXPECT_TRUE(messages.texts[0].contains(c.item));
        EXPECT_EQ(progress.windowsOpened, 0);
    }
    // The message alone does not prove that nothing was touched, so both inputs are compared with
    // what they held before, and no new file may have appeared.
    EXPECT_EQ(ReadFile(input), before);
    EXPECT_EQ(ReadFile(logNamedInput), ReadFile(E2eFixture("quad.jpg")));
    EXPECT_FALSE(QFileInfo::exists(input + ".log"));
    EXPECT_FALSE(QFileInfo::exists(Path("book.pdf")));
}

TEST_F(BuildJobTest, AsksOnceWhenMemoryRunsLow) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo);
    // The first reading sets the threshold at a twentieth of it; every later
    // one is below.
    const struct {
        // Whether the check is switched on at all; with 0 the same low readings must pass without
        // a question.
        int64_t memoryLoad;
        bool goOn;
        int questions;
        int pages;
        bool written;
    } cases[] = {
        {1, true, 1, 3, true},
        {1, false, 1, 1, false},
        {0, false, 0, 3, true},
    };
    // A yes is asked for once and then covers the remaining pages. A no stops the build after the
    // first page and writes nothing, as a cancel does.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.memoryLoad << " " << c.goOn);
        // Removes the PDF of the pass before, so that its existence below tells about this build
        // only.
        QFile::remove(pdf);
        progress = ScriptedProgress();
        // 2000 / 20 = 100 is the threshold, and 50 lies below it.
        progress.freeMemory = {2000, 50};
        progress.continueOnLowMemory = c.goOn;
        settings.MemoryLoad = c.memoryLoad;
        ASSERT_EQ(Build({E2eFixture("quad.png"), E2eFixture("quad.jpg"), E2eFixture("quad.gif")}),
                  1);
        EXPECT_EQ(progress.lowMemoryQuestions, c.questions);
        EXPECT_EQ(log.pagesAdded, c.pages);
        EXPECT_EQ(QFileInfo::exists(pdf), c.written);
        if (c.written) {
            EXPECT_TRUE(PassesQpdfCheck(pdf));
            EXPECT_EQ(PageSizes(pdf).size(), size_t(c.pages));
        }
    }
}

TEST_F(BuildJobTest, ReportsAPdfThatCannotBeWrittenWithItsPathAndReason) {
    const QString unwritable = Path(QStringLiteral("no-such-folder/out.pdf"));
    // Build calls BuildPdf directly, without the check of the target that RunBuildCommand makes
    // first, so the missing folder is noticed only at the save.
    ASSERT_EQ(Build({E2eFixture("quad.png")}, unwritable), 0);
    EXPECT_EQ(messages.texts,
              QStringList{"File creation error\r\n\r\nin pdf_Save() on line 1187.\r\n"
                          "\r\nDo you have the PDF already open in the reader ?\r\n\r\n" +
                          unwritable + ": No such file or directory"});
    EXPECT_FALSE(QFileInfo::exists(unwritable));
}

// A photo that goes in unchanged is copied at the save: one changed in place
// meanwhile is named, and no PDF is written from it.
TEST_F(BuildJobTest, APhotoChangedBeforeTheSaveIsNamedAndNothingIsWritten) {
    settings.JpgNoRecompression = 1;
    const QString photo = Path(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(QFile::copy(E2eFixture("quad.jpg"), photo));
    // An older PDF at the target shows whether the failed save leaves it alone.
    ASSERT_TRUE(WriteFile(pdf, "previous"));
    // The hook runs inside the save, at the step where data is being written. By then the page has
    // long been prepared from the unchanged photo, so only a second look at the file can find the
    // change.
    pdf_SetSaveHookForTesting([&](PdfSaveStep step) {
        if (step == PdfSaveStep::Writing) {
            QFile file(photo);
            // Inside the lambda a failed assertion leaves only the lambda, so the build would
            // still go on to its end.
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write("appended by another program");
        }
    });
    const int result = Build({photo});
    // The hook is not part of the fixture. It is taken out before the first assertion, because it
    // refers to local variables and would otherwise also act on the saves of later tests.
    pdf_SetSaveHookForTesting({});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(messages.texts,
              QStringList{"File I/O error\r\n\r\nin pdf_Save() on line 1213.\r\n"
                          "\r\n\r\n" +
                          photo + ": the file changed while the PDF was being made"});
    EXPECT_EQ(ReadFile(pdf), QByteArray("previous"));
    const QStringList lines = Log();
    EXPECT_TRUE(lines.contains(QStringLiteral("Output file       : Not available.")));
    // The page counts as made, since the failure came only at the save. The summary names the
    // reason in place of the usual result.
    EXPECT_TRUE(HasSummary(lines, 1, 0, 0,
                           "FAILED: File I/O error in pdf_Save() on line 1213. " + photo +
                               ": the file changed while the PDF was being made"));
}

// The folder checked before the build goes away while the pages are made.
TEST_F(BuildJobTest, AFolderGoneBeforeTheSaveIsNamedWithTheReason) {
    const QString folder = Path(QStringLiteral("album"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/out.pdf");
    // Runs at the poll after the page, when the check of the target has already passed because the
    // folder was still there.
    progress.onPoll = [&] { QDir(folder).removeRecursively(); };
    std::vector<FileItem> one(1);
    one[0].path = E2eFixture("quad.png");
    one[0].name = QStringLiteral("quad.png");
    const BuildOutcome failed = RunBuildCommand(settings, one, target, progress, messages);
    EXPECT_EQ(failed.result, 0);
    // Tells a failure at the save from a target that was refused at the start. In both cases the
    // result is 0, so only this flag keeps them apart.
    EXPECT_FALSE(failed.outputRefused);
    EXPECT_EQ(progress.windowsOpened, 1);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].startsWith("File creation error\r\n"));
    EXPECT_TRUE(
        messages.texts[0].endsWith("\r\nDo you have the PDF already open in the reader ?\r\n\r\n" +
                                   target + ": No such file or directory"))
        << messages.texts[0].toStdString();
}

TEST_F(BuildJobTest, AnOutputThatCannotBeCreatedIsRefusedBeforeAnyPage) {
    const QString aFile = Path(QStringLiteral("a-file"));
    ASSERT_TRUE(WriteFile(aFile, "not a folder"));
    struct Case {
        QString path;
        QString reason;
    };
    // Each path fails for a different reason of the system, and the message has to hand that
    // reason on: a missing folder, a folder in place of a file, and a file in place of a folder.
    std::vector<Case> cases = {
        {Path("missing/out.pdf"), "No such file or directory"},
        {m_dir.path(), "Is a directory"},
        {aFile + "/out.pdf", "Not a directory"},
    };
    // Whoever may write anywhere cannot be kept out of a folder.
    const QString readOnly = Path(QStringLiteral("read-only"));
    if (::geteuid() != 0) {
        ASSERT_TRUE(QDir().mkpath(readOnly));
        // The folder can be entered and listed but takes no new file.
        ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
        cases.push_back({readOnly + "/out.pdf", "Permission denied"});
    }
    std::vector<FileItem> one(1);
    one[0].path = E2eFixture("quad.png");
    one[0].name = QStringLiteral("quad.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        messages.texts.clear();
        const BuildOutcome outcome = RunBuildCommand(settings, one, c.path, progress, messages);
        EXPECT_TRUE(outcome.outputRefused);
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(messages.texts, QStringList{OutputRefusedText(c.path, c.reason)});
        EXPECT_TRUE(messages.texts[0].contains(c.path + ": " + c.reason));
        // Neither a window nor a counter may have appeared, as the refusal comes before any page
        // is looked at. Both are counted over all the cases, so one that gets further fails here.
        EXPECT_EQ(progress.windowsOpened, 0);
        EXPECT_TRUE(progress.counters.isEmpty());
    }
    // For root the read-only folder was never made, so only the first of the two names is
    // expected.
    EXPECT_EQ(FolderEntries(m_dir.path()),
              QStringList({"a-file", "read-only"}).mid(0, ::geteuid() != 0 ? 2 : 1))
        << "no log and no trace of the check";

    // The check leaves the file it tried as it found it: an old PDF stays
    // when the build is cancelled, and a new name leaves nothing behind.
    progress.cancelAtPoll = 1;
    ASSERT_TRUE(WriteFile(pdf, "an older file"));
    EXPECT_EQ(RunBuildCommand(settings, one, pdf, progress, messages).result, 1);
    EXPECT_EQ(ReadFile(pdf), "an older file");
    // The count goes on from build to build, so it is set back for the cancel at poll 1 to come
    // again.
    progress.polls = 0;
    const QString fresh = Path(QStringLiteral("fresh.pdf"));
    EXPECT_EQ(RunBuildCommand(settings, one, fresh, progress, messages).result, 1);
    EXPECT_FALSE(QFileInfo::exists(fresh));
    if (::geteuid() != 0) {
        // Gives the owner full access again before the temporary folder is removed.
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

// A PNG whose text chunk fails its checksum: libpng warns and reads on.
QByteArray PngWithDamagedTextChunk() {
    QImage image(8, 8, QImage::Format_RGB888);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The length is given because the text holds a null byte, where a plain literal would end: 7
    // letters, the null and 7 more letters make 15.
    const QByteArray body("Comment\0damaged", 15);
    QByteArray chunk;
    // A chunk starts with its length as four bytes, highest first. 15 fits into the last one, so
    // the others are 0. The length counts the body only, not the type or the checksum.
    chunk.append(char(0)).append(char(0)).append(char(0)).append(char(body.size()));
    // The last four bytes stand where the checksum belongs and do not match the content. The chunk
    // is not needed for the pixels, so the picture can still be decoded.
    chunk.append("tEXt").append(body).append("\xde\xad\xbe\xef", 4);
    // After the signature (8 bytes) and the header chunk (25 bytes).
    return png.left(33) + chunk + png.mid(33);
}

TEST_F(BuildJobTest, LibraryWarningsAboutAPageGoIntoTheLog) {
    const QString damaged = Path(QStringLiteral("damaged.png"));
    ASSERT_TRUE(WriteFile(damaged, PngWithDamagedTextChunk()));
    const QString image = E2eFixture("quad.png");
    // The same log is expected for both values of `responsive`, so the warning has to find its
    // page however the work is run.
    for (const bool onThread : {false, true}) {
        SCOPED_TRACE(onThread);
        progress.responsive = onThread;
        ASSERT_EQ(Build({image, damaged}), 1);
        const QStringList lines = Log();
        const QString warning =
            "[WRN] " + damaged + ": qt.gui.imageio: libpng warning: tEXt: CRC error";
        // Exactly once, so a warning is neither lost nor written a second time for the same page.
        ASSERT_EQ(lines.count(warning), 1) << lines.join('\n').toStdString();
        const qsizetype at = lines.indexOf(warning);
        // Makes sure that there is a line before the warning, as the next check reads it. The
        // warning has to stand after the line of page 1 and right before the line of its own page.
        ASSERT_GT(at, 0);
        EXPECT_TRUE(lines[at - 1].startsWith("[OK] Page 1: " + image));
        EXPECT_TRUE(lines[at + 1].startsWith("[OK] Page 2: " + damaged));
        EXPECT_TRUE(HasSummary(lines, 2, 0, 0));
    }
}

TEST_F(BuildJobTest, CleansUpAfterTheRun) {
    settings.DeleteLogIfSuccessful = 1;
    settings.RememberLastDirectory = 1;
    // Starts empty, so the value checked below can only come from this build.
    settings.LastDirectory.clear();
    ASSERT_EQ(Build({E2eFixture("quad.png")}), 1);
    EXPECT_TRUE(QFileInfo::exists(pdf));
    EXPECT_FALSE(QFileInfo::exists(pdf + ".log")) << "a run without errors deletes its log";
    // The folder is kept with a slash at its end, and it is the PDF's folder, not that of the
    // picture.
    EXPECT_EQ(settings.LastDirectory, m_dir.path() + '/');

    // A single missing file is enough for the log to stay, although a PDF with one page is
    // written.
    ASSERT_EQ(Build({E2eFixture("quad.png"), Path("gone.png")}), 1);
    EXPECT_TRUE(QFileInfo::exists(pdf + ".log")) << "a run with errors keeps its log";
}

// Page preparation must not depend on shared state. Each job is done once alone as the reference
// and then by four threads at the same time, and all results have to be equal byte for byte.
TEST(BuildPagePreparation, GivesTheSameResultOnSeveralThreads) {
    const QStringList names = {"quad.jpg", "quad.png", "quad.bmp", "quad.tif",
                               "quad.gif", "grey.jpg", "cmyk.jpg", "wide.png"};
    // Low JPEG quality, lossless at half size, and passing through. With eight files this makes 24
    // jobs that reach different decoders and encoders.
    std::vector<PageImageOptions> variants(3);
    variants[0].jpegQuality = 30;
    variants[1].jpegCompression = false;
    variants[1].imageScaling = 50;
    variants[2].jpegPassThrough = true;

    struct Job {
        QString path;
        PageImageOptions options;
    };
    std::vector<Job> jobs;
    for (const PageImageOptions& options : variants) {
        for (const QString& name : names) {
            jobs.push_back({E2eFixture(name), options});
        }
    }
    std::vector<PreparedPage> serial;
    for (const Job& job : jobs) {
        serial.push_back(PreparePageImage(job.path, job.options));
    }
    // Every thread prepares every job, in its own order.
    constexpr int kThreads = 4;
    // All places are made before the threads start. Each thread then writes only into its own
    // list, so no lock is needed and no list grows while another thread is working.
    std::vector<std::vector<PreparedPage>> parallel(kThreads);
    for (std::vector<PreparedPage>& pages : parallel) {
        pages.resize(jobs.size());
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is copied because the loop changes it while the thread runs. The rest is taken by
        // reference, which holds because the threads are joined before those variables go away.
        threads.emplace_back([&, t] {
            for (size_t i = 0; i < jobs.size(); ++i) {
                // 7 and 24 share no factor, so each thread meets each job exactly once: thread 0
                // takes 0, 7, 14, 21, 4 and so on, thread 1 starts 5, 12, 19, 2. Should the number
                // of jobs become a multiple of 7, some would be left out and others repeated.
                const size_t j = (i * 7 + size_t(t) * 5) % jobs.size();
                parallel[size_t(t)][j] = PreparePageImage(jobs[j].path, jobs[j].options);
            }
        });
    }
    for (std::thread& thread : threads) {
        // The results may only be read once all threads have ended.
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        for (size_t j = 0; j < jobs.size(); ++j) {
            const PreparedPage& a = serial[j];
            const PreparedPage& b = parallel[size_t(t)][j];
            EXPECT_TRUE(a.outcome == b.outcome && a.kind == b.kind && a.data == b.data &&
                        a.width == b.width && a.height == b.height)
                << jobs[j].path.toStdString() << " on thread " << t;
        }
    }
    // Equal results could also be equal failures, so at least the first job has to have given a
    // page.
    EXPECT_EQ(serial[0].outcome, PreparedOutcome::Ready);
}

} // namespace

namespace {

// The checksum that PNG puts after each chunk, worked out bit by bit without a table. It starts
// with all bits set and is inverted at the end.
uint32_t Crc32(const QByteArray& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // The cast matters where char is signed: a byte such as 0xFF would otherwise widen to
        // 0xFFFFFFFF and change the upper bits too.
        crc ^= uint8_t(byte);
        for (int bit = 0; bit < 8; ++bit) {
            // 0 - 1 wraps to all ones and lets the constant through, while 0 - 0 stays 0. The
            // constant is therefore applied only when the bit shifted out is 1, without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

QByteArray BigEndian32(uint32_t value) {
    // Numbers in a PNG are stored with the highest byte first: 1 becomes 00 00 00 01 on any
    // machine.
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A copy of a PNG whose header claims another size, with a valid checksum.
QByteArray PngClaiming(const QByteArray& png, uint32_t width, uint32_t height) {
    QByteArray patched = png;
    // The picture's width is at byte 16 and its height at byte 20. The five bytes from 24 on hold
    // the bit depth, the colour type and the methods, and are kept.
    const QByteArray header =
        QByteArray("IHDR") + BigEndian32(width) + BigEndian32(height) + png.mid(24, 5);
    // The type name starts at byte 12, after 8 bytes of signature and 4 of length. 4 + 4 + 4 + 5 =
    // 17 bytes are exchanged for as many, so everything behind them stays in place.
    patched.replace(12, 17, header);
    // The checksum follows at 12 + 17 = 29 and covers the type and the data but not the length.
    // With the old one a decoder would reject the header before it looked at the size.
    patched.replace(29, 4, BigEndian32(Crc32(header)));
    return patched;
}

} // namespace

TEST_F(BuildJobTest, StoresAPageTooLargeForJpegLosslessly) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm, PdfTool::Pdftotext,
                           PdfTool::Mutool);
    // JPEG is the default, but no JPEG can be wider than 65,500 pixels.
    QImage line;
    // One pixel more than the limit, and only 2 rows, so the case stays small in memory.
    const QString wide = WriteNoiseImage(QStringLiteral("line.png"), 65501, 2, line);
    ASSERT_EQ(Build({wide, E2eFixture("quad.png")}), 1);
    ASSERT_TRUE(PassesQpdfCheck(pdf));
    const std::vector<PdfImageObject> images = ImageObjects(ReadFile(pdf));
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].filter, "FlateDecode");
    EXPECT_EQ(std::make_pair(images[0].width, images[0].height), std::make_pair(65501, 2));
    QByteArray rows;
    for (int y = 0; y < line.height(); ++y) {
        // Each row is fetched through its own start address, so the padding after the 65501 * 3
        // bytes is left out.
        rows += QByteArray(reinterpret_cast<const char*>(line.constScanLine(y)), 65501 * 3);
    }
    EXPECT_EQ(DecodedStream(pdf, images[0].number), rows);
    // The second page is stored as JPEG again, so the way out is chosen for one page and does not
    // change the setting for the rest.
    EXPECT_EQ(images[1].filter, "DCTDecode");
    EXPECT_EQ(ItemLines(Log()),
              QStringList({PageLine(1, wide, images[0].data.size()) +
                               QStringLiteral(" - stored as PNG, too large for JPG"),
                           PageLine(2, E2eFixture("quad.png"), images[1].data.size())}));
    EXPECT_TRUE(HasSummary(Log(), 2, 0, 0));
}

TEST_F(BuildJobTest, SkipsFilesThatCannotBeDecodedByNameAndGoesOn) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm, PdfTool::Pdftotext,
                           PdfTool::Mutool);
    // What probing would have refused at the drop reaches the build unprobed.
    const QString huge = Path(QStringLiteral("huge.png"));
    // The size is 10,000 million pixels while the data is that of a small picture. The checksum is
    // valid, so the file is refused for its size and gets a reason of its own in the log.
    ASSERT_TRUE(WriteFile(huge, PngClaiming(ReadFile(E2eFixture("quad.png")), 100000, 100000)));
    QByteArray bmp = ReadFile(E2eFixture("quad.bmp"));
    // Byte 22 of a BMP holds the height, and a negative one means that the rows run from top to
    // bottom. The lowest 32-bit number has no positive counterpart, so simply changing its sign
    // would overflow.
    qToLittleEndian<int32_t>(INT32_MIN, bmp.data() + 22);
    const QString lowestBmp = Path(QStringLiteral("lowest.bmp"));
    ASSERT_TRUE(WriteFile(lowestBmp, bmp));
    const QString junk = Path(QStringLiteral("junk.gif"));
    // Begins with a proper GIF signature, so the file is recognised by its first bytes and fails
    // only when it is read further.
    ASSERT_TRUE(WriteFile(junk, QByteArray("GIF89a\xff\xff\xff\xff\xf7junk", 15)));
    // A file replaced by a FIFO after it was listed: opening it must not wait.
    const QString fifo = Path(QStringLiteral("fifo.png"));
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here. A build
    // that opened it in that way would hang instead of failing.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString image = E2eFixture("quad.png");

    // The good file comes last, so it gets its page only if the build goes on after each of the
    // four others.
    ASSERT_EQ(Build({huge, lowestBmp, junk, fifo, image}), 1);
    ASSERT_TRUE(PassesQpdfCheck(pdf));
    const std::vector<PdfImageObject> images = ImageObjects(ReadFile(pdf));
    ASSERT_EQ(images.size(), 1u);
    const QString unsupported = QStringLiteral("[ERR] %1 skipped, unsupported file type !");
    EXPECT_EQ(ItemLines(Log()),
              QStringList({QStringLiteral("[ERR] %1 skipped, image too large !").arg(huge),
                           unsupported.arg(lowestBmp), unsupported.arg(junk), unsupported.arg(fifo),
                           PageLine(1, image, images[0].data.size())}));
    // The files exist, so they count as skipped and not as missing.
    EXPECT_TRUE(HasSummary(Log(), 1, 4, 0));
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].startsWith("There were some errors processing the files"));
}

TEST_F(BuildJobTest, PassesThroughOnlyWholeJpegsWhateverTheirSize) {
    settings.JpgNoRecompression = 1;
    const QByteArray jpeg = ReadFile(E2eFixture("quad.jpg"));
    const QString cut = Path(QStringLiteral("cut.jpg"));
    // Two thirds of the file still hold a valid header, but the marker that ends a JPEG is gone.
    ASSERT_TRUE(WriteFile(cut, jpeg.left(jpeg.size() * 2 / 3)));
    // Damage inside the entropy-coded data of a whole file is not looked for.
    QByteArray damaged = jpeg;
    // Counted from the end, this lies in the compressed data, ahead of the end marker. The
    // exclusive or flips four bits, so the byte is different whatever it was.
    damaged[jpeg.size() - 20] = char(damaged[jpeg.size() - 20] ^ 0x55);
    const QString inside = Path(QStringLiteral("inside.jpg"));
    ASSERT_TRUE(WriteFile(inside, damaged));
    // A header beyond the pixel limit: the file is never decoded, so it passes.
    QByteArray large = jpeg;
    // These two bytes mark the frame header of a baseline JPEG, which holds the picture's size.
    const qsizetype frame = large.indexOf("\xFF\xC0");
    ASSERT_GT(frame, 0);
    // After the marker come 2 bytes of length and 1 of precision, so the height is at offset 5 and
    // the width at 7, both with the high byte first.
    qToBigEndian<uint16_t>(20000, large.data() + frame + 5);
    qToBigEndian<uint16_t>(20000, large.data() + frame + 7);
    const QString claimsLarge = Path(QStringLiteral("large.jpg"));
    ASSERT_TRUE(WriteFile(claimsLarge, large));

    ASSERT_EQ(Build({cut, inside, claimsLarge}), 1);
    const std::vector<PdfImageObject> images = ImageObjects(ReadFile(pdf));
    // The cut file gives no image, so index 0 is the damaged one and index 1 the one with the
    // large header.
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].data, damaged);
    EXPECT_EQ(images[1].data, large);
    // The size in the PDF comes from the changed header, 20000 x 20000, which shows that the
    // header was read without decoding the pixels.
    EXPECT_EQ(std::make_pair(images[1].width, images[1].height), std::make_pair(20000, 20000));
    EXPECT_EQ(ItemLines(Log()),
              QStringList({QStringLiteral("[ERR] %1 skipped, unsupported file type !").arg(cut),
                           QStringLiteral("[OK] Page 1: %1 (100 %)").arg(inside),
                           QStringLiteral("[OK] Page 2: %1 (100 %)").arg(claimsLarge)}));
    EXPECT_TRUE(HasSummary(Log(), 2, 1, 0));
}
