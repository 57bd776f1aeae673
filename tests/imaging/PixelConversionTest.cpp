/*
 * Checks pixel conversion, area scaling, JPEG completeness and file opening against answers
 * reached another way: Qt's own conversion, means worked out by hand, or one entry point's verdict
 * held against another's. For the format test, a seeded generator makes a source image, a slow
 * per-pixel routine derives the expected RGB from it, and both the copying and the in-place
 * conversion must match. The later tests build small images or damaged byte arrays whose correct
 * result is known beforehand. Files are written to temporary directories, and the tests share no
 * state, so they can run in any order.
 */
#include "imaging/PixelConversion.h"

#include "imaging/ImageFileOpen.h"
#include "imaging/ImagePreparation.h"
#include "imaging/ImageStructureCheck.h"
#include "imaging/JpegStructure.h"
#include "imaging/Transparency.h"

#include "ImageFixtures.h"
#include "PixelComparison.h"
#include "QtFileContents.h"
#include "TestData.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace imaging;
using namespace testsupport;

namespace {

// What a whole-image conversion by Qt gives: the colours over black.
QImage QtRgb24(const QImage& source) {
    if (!source.hasAlphaChannel()) {
        return source.convertToFormat(QImage::Format_RGB888);
    }
    // A premultiplied channel already holds colour times alpha, which is the colour laid over
    // black: red 200 at alpha 128 is stored as about 100.
    const QImage premultiplied = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage rgb(source.size(), QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            // For this format pixel() returns the stored premultiplied values without dividing the
            // alpha out again, so the channels can be taken as they are.
            const QRgb p = premultiplied.pixel(x, y);
            rgb.setPixel(x, y, qRgb(qRed(p), qGreen(p), qBlue(p)));
        }
    }
    return rgb;
}

// Random pixels of a format, large enough that Qt would split a conversion
// among threads, with a row length that is no multiple of four bytes.
QImage Noise(QImage::Format format) {
    // A row of 701 RGB pixels is 2103 bytes, which QImage pads to 2104, so code that takes rows to
    // be packed end to end drifts by a byte a row.
    QImage argb(701, 301, QImage::Format_ARGB32);
    // The fixed seed gives the same pixels in each run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (int y = 0; y < argb.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // All 32 bits are random, alpha included, so the formats with alpha get partly
            // transparent pixels too.
            line[x] = random.generate();
        }
    }
    if (format == QImage::Format_Indexed8) {
        QImage indexed(argb.size(), format);
        QList<QRgb> table;
        for (int i = 0; i < 256; ++i) {
            // Each third entry is fully transparent, for example entry 3, and the rest are opaque.
            // That gives the indexed image an alpha channel, so its expected colours go through
            // the premultiplied route. All 256 entries exist, so any byte is a valid index.
            table.append(qRgba(i, 255 - i, i * 7 % 256, i % 3 == 0 ? 0 : 255));
        }
        indexed.setColorTable(table);
        for (int y = 0; y < indexed.height(); ++y) {
            for (int x = 0; x < indexed.width(); ++x) {
                indexed.scanLine(y)[x] = uchar(random.bounded(256));
            }
        }
        return indexed;
    }
    return argb.convertToFormat(format);
}

TEST(PixelConversion, GivesQtsColoursForEveryFormat) {
    for (const QImage::Format format :
         {QImage::Format_Mono, QImage::Format_Indexed8, QImage::Format_Grayscale8,
          QImage::Format_Grayscale16, QImage::Format_RGB16, QImage::Format_RGB32,
          QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBX8888,
          QImage::Format_RGBA8888, QImage::Format_BGR888, QImage::Format_RGBX64,
          QImage::Format_RGBA64, QImage::Format_RGB888}) {
        SCOPED_TRACE(int(format));
        const QImage source = Noise(format);
        const QImage expected = QtRgb24(source);
        const QImage copy = Rgb24Copy(source);
        ASSERT_EQ(copy.format(), QImage::Format_RGB888);
        EXPECT_TRUE(SamePixels(copy, expected));

        // Converted in its own memory when nothing else holds it.
        QImage image = source.copy();
        // constBits() does not detach, so reading the address leaves the image's memory where it
        // is for the comparison below.
        const uchar* memory = image.constBits();
        ASSERT_TRUE(ConvertToRgb24(image));
        ASSERT_EQ(image.format(), QImage::Format_RGB888);
        EXPECT_TRUE(SamePixels(image, expected));
        // The memory must stay the same for 32-bit sources, whose rows have room for the narrower
        // RGB, and for a source that is RGB888 already. QImage equality requires equal formats, so
        // BGR888, though also 24 bits deep, counts as different and must get new memory, as must
        // the 1, 8, 16 and 64-bit formats.
        EXPECT_EQ(image.constBits() == memory, source.depth() == 32 || source == expected);
    }
}

TEST(AreaScaler, EachPixelIsTheMeanOfTheAreaItCovers) {
    // Three columns of 0, 90 and 180 into two: 1.5 columns each.
    QImage three(3, 2, QImage::Format_RGB888);
    for (int y = 0; y < 2; ++y) {
        three.setPixel(0, y, qRgb(0, 0, 0));
        three.setPixel(1, y, qRgb(90, 90, 90));
        three.setPixel(2, y, qRgb(180, 180, 180));
    }
    const QImage two = AreaScaler::Scale(three, QSize(2, 1));
    ASSERT_EQ(two.size(), QSize(2, 1));
    // The first target pixel covers column 0 and half of column 1: (0 + 45) / 1.5 = 30. The second
    // covers the other half and column 2: (45 + 180) / 1.5 = 150. Both source rows are alike, so
    // halving the height changes nothing.
    EXPECT_EQ(PixelAt(two, 0, 0), qRgb(30, 30, 30));
    EXPECT_EQ(PixelAt(two, 1, 0), qRgb(150, 150, 150));

    // Enlarged, each source pixel covers whole target pixels.
    const QImage six = AreaScaler::Scale(three, QSize(6, 4));
    EXPECT_EQ(PixelAt(six, 0, 3), qRgb(0, 0, 0));
    // At twice the width, target column 3 lies inside source column 1, and column 5 inside source
    // column 2; no blending may appear at the edges.
    EXPECT_EQ(PixelAt(six, 3, 0), qRgb(90, 90, 90));
    EXPECT_EQ(PixelAt(six, 5, 2), qRgb(180, 180, 180));

    // A single row far wider than any strip.
    QImage line(100000, 1, QImage::Format_ARGB32);
    line.fill(qRgba(200, 100, 50, 255));
    const QImage reduced = AreaScaler::Scale(line, QSize(250, 1));
    ASSERT_EQ(reduced.size(), QSize(250, 1));
    // Each target pixel averages 400 source columns; the last one covers 99600 to 99999, so this
    // also shows that the end of the row was reached.
    EXPECT_EQ(PixelAt(reduced, 249, 0), qRgb(200, 100, 50));
}

TEST(PixelConversion, StripsGiveWhatOneConversionGives) {
    // Tall enough for many strips, with a colour table and with alpha.
    QImage indexed(300, 700, QImage::Format_Indexed8);
    // One opaque, one half-transparent and one fully transparent entry, so the strips must carry
    // both the table and its alpha.
    indexed.setColorTable({qRgba(10, 20, 30, 255), qRgba(200, 100, 50, 128), qRgba(0, 0, 0, 0)});
    for (int y = 0; y < indexed.height(); ++y) {
        for (int x = 0; x < indexed.width(); ++x) {
            // On an indexed image setPixel() takes a table index. The pattern shifts by one from
            // row to row, so a strip placed one row off would differ.
            indexed.setPixel(x, y, uint((x + y) % 3));
        }
    }
    for (const QImage::Format format :
         {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888}) {
        EXPECT_EQ(ConvertedInStrips(indexed, format), indexed.convertToFormat(format)) << format;
    }
}

TEST(PixelConversion, ScalingWithAlphaKeepsHiddenColoursOut) {
    // Opaque red beside fully transparent green: halved, each pixel is half
    // covered, and red, since the green was never seen.
    QImage colour(4, 2, QImage::Format_RGB888);
    QImage alpha(4, 2, QImage::Format_Grayscale8);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            colour.setPixel(x, y, x % 2 == 0 ? qRgb(255, 0, 0) : qRgb(0, 255, 0));
            alpha.scanLine(y)[x] = x % 2 == 0 ? 255 : 0;
        }
    }
    ImageBitmap bitmap = ImageBitmap::fromImage(colour);
    // Each target pixel covers two red pixels of alpha 255 and two green ones of alpha 0. The
    // alpha is 510 / 4 = 127.5, hence the tolerance of one around 128. Weighted by alpha the
    // colour stays pure red; a plain mean would mix in half the green. The alpha image is scaled
    // in place along with the bitmap.
    ASSERT_EQ(ScaleImageWithAlpha(bitmap, alpha, 2, 1), IMAGING_OK);
    ASSERT_EQ(bitmap.image().size(), QSize(2, 1));
    for (int x = 0; x < 2; ++x) {
        EXPECT_EQ(PixelAt(bitmap.image(), x, 0), qRgb(255, 0, 0)) << x;
        EXPECT_NEAR(alpha.scanLine(0)[x], 128, 1) << x;
    }
}

// A page of grey RGB pixels becomes one grey component, in its own memory or,
// shared, in a copy that leaves the other holder's pixels alone; a single
// coloured pixel keeps the page RGB, untouched.
TEST(PixelConversion, GreyRgbBecomesGreyOnlyWhenEveryPixelIsGrey) {
    QImage rgb(7, 3, QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            // The levels run from 0 to 126 and no two of the 21 pixels share one, so a misplaced
            // pixel shows. Seven pixels also leave padding at the row ends in both formats.
            const int level = 30 * y + 11 * x;
            rgb.setPixel(x, y, qRgb(level, level, level));
        }
    }
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "its own");
        QImage image = rgb.copy();
        // Copying a QImage shares its pixels until one holder writes, so this second holder
        // forbids the conversion to work in the shared memory.
        const QImage other = shared ? image : QImage();
        ASSERT_TRUE(ConvertGreyRgb24ToGrey8(image));
        ASSERT_EQ(image.format(), QImage::Format_Grayscale8);
        for (int y = 0; y < rgb.height(); ++y) {
            for (int x = 0; x < rgb.width(); ++x) {
                EXPECT_EQ(image.constScanLine(y)[x], qRed(rgb.pixel(x, y))) << x << "," << y;
            }
        }
        if (shared) {
            EXPECT_EQ(other, rgb);
        }
    }
    QImage coloured = rgb.copy();
    // The last pixel of the last row is off by one in a single channel: the check has to read the
    // whole image and allow no tolerance.
    coloured.setPixel(6, 2, qRgb(10, 10, 11));
    ImageBitmap bitmap = ImageBitmap::fromImage(coloured);
    std::vector<uint8_t> data{1};
    EXPECT_EQ(EncodeGreyPage(bitmap, 0, data), IMAGING_INVALID_PARAMETER);
    // A refusal also clears the output, so the byte put there beforehand must be gone.
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(bitmap.image(), coloured);

    // The grey page's PNG data decodes to the same levels.
    bitmap = ImageBitmap::fromImage(rgb.copy());
    ASSERT_EQ(EncodeGreyPage(bitmap, 0, data), IMAGING_OK);
    const QImage decoded = QImage::fromData(data.data(), int(data.size()), "PNG");
    ASSERT_EQ(decoded.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(decoded, bitmap.image());
    // The successful call turned the bitmap itself grey, as its equality with the decoded
    // Grayscale8 image shows, so a second call finds no RGB page to convert.
    ASSERT_EQ(EncodeGreyPage(bitmap, 90, data), IMAGING_INVALID_PARAMETER) << "already grey";
}

TEST(JpegStructure, OnlyAWholeFileCounts) {
    const QByteArray whole = ReadImagingFixture("jpeg-baseline.jpg");
    // The verdict on the bytes at once, which the walk must reach however
    // the bytes are cut into pieces.
    const auto complete = [](const QByteArray& bytes) {
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
        const bool verdict = IsCompleteJpeg(data, std::size_t(bytes.size()));
        // Pieces of one byte split each marker and length field; 4096 leaves many of them whole. A
        // new walk is needed for each size because it carries its position from one feed to the
        // next.
        for (const qsizetype piece : {1, 2, 3, 7, 4096}) {
            JpegStructureWalk walk;
            for (qsizetype at = 0; at < bytes.size(); at += piece) {
                walk.feed(data + at, std::size_t(std::min(piece, bytes.size() - at)));
            }
            EXPECT_EQ(walk.complete(), verdict) << "in pieces of " << piece;
        }
        return verdict;
    };
    ASSERT_TRUE(complete(whole));
    EXPECT_TRUE(complete(ReadImagingFixture("jpeg-progressive.jpg")));

    const qsizetype scan = whole.indexOf("\xFF\xDA");
    ASSERT_GT(scan, 0);
    QByteArray damagedInside = whole;
    damagedInside[whole.size() - 10] = char(0x5A); // entropy data only
    QByteArray longSegment = whole;
    // Bytes 0 and 1 are the start marker, 2 and 3 the first segment's marker, and 4 the high byte
    // of its length, which becomes at least 0x7F00, or 32512.
    longSegment[4] = char(0x7F); // the first segment runs past the end
    QByteArray noScan = whole.left(scan) + QByteArray("\xFF\xD9", 2);

    // Only the structure is judged, so changed entropy data still counts as whole, and so do bytes
    // after the end marker.
    EXPECT_TRUE(complete(damagedInside));
    EXPECT_TRUE(complete(whole + "trailing bytes"));
    EXPECT_FALSE(complete(whole.left(whole.size() - 2))) << "no end-of-image marker";
    EXPECT_FALSE(complete(whole.left(whole.size() / 2)));
    // This keeps the scan's marker, its length and two bytes more, so the cut falls inside the
    // scan header.
    EXPECT_FALSE(complete(whole.left(scan + 6)));
    EXPECT_FALSE(complete(longSegment));
    EXPECT_FALSE(complete(noScan));
    EXPECT_FALSE(complete(QByteArray("\xFF\xD8\xFF\xD9", 4)));
    EXPECT_FALSE(complete(QByteArray()));
}

// Files larger than the piece the walk reads at a time, with segments that
// cross from one piece to the next.
TEST(JpegStructure, FilesAreWalkedInPieces) {
    const QByteArray whole = ReadImagingFixture("jpeg-baseline.jpg");
    QByteArray comments;
    for (int i = 0; i < 6; ++i) {
        // The length 0xFFFF counts its own two bytes, leaving 65533 for the text. With the marker
        // each segment takes 65537 bytes, and the six together 393222.
        comments += QByteArray("\xFF\xFE\xFF\xFF", 4) + QByteArray(0xFFFF - 2, char('a' + i));
    }
    // The comments go right after the two-byte start marker, where segments may begin.
    const QByteArray large = whole.left(2) + comments + whole.mid(2);
    ASSERT_GT(large.size(), 300'000);
    QTemporaryDir dir;
    const auto fileOf = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        // The file closes when the lambda returns, so the bytes are written out before the check
        // opens the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return path;
    };
    EXPECT_EQ(CheckJpegFile(fileOf("large.jpg", large)), JpegFileCheck::Whole);
    EXPECT_EQ(CheckJpegFile(fileOf("cut.jpg", large.left(large.size() - 100))),
              JpegFileCheck::Incomplete);
    // Three comments end at byte 2 + 3 * 65537 = 196613, so a cut at 200000 falls inside the
    // fourth.
    EXPECT_EQ(CheckJpegFile(fileOf("cut-in-comment.jpg", large.left(200'000))),
              JpegFileCheck::Incomplete);
    // With no bytes to judge, the answer is Unreadable and not Incomplete; a missing file and a
    // directory give the same.
    EXPECT_EQ(CheckJpegFile(fileOf("empty.jpg", QByteArray())), JpegFileCheck::Unreadable);
    EXPECT_EQ(CheckJpegFile(dir.filePath("none.jpg")), JpegFileCheck::Unreadable);
    EXPECT_EQ(CheckJpegFile(dir.path()), JpegFileCheck::Unreadable);
}

TEST(OpenImageFile, RefusesWhatIsNoRegularFileWithoutWaiting) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.png");
    // Nothing opens the writing end, so an ordinary blocking open for reading would wait here
    // forever and hang the test.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString image = QString::fromStdString(ImagingFixture("png-rgb8.png"));
    QFile file;
    EXPECT_EQ(OpenImageFile(fifo, file), FileOpenProblem::NotRegularFile);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(OpenImageFile(dir.path(), file), FileOpenProblem::NotRegularFile);
    EXPECT_EQ(OpenImageFile(dir.filePath("none.png"), file), FileOpenProblem::Missing);
    EXPECT_EQ(FileOpenProblemText(fifo).toStdString(), "not a regular file");

    // The same QFile is used again after the refusals, which must leave it closed and fit for the
    // next open.
    ASSERT_EQ(OpenImageFile(image, file), FileOpenProblem::None);
    EXPECT_EQ(file.readAll(), ReadImagingFixture("png-rgb8.png"));

    ImageBitmap bitmap;
    // The loaders that take a path must refuse the pipe as well, and also without waiting for a
    // writer.
    EXPECT_EQ(LoadImageFile(fifo.toStdString(), bitmap), IMAGING_INVALID_PARAMETER);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(LoadFileToMemory(fifo.toStdString(), bytes));
}

} // namespace
