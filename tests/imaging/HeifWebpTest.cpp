/*
 * Builds HEIC, AVIF and WebP files in memory and checks what the readers make of them: upright
 * pixels, colour profiles as stored, a bounded answer to bad input, and the name of a missing
 * decoder. ReadAndDecode reads the header and then decodes the same bytes, and GridDistance judges
 * the result against the picture that was encoded. Expected pictures come from Quad, so its size
 * of 200 x 100 and its flat quadrants are assumed by the tests. The last test switches decoders
 * off through a setting that it has to put back.
 */
#include "imaging/ColourProfile.h"
#include "imaging/HeifReader.h"
#include "imaging/WebpReader.h"

#include "E2eFixtures.h"
#include "HeifWebpFixtures.h"
#include "PixelComparison.h"
#include "QtFileContents.h"
#include "imaging/ImageFileReader.h"
#include "imaging/ImageProbe.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace imaging;
using namespace testsupport;

namespace {

// The 200 x 100 quad of four flat colours, with the top-right quadrant made
// transparent when asked for.
QImage Quad(bool transparentCorner = false) {
    QImage quad(E2eFixture("quad.png"));
    if (!transparentCorner) {
        // RGB888 has no alpha channel, so the encoders get an opaque picture and the tests can
        // expect Rgb24 from it.
        return quad.convertToFormat(QImage::Format_RGB888);
    }
    quad = quad.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < quad.height() / 2; ++y) {
        for (int x = quad.width() / 2; x < quad.width(); ++x) {
            quad.setPixel(x, y, qRgba(0, 255, 0, 0));
        }
    }
    return quad;
}

// The stored image that the EXIF orientation turns into `upright`.
QImage StoredFor(const QImage& upright, int orientation) {
    // Orientation 6 asks for a clockwise quarter turn, so the stored picture is turned back by 90
    // degrees and becomes 100 x 200. A mirror undoes itself, so 2 simply applies it. Other
    // orientations come back unchanged, so a test of another one needs its own case here.
    switch (orientation) {
    case 2:
        return upright.mirrored(true, false);
    case 6:
        return upright.transformed(QTransform().rotate(-90));
    default:
        return upright;
    }
}

// The largest difference of any component, alpha included, over a grid of
// points inside the quadrants, away from the edges where lossy coding blurs.
int GridDistance(const QImage& decoded, const QImage& expected) {
    const QImage a = decoded.convertToFormat(QImage::Format_ARGB32);
    const QImage b = expected.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    // i and j take 1, 3, 5 and 7, so a 200 x 100 picture is sampled at x = 25, 75, 125, 175 and y
    // = 12, 37, 62, 87. The quadrants meet at 100 and 50, at least 12 pixels from these points.
    // The points come from the decoded picture's size, so the expected one must be as large.
    for (int i = 1; i < 8; i += 2) {
        for (int j = 1; j < 8; j += 2) {
            const int x = a.width() * i / 8;
            const int y = a.height() * j / 8;
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // The colour of a transparent pixel is not kept.
            const int colour = qAlpha(q) == 0 ? 0 : ColourDistance(p, q);
            worst = std::max({worst, colour, std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

struct Decoded {
    int headerStatus = -1;
    ImageHeader header;
    int decodeStatus = -1;
    QImage image;
};

Decoded ReadAndDecode(const QByteArray& bytes) {
    Decoded result;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    result.headerStatus = ReadImageHeader(buffer, result.header);
    // Decoding starts again from the first byte, wherever the header reader left the buffer. It
    // runs even after a refused header, with whatever format that left, so a caller must look at
    // headerStatus first.
    buffer.seek(0);
    result.decodeStatus = DecodeImageFile(buffer, result.header.format, result.image);
    return result;
}

// Comes from the profiles that Ghostscript installs, so the tests that use it depend on them being
// on the system.
QByteArray Profile() {
    return ReadFile(QStringLiteral("/usr/share/color/icc/ghostscript/srgb.icc"));
}

} // namespace

TEST(HeifWebpReading, EachKindGivesItsUprightPixels) {
    const QImage quad = Quad();
    const QImage clear = Quad(true);
    QImage black(quad.size(), QImage::Format_RGB888);
    black.fill(Qt::black);
    HeifOptions avif;
    avif.coding = HeifCoding::Av1;
    HeifOptions turned;
    turned.orientation = 6;
    HeifOptions mirrored;
    mirrored.orientation = 2;
    HeifOptions tenBits;
    tenBits.tenBits = true;
    struct Case {
        const char* name;
        QByteArray bytes;
        ImageFormat format;
        PixelFormat pixels;
        QImage expected;
        int tolerance;
    };
    // Lossy files may differ by 24 in a component; the lossless WebP and the animation may not
    // differ at all. The animation has the quad first and a black frame second, so reading the
    // wrong frame shows up as a large difference.
    const Case cases[] = {
        {"HEIC", MakeHeif(quad), ImageFormat::Heif, PixelFormat::Rgb24, quad, 24},
        {"AVIF", MakeHeif(quad, avif), ImageFormat::Heif, PixelFormat::Rgb24, quad, 24},
        {"HEIC of 10-bit samples", MakeHeif(quad, tenBits), ImageFormat::Heif, PixelFormat::Rgb24,
         quad, 24},
        {"HEIC with alpha", MakeHeif(clear), ImageFormat::Heif, PixelFormat::Argb32, clear, 24},
        {"HEIC turned", MakeHeif(StoredFor(quad, 6), turned), ImageFormat::Heif, PixelFormat::Rgb24,
         quad, 24},
        {"HEIC mirrored", MakeHeif(StoredFor(quad, 2), mirrored), ImageFormat::Heif,
         PixelFormat::Rgb24, quad, 24},
        {"WebP lossy", MakeWebp(quad, false), ImageFormat::Webp, PixelFormat::Rgb24, quad, 24},
        {"WebP lossless with alpha", MakeWebp(clear, true), ImageFormat::Webp, PixelFormat::Argb32,
         clear, 0},
        {"WebP animated", MakeAnimatedWebp({quad, black}), ImageFormat::Webp, PixelFormat::Argb32,
         quad, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const Decoded decoded = ReadAndDecode(c.bytes);
        ASSERT_EQ(decoded.headerStatus, IMAGING_OK);
        EXPECT_EQ(decoded.header.format, c.format);
        EXPECT_EQ(decoded.header.width, quad.width());
        EXPECT_EQ(decoded.header.height, quad.height());
        EXPECT_EQ(decoded.header.pixelFormat, c.pixels);
        // The turned and mirrored files report upright as well: their size and pixels already come
        // out turned, and a second turn by the caller would spoil them.
        EXPECT_EQ(decoded.header.orientation, 1);
        ASSERT_EQ(decoded.decodeStatus, IMAGING_OK);
        EXPECT_EQ(decoded.image.size(), quad.size());
        EXPECT_EQ(decoded.image.hasAlphaChannel(), c.pixels == PixelFormat::Argb32);
        EXPECT_LE(GridDistance(decoded.image, c.expected), c.tolerance);
    }
}

TEST(HeifWebpReading, ColourProfilesComeAsStored) {
    const QByteArray profile = Profile();
    ASSERT_FALSE(profile.isEmpty());
    HeifOptions tagged;
    tagged.iccProfile = profile;
    struct Case {
        const char* name;
        QByteArray bytes;
        std::vector<uint8_t> (*read)(QIODevice&);
        QByteArray expected;
    };
    // The damaged HEIC announces a box of 0x18 = 24 bytes but ends after 12; the damaged WebP is a
    // RIFF header with no chunk behind it. Both must read as having no profile.
    const Case cases[] = {
        {"tagged HEIC", MakeHeif(Quad(), tagged), ReadHeifColourProfile, profile},
        {"untagged HEIC", MakeHeif(Quad()), ReadHeifColourProfile, {}},
        {"tagged WebP", MakeWebp(Quad(), false, profile), ReadWebpColourProfile, profile},
        {"untagged WebP", MakeWebp(Quad(), false), ReadWebpColourProfile, {}},
        {"damaged HEIC",
         QByteArray("\0\0\0\x18"
                    "ftypheic",
                    12),
         ReadHeifColourProfile,
         {}},
        {"damaged WebP", QByteArray("RIFF\x04\0\0\0WEBP", 12), ReadWebpColourProfile, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer buffer;
        buffer.setData(c.bytes);
        buffer.open(QIODevice::ReadOnly);
        const std::vector<uint8_t> read = c.read(buffer);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(read.data()), qsizetype(read.size())),
                  c.expected);
        // The reader has to leave the device at its start, so that a caller can go on to decode
        // from the same one.
        EXPECT_EQ(buffer.pos(), 0);
    }
}

// The profile a page keeps: a wide-gamut one as stored, with its components.
TEST(HeifWebpReading, WideGamutProfilesReachThePage) {
    const QByteArray romm =
        ReadFile(QStringLiteral("/usr/share/color/icc/ghostscript/rommrgb.icc"));
    ASSERT_FALSE(romm.isEmpty());
    HeifOptions tagged;
    tagged.iccProfile = romm;
    for (const QByteArray& bytes : {MakeHeif(Quad(), tagged), MakeWebp(Quad(), true, romm)}) {
        const imaging::ColourProfileFinding finding = imaging::ColourProfileOfFileBytes(
            reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
        EXPECT_EQ(finding.problem, "");
        EXPECT_EQ(finding.components, 3);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(finding.profile.data()),
                             qsizetype(finding.profile.size())),
                  romm);
    }
}

// Files cut short, damaged or claiming sizes and counts that would cost memory
// or time: each is refused with a status, or yields its one primary image.
TEST(HeifWebpReading, BadInputIsRefusedOrBounded) {
    const QImage quad = Quad();
    const QByteArray heic = MakeHeif(quad);
    HeifOptions avifOptions;
    avifOptions.coding = HeifCoding::Av1;
    const QByteArray avif = MakeHeif(quad, avifOptions);
    const QByteArray webp = MakeWebp(quad, false);
    // An extended WebP (it has an ICCP chunk) whose canvas claims 16000 x 16000.
    QByteArray hugeCanvas = MakeWebp(quad, false, Profile());
    ASSERT_EQ(hugeCanvas.mid(12, 4), "VP8X");
    // In an extended WebP the canvas width minus one is a 24-bit little-endian number at 24, and
    // the height follows in the same form at 27. 15999 fits in the lower two bytes, so the third
    // is cleared. The assertion above guards these offsets: without a VP8X chunk at 12 they would
    // hit other data.
    for (int at : {24, 27}) {
        qToLittleEndian<uint16_t>(16000 - 1, hugeCanvas.data() + at);
        hugeCanvas[at + 2] = 0;
    }
    QByteArray damagedWebp = webp;
    // The first 40 bytes stay, so the header still reads as 200 x 100 and only the decoder meets
    // the damage.
    for (qsizetype i = 40; i < damagedWebp.size(); ++i) {
        damagedWebp[i] = char(0xA5 ^ i);
    }
    QByteArray noImage = heic;
    // A name of the same length hides the primary item box without moving anything, so box sizes
    // and file offsets stay right.
    noImage.replace("pitm", "xxxx");

    struct Case {
        const char* name;
        QByteArray bytes;
        int headerStatus;
        int decodeStatus;
        QSize size; // of the header, when it is read
    };
    // A decode status of -1 is a filler for files whose header is refused; it is not compared. The
    // two oversized HEIFs end differently: 20000 x 20000 is still reported as a size and fails on
    // decoding, while a million a side is already refused in the header.
    const Case cases[] = {
        {"HEIC cut in half", heic.left(heic.size() / 2), IMAGING_UNKNOWN_FORMAT, -1, {}},
        {"AVIF cut short", avif.left(avif.size() - 10), IMAGING_UNKNOWN_FORMAT, -1, {}},
        {"HEIC without a primary image", noImage, IMAGING_UNKNOWN_FORMAT, -1, {}},
        {"file type box alone", heic.left(32), IMAGING_UNKNOWN_FORMAT, -1, {}},
        {"1,000 images",
         MakeManyImageHeif(heic, 1000, 200, 100),
         IMAGING_OK,
         IMAGING_OK,
         {200, 100}},
        {"HEIF beyond the pixel limit",
         MakeManyImageHeif(heic, 1, 20000, 20000),
         IMAGING_OK,
         IMAGING_OUT_OF_MEMORY,
         {20000, 20000}},
        {"HEIF of a million pixels a side",
         MakeManyImageHeif(heic, 1, 1000000, 1000000),
         IMAGING_UNKNOWN_FORMAT,
         -1,
         {}},
        {"WebP cut short", webp.left(webp.size() - 1), IMAGING_UNKNOWN_FORMAT, -1, {}},
        {"WebP of damaged data", damagedWebp, IMAGING_OK, IMAGING_UNKNOWN_FORMAT, {200, 100}},
        {"WebP canvas beyond the pixel limit",
         hugeCanvas,
         IMAGING_OK,
         IMAGING_OUT_OF_MEMORY,
         {16000, 16000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const Decoded decoded = ReadAndDecode(c.bytes);
        EXPECT_EQ(decoded.headerStatus, c.headerStatus);
        if (c.headerStatus != IMAGING_OK) {
            continue;
        }
        EXPECT_EQ(QSize(decoded.header.width, decoded.header.height), c.size);
        EXPECT_EQ(decoded.decodeStatus, c.decodeStatus);
        EXPECT_EQ(decoded.image.isNull(), c.decodeStatus != IMAGING_OK);
    }
}

TEST(HeifWebpReading, AMissingDecoderIsNamed) {
    QTemporaryDir dir;
    HeifOptions avifOptions;
    avifOptions.coding = HeifCoding::Av1;
    const QString heic = QString::fromStdString(WriteFileInto(dir, "photo.heic", MakeHeif(Quad())));
    const QString avif =
        QString::fromStdString(WriteFileInto(dir, "photo.avif", MakeHeif(Quad(), avifOptions)));
    const QString webp =
        QString::fromStdString(WriteFileInto(dir, "photo.webp", MakeWebp(Quad(), false)));
    struct Case {
        bool hevcMissing;
        bool av1Missing;
        MissingDecoder heic;
        MissingDecoder avif;
    };
    const Case cases[] = {
        {false, false, MissingDecoder::None, MissingDecoder::None},
        {true, false, MissingDecoder::Heic, MissingDecoder::None},
        {false, true, MissingDecoder::None, MissingDecoder::Avif},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hevcMissing << c.av1Missing);
        PretendHeifDecodersMissing(c.hevcMissing, c.av1Missing);
        for (const auto& [path, missing] : {std::pair{heic, c.heic}, std::pair{avif, c.avif}}) {
            SCOPED_TRACE(path.toStdString());
            EXPECT_EQ(MissingDecoderOfFile(path), missing);
            ImageProbe probe = StartImageProbe(path, 0);
            EXPECT_EQ(probe.status,
                      missing == MissingDecoder::None ? IMAGING_OK : IMAGING_UNKNOWN_FORMAT);
            EXPECT_EQ(probe.missingDecoder, missing);
        }
        // WebP does not depend on the HEIF decoders, so neither setting may change its answer.
        EXPECT_EQ(MissingDecoderOfFile(webp), MissingDecoder::None);
    }
    // The setting outlives the loop, so it is put back for the tests that follow. The checks above
    // are EXPECTs, which do not return early, so this line is reached even when one of them fails.
    PretendHeifDecodersMissing(false, false);
    EXPECT_EQ(MissingDecoderNote(MissingDecoder::Heic), "no HEIC decoder on this system");
    EXPECT_EQ(MissingDecoderNote(MissingDecoder::Avif), "no AVIF decoder on this system");
    EXPECT_TRUE(MissingDecoderNote(MissingDecoder::None).isEmpty());
}
