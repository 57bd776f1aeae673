/*
 * Checks how the EXIF orientation tag is read, how an image is made upright by it, and how a
 * further turn or mirror folds into a new orientation. Hand-built payloads go straight to
 * ExifOrientation, while the file tests go through LoadImageFile and ask the bitmap. Input that
 * gives no usable value is expected to count as 1, upright, rather than as an error. The last two
 * tests ask loaded JPEGs about their inks and colour components.
 */
#include "imaging/ExifOrientation.h"

#include "imaging/ImagePreparation.h"
#include "imaging/UprightImage.h"

#include "E2eFixtures.h"
#include "JpegFixtures.h"
#include "QtFileContents.h"

#include <QTemporaryDir>
#include <QTransform>
#include <gtest/gtest.h>

namespace {

using namespace imaging;
using namespace testsupport;

// An EXIF payload: "Exif", two zero bytes, then TIFF data whose first
// directory holds `entries` (tag, type, count, value), big- or little-endian.
struct Entry {
    uint16_t tag;
    // 3 is TIFF's 16-bit SHORT and 4 its 32-bit LONG; Payload tests for 3 to choose the layout of
    // the value field.
    uint16_t type;
    uint32_t count;
    uint32_t value; // the first two bytes of the field for a short
};

// The directory offset counts from the byte order mark, not from "Exif", so the default 8 points
// just past the TIFF header (2 + 2 + 4 bytes). Offset and magic are written as given while the
// directory itself stays at 8, which lets a test make the header lie.
QByteArray Payload(bool bigEndian, const std::vector<Entry>& entries, uint32_t directory = 8,
                   uint16_t magic = 42) {
    QByteArray out("Exif\0\0", 6);
    const auto u16 = [&](uint16_t v) {
        out += bigEndian ? char(v >> 8) : char(v & 0xff);
        out += bigEndian ? char(v & 0xff) : char(v >> 8);
    };
    const auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            const int shift = bigEndian ? 24 - 8 * i : 8 * i;
            out += char((v >> shift) & 0xff);
        }
    };
    out += bigEndian ? "MM" : "II";
    u16(magic);
    u32(directory);
    u16(uint16_t(entries.size()));
    for (const Entry& e : entries) {
        u16(e.tag);
        u16(e.type);
        u32(e.count);
        // A short sits at the start of the four-byte field in either byte order: big-endian 6
        // becomes 00 06 00 00. Written as one 32-bit number it would be 00 00 00 06, and a reader
        // of the first two bytes would get 0.
        if (e.type == 3) {
            u16(uint16_t(e.value));
            u16(0);
        } else {
            u32(e.value);
        }
    }
    u32(0);
    return out;
}

int OrientationOf(const QByteArray& payload) {
    return ExifOrientation(reinterpret_cast<const uint8_t*>(payload.constData()),
                           std::size_t(payload.size()));
}

struct ExifCase {
    const char* name;
    QByteArray payload;
    int orientation;
};

class ExifOrientationTest : public testing::TestWithParam<ExifCase> {};

TEST_P(ExifOrientationTest, ReadsTheTagOrCountsItAsUpright) {
    EXPECT_EQ(OrientationOf(GetParam().payload), GetParam().orientation);
}

const Entry kWidth{0x0100, 3, 1, 640};

// Payloads are cut and patched by offset: 6 bytes of "Exif" prefix, 8 of TIFF header, 2 of entry
// count, then 12 for each entry. CutInTheEntry thus keeps the second entry's tag, type and count
// but loses its value. CountLargerThanTheData overwrites the entry count at 14 with 65535, yet its
// one real entry must still be found and give 5.
INSTANTIATE_TEST_SUITE_P(
    Payloads, ExifOrientationTest,
    testing::Values(
        ExifCase{"BigEndian", Payload(true, {{0x0112, 3, 1, 6}}), 6},
        ExifCase{"LittleEndian", Payload(false, {{0x0112, 3, 1, 8}}), 8},
        ExifCase{"AfterOtherTags", Payload(false, {kWidth, kWidth, {0x0112, 3, 1, 3}}), 3},
        ExifCase{"NoTag", Payload(true, {kWidth}), 1},
        ExifCase{"ValueZero", Payload(true, {{0x0112, 3, 1, 0}}), 1},
        ExifCase{"ValueNine", Payload(false, {{0x0112, 3, 1, 9}}), 1},
        ExifCase{"ValueHuge", Payload(false, {{0x0112, 3, 1, 0xffff}}), 1},
        ExifCase{"NotAShort", Payload(true, {{0x0112, 4, 1, 6}}), 1},
        ExifCase{"TwoValues", Payload(true, {{0x0112, 3, 2, 6}}), 1},
        ExifCase{"DirectoryPastTheEnd", Payload(true, {{0x0112, 3, 1, 6}}, 4000), 1},
        ExifCase{"DirectoryInsideTheHeader", Payload(true, {{0x0112, 3, 1, 6}}, 4), 1},
        ExifCase{"WrongMagic", Payload(true, {{0x0112, 3, 1, 6}}, 8, 43), 1},
        ExifCase{"CutInTheEntry", Payload(true, {kWidth, {0x0112, 3, 1, 6}}).left(6 + 10 + 12 + 8),
                 1},
        ExifCase{"CountLargerThanTheData",
                 Payload(false, {{0x0112, 3, 1, 5}}).replace(6 + 8, 2, QByteArray("\xff\xff", 2)),
                 5},
        ExifCase{"UnknownByteOrder",
                 Payload(true, {{0x0112, 3, 1, 6}}).replace(6, 2, QByteArray("XX")), 1},
        ExifCase{"NotExif", QByteArray("http://ns.adobe.com/xap/1.0/\0<x/>", 34), 1},
        ExifCase{"HeaderOnly", QByteArray("Exif\0\0MM", 8), 1}, ExifCase{"Empty", QByteArray(), 1}),
    [](const testing::TestParamInfo<ExifCase>& info) { return std::string(info.param.name); });

TEST(ExifOrientationOfFiles, LoadingAJpegReadsItsOrientation) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
        ImageBitmap bitmap;
        ASSERT_EQ(
            LoadImageFile(
                E2eFixture(QStringLiteral("orientation-%1.jpg").arg(orientation)).toStdString(),
                bitmap),
            IMAGING_OK);
        EXPECT_EQ(bitmap.orientation(), orientation);
        EXPECT_EQ(IsSideways(orientation), orientation >= 5);
    }
    // A tag out of range in a real file counts as upright; a file without one
    // is upright.
    QByteArray absurd = ReadFile(E2eFixture("orientation-7.jpg"));
    // Big-endian tag 0x0112 and type 3 mark the entry. Tag, type and count take 2 + 2 + 4 bytes,
    // so the value lies 8 further on, with its low byte second. The assertion below proves that
    // the right byte was found before it is overwritten.
    const qsizetype value = absurd.indexOf(QByteArray("\x01\x12\x00\x03", 4)) + 8;
    ASSERT_EQ(absurd[value + 1], 7);
    absurd[value + 1] = 42;
    QTemporaryDir dir;
    ImageBitmap bitmap;
    ASSERT_EQ(LoadImageFile(WriteFileInto(dir, "absurd.jpg", absurd), bitmap), IMAGING_OK);
    EXPECT_EQ(bitmap.orientation(), 1);
    ASSERT_EQ(LoadImageFile(E2eFixture("quad.jpg").toStdString(), bitmap), IMAGING_OK);
    EXPECT_EQ(bitmap.orientation(), 1);
    ASSERT_EQ(LoadImageFile(E2eFixture("quad.png").toStdString(), bitmap), IMAGING_OK);
    EXPECT_EQ(bitmap.orientation(), 1);
}

TEST(UprightImageTest, TurnsAnyByteFormatAndKeepsItsFormat) {
    // A 3 x 2 grey image: 1 2 3 / 4 5 6.
    QImage grey(3, 2, QImage::Format_Grayscale8);
    for (int i = 0; i < 6; ++i) {
        // Rows are addressed through scanLine because QImage pads each to a multiple of four
        // bytes: three pixels here take four.
        grey.scanLine(i / 3)[i % 3] = uchar(i + 1);
    }
    const auto rows = [](const QImage& image) {
        std::string text;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                text += char('0' + image.constScanLine(y)[x]);
            }
            text += '/';
        }
        return text;
    };
    // Six different pixels make all eight results distinct. For 6, a clockwise quarter turn, the
    // left column read from the bottom becomes the top row: 4 1, then 5 2 and 6 3.
    const char* const expected[8] = {"123/456/",  "321/654/",  "654/321/",  "456/123/",
                                     "14/25/36/", "41/52/63/", "63/52/41/", "36/25/14/"};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const QImage upright = UprightImage(grey, orientation);
        EXPECT_EQ(upright.format(), QImage::Format_Grayscale8);
        EXPECT_EQ(rows(upright), expected[orientation - 1]) << orientation;
    }
    EXPECT_EQ(rows(UprightImage(grey, 0)), "123/456/");
    EXPECT_EQ(rows(UprightImage(grey, 9)), "123/456/");
}

// Every orientation, then every turn with and without a mirror, is the
// orientation that ComposeOrientation names: the pixels agree with Qt's own
// mirror and turn of the upright picture.
TEST(ComposeOrientationTest, IsTheTurnAndMirrorOfTheUprightPicture) {
    QImage stored(3, 2, QImage::Format_Grayscale8);
    for (int i = 0; i < 6; ++i) {
        stored.scanLine(i / 3)[i % 3] = uchar(i + 1);
    }
    for (int orientation = 1; orientation <= 8; ++orientation) {
        for (const int turn : {0, 90, 180, 270}) {
            for (const bool mirror : {false, true}) {
                const QImage upright = UprightImage(stored, orientation);
                // The mirror comes before the turn, and the order matters: with a quarter turn,
                // the other order gives a different picture. Comparing QImages also compares their
                // sizes, so a wrong exchange of width and height fails too.
                const QImage edited = (mirror ? upright.mirrored(true, false) : upright)
                                          .transformed(QTransform().rotate(turn));
                const int composed = ComposeOrientation(orientation, turn, mirror);
                EXPECT_EQ(UprightImage(stored, composed), edited)
                    << orientation << " " << turn << " " << mirror << " -> " << composed;
            }
        }
    }
    // A full turn and a negative one count as their rest; unknown tags as upright.
    EXPECT_EQ(ComposeOrientation(6, 360, false), 6);
    // -90 has the rest 270, and upright turned by 270 is 8. Below, the unknown 0 starts from 1, so
    // a clockwise quarter turn gives 6.
    EXPECT_EQ(ComposeOrientation(1, -90, false), 8);
    EXPECT_EQ(ComposeOrientation(0, 90, false), 6);
    EXPECT_EQ(EditOrientation(0, true), 2);
}

TEST(JpegInksTest, OnlyAdobeFilesHaveInvertedInks) {
    const uint8_t ink[4] = {0, 255, 255, 0};
    const struct {
        JpegInk kind;
        bool inverted;
    } cases[] = {{JpegInk::CmykInverted, true}, {JpegInk::CmykPlain, false}, {JpegInk::Ycck, true}};
    QTemporaryDir dir;
    for (const auto& c : cases) {
        ImageBitmap bitmap;
        ASSERT_EQ(
            LoadImageFile(WriteFileInto(dir, "cmyk.jpg", MakeCmykJpeg(8, 8, ink, c.kind)), bitmap),
            IMAGING_OK);
        EXPECT_TRUE(bitmap.isJpegStorable());
        EXPECT_EQ(bitmap.hasInvertedInks(), c.inverted) << int(c.kind);
    }
}

TEST(JpegInksTest, RgbComponentsAreToldFromYCbCr) {
    const Pixels pixels{8, 8, 3, Bytes(8 * 8 * 3, 200)};
    const struct {
        const char* name;
        Bytes data;
        bool rgb;
    } cases[] = {
        {"YCbCr", MakeJpeg(pixels, 90), false},
        {"RGB by component ids", MakeRgbComponentJpeg(pixels, 90, false), true},
        {"RGB by Adobe's marker", MakeRgbComponentJpeg(pixels, 90, true), true},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        ImageBitmap bitmap;
        ASSERT_EQ(LoadImageFile(WriteFileInto(dir, "rgb.jpg", c.data), bitmap), IMAGING_OK);
        // All three count as RGB24 JPEGs, so hasRgbComponents is what tells stored RGB from YCbCr.
        // It must work from the component ids alone as well as from Adobe's marker.
        EXPECT_TRUE(bitmap.isJpegRgb24()) << c.name;
        EXPECT_EQ(bitmap.hasRgbComponents(), c.rgb) << c.name;
    }
}

} // namespace
