/*
 * Loads fixture files and files built byte by byte, and checks the two stages of an image:
 * LoadImageFile gives format, size and pixel layout from the header without decoding, and
 * RedrawImage24 then turns the bitmap into 24-bit RGB. The parameterised test runs both stages
 * over a table of formats; further tests cover first frames, transparency, CMYK inks, damaged JPEG
 * data and BMP layouts written by hand. A redraw replaces what the load reported, so questions
 * about the source file have to come before it.
 */
#include "imaging/ImageFileReader.h"
#include "imaging/ImagePreparation.h"
#include "imaging/ImagingAvailable.h"
#include "imaging/JpegDecoder.h"

#include "ImageFixtures.h"
#include "JpegFixtures.h"
#include "PixelComparison.h"
#include "QtFileContents.h"
#include "TestData.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <climits>
#include <gtest/gtest.h>
#include <utility>

using namespace imaging;
using namespace testsupport;

namespace {

// qRgb sets alpha to 255, so these compare equal only to opaque pixels.
const QRgb RED = qRgb(255, 0, 0), GREEN = qRgb(0, 255, 0), BLUE = qRgb(0, 0, 255),
           WHITE = qRgb(255, 255, 255), BLACK = qRgb(0, 0, 0);

// What the centres of the four quadrants of a fixture must show after the
// redraw to 24-bit RGB.
enum class Expect { Quadrants, Grey, LeftHalfBlack, BlackOrWhite, Reference };

struct Variant {
    const char* file;
    ImageFormat format;
    // Unknown stands for no expectation: the test then skips its check of the pixel layout after
    // loading.
    PixelFormat pixelFormat;
    Expect expect;
    // Largest colour distance allowed; the Grey and BlackOrWhite checks do not use it.
    int tolerance;
};

// GoogleTest finds this function by its name and prints a failing parameter with it; without it
// the struct would appear as raw bytes.
void PrintTo(const Variant& v, std::ostream* os) {
    *os << v.file;
}

class FormatVariant : public testing::TestWithParam<Variant> {};

TEST_P(FormatVariant, LoadsHeaderThenRedrawsTo24BitRgb) {
    const Variant& v = GetParam();
    ImageBitmap bitmap;
    ASSERT_EQ(LoadImageFile(ImagingFixture(v.file), bitmap), IMAGING_OK);
    EXPECT_EQ(bitmap.format(), v.format);
    EXPECT_EQ(bitmap.width(), 32);
    EXPECT_EQ(bitmap.height(), 24);
    if (v.pixelFormat != PixelFormat::Unknown) {
        EXPECT_EQ(bitmap.pixelFormat(), v.pixelFormat);
    }
    EXPECT_FALSE(bitmap.isDecoded());

    ASSERT_EQ(RedrawImage24(bitmap), IMAGING_OK);
    const QImage& image = bitmap.image();
    ASSERT_EQ(image.format(), QImage::Format_RGB888);
    ASSERT_EQ(image.size(), QSize(32, 24));
    // The redraw changes the bitmap itself: it now describes the RGB pixels and no longer counts
    // as a JPEG, even when the file was one.
    EXPECT_EQ(bitmap.pixelFormat(), PixelFormat::Rgb24);
    EXPECT_FALSE(bitmap.isJpeg());

    // The fixtures are 32 x 24, so each quadrant is 16 x 12 and these are the four centres, away
    // from the edges that lossy coding blurs.
    const QRgb tl = PixelAt(image, 8, 6), tr = PixelAt(image, 24, 6), bl = PixelAt(image, 8, 18),
               br = PixelAt(image, 24, 18);
    switch (v.expect) {
    case Expect::Quadrants:
        EXPECT_LE(ColourDistance(tl, RED), v.tolerance);
        EXPECT_LE(ColourDistance(tr, GREEN), v.tolerance);
        EXPECT_LE(ColourDistance(bl, BLUE), v.tolerance);
        EXPECT_LE(ColourDistance(br, WHITE), v.tolerance);
        break;
    case Expect::Grey:
        // Beyond equal components, only the order of the greys is checked, blue < red < green,
        // with white at 250 or more. This ties the test to no exact grey values.
        for (QRgb c : {tl, tr, bl, br}) {
            EXPECT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)) << std::hex << c;
        }
        EXPECT_GE(qRed(br), 250);
        EXPECT_LT(qRed(bl), qRed(tl)); // blue is the darkest of the colours
        EXPECT_LT(qRed(tl), qRed(tr));
        break;
    case Expect::LeftHalfBlack:
        // The left half must be exactly black, as transparency is drawn over black; the tolerance
        // applies only to the white quadrant.
        EXPECT_EQ(tl, BLACK);
        EXPECT_EQ(bl, BLACK);
        EXPECT_LE(ColourDistance(br, WHITE), v.tolerance);
        break;
    case Expect::BlackOrWhite:
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 32; ++x) {
                const QRgb c = PixelAt(image, x, y);
                ASSERT_TRUE(c == BLACK || c == WHITE) << x << "," << y;
            }
        }
        break;
    case Expect::Reference: {
        // The reference PNG goes through the same load and redraw, so two RGB images of the same
        // form are compared, pixel by pixel rather than at the four centres.
        ImageBitmap reference;
        ASSERT_EQ(LoadImageFile(ImagingFixture("bmp-8bit-reference.png"), reference), IMAGING_OK);
        ASSERT_EQ(RedrawImage24(reference), IMAGING_OK);
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 32; ++x) {
                ASSERT_LE(ColourDistance(PixelAt(image, x, y), PixelAt(reference.image(), x, y)),
                          v.tolerance)
                    << x << "," << y;
            }
        }
        break;
    }
    }
}

// Lossless files have to match exactly, with a tolerance of 0; colour files with JPEG data get
// this much room for its rounding and blurring.
constexpr int LOSSY = 40;

INSTANTIATE_TEST_SUITE_P(
    AllFormats, FormatVariant,
    testing::Values(
        Variant{"jpeg-baseline.jpg", ImageFormat::Jpeg, PixelFormat::Rgb24, Expect::Quadrants,
                LOSSY},
        Variant{"jpeg-progressive.jpg", ImageFormat::Jpeg, PixelFormat::Rgb24, Expect::Quadrants,
                LOSSY},
        Variant{"jpeg-grey.jpg", ImageFormat::Jpeg, PixelFormat::Grey8, Expect::Grey, 0},
        Variant{"jpeg-cmyk-adobe.jpg", ImageFormat::Jpeg, PixelFormat::Cmyk32, Expect::Quadrants,
                LOSSY},
        Variant{"png-grey1.png", ImageFormat::Png, PixelFormat::Indexed, Expect::BlackOrWhite, 0},
        Variant{"png-grey8.png", ImageFormat::Png, PixelFormat::Unknown, Expect::Grey, 0},
        Variant{"png-grey16.png", ImageFormat::Png, PixelFormat::Unknown, Expect::Grey, 0},
        Variant{"png-rgb8.png", ImageFormat::Png, PixelFormat::Rgb24, Expect::Quadrants, 0},
        Variant{"png-rgb16.png", ImageFormat::Png, PixelFormat::Unknown, Expect::Quadrants, 0},
        Variant{"png-palette.png", ImageFormat::Png, PixelFormat::Unknown, Expect::Quadrants, 0},
        Variant{"png-interlaced.png", ImageFormat::Png, PixelFormat::Rgb24, Expect::Quadrants, 0},
        Variant{"png-rgba8.png", ImageFormat::Png, PixelFormat::Argb32, Expect::LeftHalfBlack, 0},
        Variant{"png-rgba16.png", ImageFormat::Png, PixelFormat::Unknown, Expect::LeftHalfBlack, 0},
        Variant{"png-greyalpha.png", ImageFormat::Png, PixelFormat::Unknown, Expect::LeftHalfBlack,
                0},
        Variant{"png-palette-trns.png", ImageFormat::Png, PixelFormat::Unknown,
                Expect::LeftHalfBlack, 0},
        Variant{"bmp-1bit.bmp", ImageFormat::Bmp, PixelFormat::Indexed, Expect::BlackOrWhite, 0},
        Variant{"bmp-4bit.bmp", ImageFormat::Bmp, PixelFormat::Indexed, Expect::Quadrants, 0},
        Variant{"bmp-8bit.bmp", ImageFormat::Bmp, PixelFormat::Indexed, Expect::Reference, 0},
        Variant{"bmp-rle8.bmp", ImageFormat::Bmp, PixelFormat::Indexed, Expect::Reference, 0},
        Variant{"bmp-24bit.bmp", ImageFormat::Bmp, PixelFormat::Rgb24, Expect::Quadrants, 0},
        Variant{"bmp-32bit.bmp", ImageFormat::Bmp, PixelFormat::Unknown, Expect::Quadrants, 0},
        Variant{"tiff-none.tif", ImageFormat::Tiff, PixelFormat::Unknown, Expect::Quadrants, 0},
        Variant{"tiff-16bit.tif", ImageFormat::Tiff, PixelFormat::Unknown, Expect::Quadrants, 0},
        Variant{"tiff-lzw.tif", ImageFormat::Tiff, PixelFormat::Unknown, Expect::Quadrants, 0},
        Variant{"tiff-deflate.tif", ImageFormat::Tiff, PixelFormat::Unknown, Expect::Quadrants, 0},
        Variant{"tiff-packbits.tif", ImageFormat::Tiff, PixelFormat::Unknown, Expect::Quadrants, 0},
        Variant{"tiff-jpeg.tif", ImageFormat::Tiff, PixelFormat::Unknown, Expect::Quadrants, LOSSY},
        Variant{"tiff-tiled.tif", ImageFormat::Tiff, PixelFormat::Unknown, Expect::Quadrants, 0},
        Variant{"gif-plain.gif", ImageFormat::Gif, PixelFormat::Unknown, Expect::Quadrants, 0},
        Variant{"gif-transparent.gif", ImageFormat::Gif, PixelFormat::Unknown,
                Expect::LeftHalfBlack, 0}),
    [](const testing::TestParamInfo<Variant>& info) {
        // Test names may hold only letters, digits and underscores, so "png-rgb8.png" becomes
        // "png_rgb8_png". Two files whose names differ only in punctuation would get the same
        // name, which GoogleTest rejects.
        std::string name = info.param.file;
        for (char& c : name) {
            // isalnum is undefined for negative values, which a plain char can hold, hence the
            // cast.
            if (!isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name;
    });

// Only the first frame counts, for the size queries as for the pixels.
// The start-up check decodes a pixel of each format that Qt reads for the
// program; its own images must decode where the decoders are there.
TEST(ImagingAvailable, FindsTheDecodersOfThisSystem) {
    EXPECT_TRUE(ImagingAvailable());
}

TEST(MultiFrame, GivesTheFirstFrame) {
    for (const char* file : {"tiff-multipage.tif", "gif-animated.gif"}) {
        SCOPED_TRACE(file);
        ImageBitmap bitmap;
        ASSERT_EQ(LoadImageFile(ImagingFixture(file), bitmap), IMAGING_OK);
        EXPECT_EQ(QSize(bitmap.width(), bitmap.height()), QSize(32, 24));
        ASSERT_EQ(RedrawImage24(bitmap), IMAGING_OK);
        // The two opposite corners show that the first frame's red fills the whole 32 x 24 area.
        EXPECT_EQ(PixelAt(bitmap.image(), 31, 23), RED);
        EXPECT_EQ(PixelAt(bitmap.image(), 0, 0), RED);
    }
}

// Partly transparent pixels are drawn over black: colour times opacity. The
// colour under a fully transparent pixel must not show.
TEST(Transparency, IsDrawnOverBlack) {
    QTemporaryDir dir;
    // ARGB32 keeps colour and alpha apart, so the fully clear first pixel still carries its red
    // into the PNG, and the test can show that it does not come through.
    QImage source(4, 1, QImage::Format_ARGB32);
    source.setPixel(0, 0, qRgba(255, 0, 0, 0));
    source.setPixel(1, 0, qRgba(255, 255, 255, 128));
    source.setPixel(2, 0, qRgba(0, 0, 255, 255));
    source.setPixel(3, 0, qRgba(200, 100, 50, 64));
    const std::string path = dir.filePath("alpha.png").toStdString();
    ASSERT_TRUE(source.save(QString::fromStdString(path), "PNG"));

    ImageBitmap bitmap;
    ASSERT_EQ(LoadImageFile(path, bitmap), IMAGING_OK);
    ASSERT_EQ(RedrawImage24(bitmap), IMAGING_OK);
    EXPECT_EQ(PixelAt(bitmap.image(), 0, 0), BLACK);
    EXPECT_LE(ColourDistance(PixelAt(bitmap.image(), 1, 0), qRgb(128, 128, 128)), 1);
    EXPECT_EQ(PixelAt(bitmap.image(), 2, 0), BLUE);
    // Opacity 64 of 255 leaves 200 x 64 / 255 = 50.2, 100 x 64 / 255 = 25.1 and 50 x 64 / 255 =
    // 12.5; the tolerance of 1 takes up the rounding.
    EXPECT_LE(ColourDistance(PixelAt(bitmap.image(), 3, 0), qRgb(50, 25, 13)), 1);
}

// CMYK JPEGs: Adobe's inverted inks, plain inks without the marker, and YCCK.
TEST(CmykJpeg, ConvertsInksToRgb) {
    struct Case {
        const char* name;
        JpegInk ink;
    };
    // The inks are cyan, magenta, yellow and black, with 255 for full ink. Each colour comes from
    // (255 - ink) x (255 - black) / 255: the last row gives 255 x 127 / 255 = 127 for red and
    // green, and 0 for blue, because its yellow is full.
    const uint8_t inks[][4] = {{0, 255, 255, 0},  // red
                               {255, 0, 255, 0},  // green
                               {0, 0, 0, 0},      // paper white
                               {0, 0, 0, 255},    // black
                               {0, 0, 255, 128}}; // half-dark blue-ish: (127, 127, 0)
    const QRgb expected[] = {RED, GREEN, WHITE, BLACK, qRgb(127, 127, 0)};
    QTemporaryDir dir;
    for (Case c : {Case{"inverted", JpegInk::CmykInverted}, Case{"plain", JpegInk::CmykPlain},
                   Case{"ycck", JpegInk::Ycck}}) {
        for (std::size_t i = 0; i < std::size(inks); ++i) {
            SCOPED_TRACE(std::string(c.name) + " ink " + std::to_string(i));
            const std::string path =
                WriteFileInto(dir, "cmyk.jpg", MakeCmykJpeg(16, 16, inks[i], c.ink));
            ImageBitmap bitmap;
            ASSERT_EQ(LoadImageFile(path, bitmap), IMAGING_OK);
            EXPECT_EQ(bitmap.pixelFormat(), PixelFormat::Cmyk32);
            EXPECT_FALSE(bitmap.isJpegRgb24());
            ASSERT_EQ(RedrawImage24(bitmap), IMAGING_OK);
            EXPECT_LE(ColourDistance(PixelAt(bitmap.image(), 8, 8), expected[i]), 3);
        }
    }
}

// The pass-through needs only the header: a JPEG whose entropy data is garbage
// still reports its facts, and only decoding finds the damage.
TEST(JpegHeader, ComesWithoutDecoding) {
    QByteArray bytes = ReadImagingFixture("jpeg-baseline.jpg");
    const qsizetype scan = bytes.indexOf("\xFF\xDA");
    ASSERT_GT(scan, 0);
    // The two bytes after the scan marker hold the length of the scan header, big-endian and
    // counting themselves: 00 0C would put the first byte of entropy data at scan + 2 + 12.
    const qsizetype data = scan + 2 + ((uchar(bytes[scan + 2]) << 8) | uchar(bytes[scan + 3]));
    // 0xFF introduces a marker in JPEG data, so a run of it gives the decoder no picture data. The
    // last two bytes, the place of the end marker, are kept.
    for (qsizetype i = data; i < bytes.size() - 2; ++i) {
        bytes[i] = static_cast<char>(0xFF);
    }
    QTemporaryDir dir;
    const std::string path = WriteFileInto(dir, "garbage.jpg", bytes);

    ImageBitmap bitmap;
    ASSERT_EQ(LoadImageFile(path, bitmap), IMAGING_OK);
    EXPECT_TRUE(bitmap.isJpeg());
    EXPECT_TRUE(bitmap.isJpegRgb24());
    EXPECT_EQ(QSize(bitmap.width(), bitmap.height()), QSize(32, 24));
    EXPECT_FALSE(bitmap.isDecoded());

    std::vector<uint8_t> buffer;
    ASSERT_TRUE(LoadFileToMemory(path, buffer));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer.data()), bytes.size()), bytes);
    EXPECT_EQ(bitmap.decode(), IMAGING_UNKNOWN_FORMAT);
    // The same damage shows as a format error from decode and as a platform error from the redraw,
    // and neither leaves the bitmap marked as decoded.
    EXPECT_EQ(RedrawImage24(bitmap), IMAGING_PLATFORM_ERROR);
    EXPECT_FALSE(bitmap.isDecoded());
}

TEST(JpegHeader, OnlyThreeEightBitComponentsPassThrough) {
    // Grey has one component and CMYK four; the PNG has three of 8 bits but is no JPEG.
    const std::pair<const char*, bool> cases[] = {{"jpeg-baseline.jpg", true},
                                                  {"jpeg-progressive.jpg", true},
                                                  {"jpeg-grey.jpg", false},
                                                  {"jpeg-cmyk-adobe.jpg", false},
                                                  {"png-rgb8.png", false}};
    for (const auto& [file, passes] : cases) {
        ImageBitmap bitmap;
        ASSERT_EQ(LoadImageFile(ImagingFixture(file), bitmap), IMAGING_OK) << file;
        EXPECT_EQ(bitmap.isJpegRgb24(), passes) << file;
    }
}

// The system's libjpeg decodes 8-bit samples only: a 12-bit file is refused
// and named for it, while other refused files are not.
TEST(JpegHeader, TwelveBitSamplesAreToldFromOtherRefusals) {
    QTemporaryDir dir;
    const Bytes twelveBits = MakeTwelveBitJpeg(16, 8);
    Bytes cutShort = twelveBits;
    // Twenty bytes end before the frame header, so the sample precision cannot be known and the
    // file must not be named as a 12-bit one.
    cutShort.resize(20);
    const struct {
        const char* name;
        std::string path;
        int status;
        bool undecodable;
    } cases[] = {
        {"12-bit", WriteFileInto(dir, "twelve.jpg", twelveBits), IMAGING_UNKNOWN_FORMAT, true},
        {"12-bit cut before its frame", WriteFileInto(dir, "cut.jpg", cutShort),
         IMAGING_UNKNOWN_FORMAT, false},
        {"8-bit", ImagingFixture("jpeg-baseline.jpg"), IMAGING_OK, false},
        {"empty", ImagingFixture("empty.jpg"), IMAGING_UNKNOWN_FORMAT, false},
        {"text", ImagingFixture("not-an-image.txt"), IMAGING_UNKNOWN_FORMAT, false},
        {"missing", dir.filePath("gone.jpg").toStdString(), IMAGING_INVALID_PARAMETER, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBitmap bitmap;
        EXPECT_EQ(LoadImageFile(c.path, bitmap), c.status);
        EXPECT_EQ(IsUndecodableJpeg(QString::fromStdString(c.path)), c.undecodable);
    }

    // The header reader gives the precision it refused.
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(twelveBits.data()), qsizetype(twelveBits.size()));
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    JpegHeader header;
    EXPECT_EQ(ReadJpegHeader(buffer, header), IMAGING_UNKNOWN_FORMAT);
    EXPECT_EQ(header.precision, 12);
}

} // namespace

// No fixture tool writes 4-bit run-length BMPs, so this one is written by hand:
// 4 x 2 pixels, the bottom row red and green, the top row blue and white.
TEST(BmpRle4, DecodesItsRuns) {
    // A BMP palette entry is blue, green, red and a zero byte. Twelve black entries fill the table
    // up to the 16 that the header declares, so it takes 64 bytes.
    QByteArray palette;
    for (const QRgb colour : {RED, GREEN, BLUE, WHITE}) {
        palette += char(qBlue(colour));
        palette += char(qGreen(colour));
        palette += char(qRed(colour));
        palette += '\0';
    }
    palette += QByteArray(12 * 4, '\0');
    // Each row is one run of 4 pixels alternating between two indexes, then
    // the end of the line; the bitmap ends with its end code.
    const QByteArray runs("\x04\x01\x00\x00\x04\x23\x00\x00\x00\x01", 10);
    // 14 bytes of file header, 40 of info header and 64 of palette put the pixel data at 118.
    const uint32_t dataOffset = 14 + 40 + uint32_t(palette.size());
    QByteArray bmp =
        QByteArray("BM") + Le32(dataOffset + uint32_t(runs.size())) + Le32(0) + Le32(dataOffset);
    // The info header declares 4 x 2 pixels, one plane, 4 bits a pixel and compression 2, which is
    // RLE4; the 16 is the number of palette entries.
    bmp += Le32(40) + Le32(4) + Le32(2) + Le16(1) + Le16(4) + Le32(2) +
           Le32(uint32_t(runs.size())) + Le32(2835) + Le32(2835) + Le32(16) + Le32(0);
    bmp += palette + runs;

    QTemporaryDir dir;
    ImageBitmap bitmap;
    ASSERT_EQ(LoadImageFile(WriteFileInto(dir, "rle4.bmp", bmp), bitmap), IMAGING_OK);
    EXPECT_EQ(QSize(bitmap.width(), bitmap.height()), QSize(4, 2));
    ASSERT_EQ(RedrawImage24(bitmap), IMAGING_OK);
    const QImage& image = bitmap.image();
    // 04 01 unpacks to indexes 0, 1, 0, 1 and 04 23 to 2, 3, 2, 3. With a positive height the
    // first run stored is the bottom row, so it is expected last.
    const QRgb expected[2][4] = {{BLUE, WHITE, BLUE, WHITE}, {RED, GREEN, RED, GREEN}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(PixelAt(image, x, y), expected[y][x]) << x << "," << y;
        }
    }

    // The same file cut before its end code is refused, not half decoded.
    ImageBitmap truncated;
    // Six of the ten data bytes go, which leaves the run of the bottom row and its end of line;
    // the top row and the end code are lost. The refusal has to come on loading, before any
    // redraw.
    EXPECT_NE(
        LoadImageFile(WriteFileInto(dir, "rle4-cut.bmp", bmp.left(bmp.size() - 6)), truncated),
        IMAGING_OK);
}

namespace {

// A 24-bit BMP of 2 x 2 pixels, red and green above blue and white, whose rows
// are stored from the top when the height is negative.
QByteArray TwoByTwoBmp(int32_t height) {
    const QRgb top[2] = {RED, GREEN}, bottom[2] = {BLUE, WHITE};
    // BMP rows are stored from the bottom unless the height is negative, so both signs describe
    // the same picture. Only the sign of the height is used here, and it is not negated, so
    // INT32_MIN can be passed as well.
    const QRgb* stored[2] = {bottom, top};
    if (height < 0) {
        std::swap(stored[0], stored[1]);
    }
    QByteArray rows;
    for (const QRgb* row : stored) {
        for (int x = 0; x < 2; ++x) {
            rows += char(qBlue(row[x]));
            rows += char(qGreen(row[x]));
            rows += char(qRed(row[x]));
        }
        rows += QByteArray(2, '\0'); // rows end on four bytes
    }
    // 54 is the 14-byte file header plus the 40-byte info header; there is no palette. With two
    // rows of 8 bytes the file has 70 bytes.
    QByteArray bmp = QByteArray("BM") + Le32(54 + uint32_t(rows.size())) + Le32(0) + Le32(54);
    // The cast keeps the bits of a negative height: -2 is written as 0xFFFFFFFE, which a reader
    // takes back as a signed number.
    bmp += Le32(40) + Le32(2) + Le32(uint32_t(height)) + Le16(1) + Le16(24) + Le32(0) +
           Le32(uint32_t(rows.size())) + Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
    return bmp + rows;
}

} // namespace

TEST(BmpTopDown, LoadsUprightLikeABottomUpOne) {
    QTemporaryDir dir;
    for (const int32_t height : {2, -2}) {
        SCOPED_TRACE(height);
        const std::string path = WriteFileInto(dir, "two.bmp", TwoByTwoBmp(height));
        ImageBitmap bitmap;
        ASSERT_EQ(LoadImageFile(path, bitmap), IMAGING_OK);
        EXPECT_EQ(QSize(bitmap.width(), bitmap.height()), QSize(2, 2));
        QImage preview;
        // Preview and redraw are checked against the same four colours, as either could get the
        // row order wrong. The preview comes first because the redraw replaces the bitmap's
        // contents.
        ASSERT_EQ(DrawImage24(bitmap, preview, 250), IMAGING_OK);
        ASSERT_EQ(RedrawImage24(bitmap), IMAGING_OK);
        // A braced list needs elements of one type, so the cast makes the pointer to the preview
        // const like the other.
        for (const QImage* image : {static_cast<const QImage*>(&preview), &bitmap.image()}) {
            EXPECT_EQ(PixelAt(*image, 0, 0), RED);
            EXPECT_EQ(PixelAt(*image, 1, 0), GREEN);
            EXPECT_EQ(PixelAt(*image, 0, 1), BLUE);
            EXPECT_EQ(PixelAt(*image, 1, 1), WHITE);
        }
    }
    // The most negative height has no upright counterpart.
    ImageBitmap damaged;
    // Negating INT32_MIN overflows a 32-bit integer, so the load itself has to refuse this file.
    EXPECT_EQ(LoadImageFile(WriteFileInto(dir, "min.bmp", TwoByTwoBmp(INT32_MIN)), damaged),
              IMAGING_UNKNOWN_FORMAT);
}
