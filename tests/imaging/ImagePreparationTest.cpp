/*
 * Exercises the imaging functions on small fixture files, on files written into temporary
 * directories and on images built in memory. Most tests follow the same path: LoadImageFile fills
 * an ImageBitmap from a file's header, and a later redraw, scale, draw or encode call needs the
 * pixels and reports any damage in them. Checks look at the returned status first, then at pixels,
 * bytes or the state left in the output. The row-by-row JPEG functions are held against the
 * whole-image way, which serves as their reference. The last test repeats a full chain on many
 * threads and compares it with a single-threaded run.
 */
#include "imaging/ImagePreparation.h"

#include "ImageFixtures.h"
#include "PixelComparison.h"
#include "QtFileContents.h"
#include "TestData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <thread>

using namespace imaging;
using namespace testsupport;

namespace {

// Files that are no usable image: the build job skips them on 2 or 13.
TEST(LoadImageFile, ReportsUnusableFiles) {
    QTemporaryDir dir;
    // The status tells two failures apart: a file that can be read but holds no usable image gives
    // IMAGING_UNKNOWN_FORMAT, while a directory or a missing file gives IMAGING_INVALID_PARAMETER.
    // The byte strings carry explicit lengths because the WebP one contains NUL bytes, where a
    // plain C string would end after "RIFF".
    const std::pair<std::string, int> cases[] = {
        {ImagingFixture("empty.jpg"), IMAGING_UNKNOWN_FORMAT},
        {ImagingFixture("not-an-image.txt"), IMAGING_UNKNOWN_FORMAT},
        {WriteFileInto(dir, "short.jpg", QByteArray("\xFF\xD8\xFF", 3)), IMAGING_UNKNOWN_FORMAT},
        {WriteFileInto(dir, "signature-only.png", QByteArray("\x89PNG\r\n\x1A\n", 8)),
         IMAGING_UNKNOWN_FORMAT},
        {WriteFileInto(dir, "webp.webp", QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16)),
         IMAGING_UNKNOWN_FORMAT},
        {dir.path().toStdString(), IMAGING_INVALID_PARAMETER},
        {dir.filePath("missing.png").toStdString(), IMAGING_INVALID_PARAMETER},
        {"", IMAGING_INVALID_PARAMETER},
    };
    for (const auto& [path, status] : cases) {
        ImageBitmap bitmap;
        // The bitmap holds a good image first, so the null check below shows that a failed load
        // clears what was there and does not merely leave a new bitmap empty.
        LoadImageFile(ImagingFixture("png-rgb8.png"), bitmap);
        EXPECT_EQ(LoadImageFile(path, bitmap), status) << path;
        EXPECT_TRUE(bitmap.isNull()) << path;
    }
}

// A file cut short or damaged after its header loads (the header is intact)
// but its pixels never come out half-decoded: the first operation that needs
// them reports the status the callers skip on.
TEST(LoadImageFile, TruncatedOrDamagedPixelsAreNeverHalfDecoded) {
    QTemporaryDir dir;
    // The TIFF fixtures keep their directory after the pixels, so only a TIFF
    // with the directory first can lose pixels and keep its header.
    const std::pair<std::string, QByteArray> files[] = {
        {"jpeg-baseline.jpg", ReadImagingFixture("jpeg-baseline.jpg")},
        {"jpeg-progressive.jpg", ReadImagingFixture("jpeg-progressive.jpg")},
        {"png-rgb8.png", ReadImagingFixture("png-rgb8.png")},
        {"png-interlaced.png", ReadImagingFixture("png-interlaced.png")},
        {"bmp-24bit.bmp", ReadImagingFixture("bmp-24bit.bmp")},
        {"bmp-rle8.bmp", ReadImagingFixture("bmp-rle8.bmp")},
        {"gif-plain.gif", ReadImagingFixture("gif-plain.gif")},
        {"directory-first.tif", MakeTiff(16, 16, 0)},
    };
    for (const auto& [file, bytes] : files) {
        // One cut loses a third of the file, the other just its last 20 bytes: a 900-byte file is
        // kept to 600 and to 880 bytes. The short cut matters because nearly all pixels are still
        // there to tempt a decoder into success.
        for (qsizetype keep : {bytes.size() * 2 / 3, bytes.size() - 20}) {
            SCOPED_TRACE(file + " cut to " + std::to_string(keep));
            const std::string path = WriteFileInto(dir, file.c_str(), bytes.left(keep));
            ImageBitmap bitmap;
            const int status = LoadImageFile(path, bitmap);
            // A cut may already make the load fail, which is as good as a late failure provided
            // the status is the one for unusable files. There are then no pixels left to test.
            if (status != IMAGING_OK) {
                EXPECT_EQ(status, IMAGING_UNKNOWN_FORMAT);
                continue;
            }
            EXPECT_EQ(RedrawImage24(bitmap), IMAGING_PLATFORM_ERROR);
            QImage preview;
            // Runs on the same bitmap after the redraw has failed, so a failed decode must not
            // leave partial pixels behind that a second operation would accept.
            EXPECT_EQ(DrawImage24(bitmap, preview, 250), IMAGING_PLATFORM_ERROR);
            EXPECT_TRUE(preview.isNull());
        }
    }
}

// Scales an all-white image, so a filter that mixes in anything from beyond the border shows up as
// a pixel darker than 255. The sizes cover an exact halving (64x48 to 32x24), uneven ratios such
// as 64 to 7, and a collapse to a single row or pixel.
TEST(ScaleImage, CoversEveryEdgePixel) {
    for (QSize size : {QSize(1, 1), QSize(7, 5), QSize(31, 1), QSize(32, 24)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        QImage white(64, 48, QImage::Format_RGB888);
        white.fill(Qt::white);
        ImageBitmap bitmap = ImageBitmap::fromImage(white);
        ASSERT_EQ(ScaleImage(bitmap, size.width(), size.height()), IMAGING_OK);
        ASSERT_EQ(bitmap.image().size(), size);
        ASSERT_EQ(bitmap.image().format(), QImage::Format_RGB888);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                ASSERT_EQ(PixelAt(bitmap.image(), x, y), qRgb(255, 255, 255)) << x << "," << y;
            }
        }
    }
}

// From a source 32 pixels wide, each of the 4 target pixels spans 8 columns. Columns 0 and 3
// therefore come from source columns 0 to 7 and 24 to 31, away from the seam in the middle, and
// can be compared exactly.
TEST(ScaleImage, KeepsTheQuadrantsInPlace) {
    ImageBitmap bitmap;
    ASSERT_EQ(LoadImageFile(ImagingFixture("png-rgb8.png"), bitmap), IMAGING_OK);
    ASSERT_EQ(ScaleImage(bitmap, 4, 2), IMAGING_OK);
    EXPECT_EQ(PixelAt(bitmap.image(), 0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(PixelAt(bitmap.image(), 3, 0), qRgb(0, 255, 0));
    EXPECT_EQ(PixelAt(bitmap.image(), 0, 1), qRgb(0, 0, 255));
    EXPECT_EQ(PixelAt(bitmap.image(), 3, 1), qRgb(255, 255, 255));
}

TEST(ScaleImage, RejectsImpossibleSizesAndKeepsTheBitmap) {
    // Zero, negative and huge sizes share one status. 100000 x 100000 is 10,000,000,000 pixels,
    // more than a 32-bit integer can count, so the size check must not overflow into a small
    // number.
    for (QSize size : {QSize(0, 10), QSize(10, 0), QSize(-1, 5), QSize(100000, 100000)}) {
        ImageBitmap bitmap;
        ASSERT_EQ(LoadImageFile(ImagingFixture("png-rgb8.png"), bitmap), IMAGING_OK);
        EXPECT_EQ(ScaleImage(bitmap, size.width(), size.height()), IMAGING_OUT_OF_MEMORY);
        // Width and format must still be those of the loaded file: a refused scale leaves the
        // bitmap usable for the caller.
        EXPECT_EQ(bitmap.width(), 32);
        EXPECT_EQ(bitmap.format(), ImageFormat::Png);
    }
    // The size is valid here, so the different status comes from the null bitmap alone.
    ImageBitmap null;
    EXPECT_EQ(ScaleImage(null, 1, 1), IMAGING_INVALID_PARAMETER);
}

// The lookup compares the whole string with case, so neither "image/JPEG" nor the common
// misspelling "image/jpg" finds an encoder.
TEST(GetEncoderClsid, MatchesTheMimeTypeExactly) {
    const std::pair<const char*, ImageEncoder> cases[] = {{"image/jpeg", ImageEncoder::Jpeg},
                                                          {"image/png", ImageEncoder::Png},
                                                          {"image/JPEG", ImageEncoder::None},
                                                          {"Image/png", ImageEncoder::None},
                                                          {"image/jpg", ImageEncoder::None},
                                                          {"image/gif", ImageEncoder::None},
                                                          {"", ImageEncoder::None}};
    for (const auto& [mime, expected] : cases) {
        // Starts as a real encoder, so a failed lookup has to write None itself; leaving the
        // output untouched would fail the check.
        ImageEncoder encoder = ImageEncoder::Png;
        EXPECT_EQ(GetEncoderClsid(mime, encoder),
                  expected == ImageEncoder::None ? IMAGING_GENERIC_ERROR : IMAGING_OK)
            << mime;
        EXPECT_EQ(encoder, expected) << mime;
    }
}

// The facts a reader sees in our JPEG: baseline, 3 components, the size.
struct JpegFacts {
    // The defaults are values the test rejects, so a field left unset cannot pass as a correct
    // one.
    int width = 0, height = 0, components = 0;
    bool progressive = true;
    J_COLOR_SPACE space = JCS_UNKNOWN;
};

// Reads the header only and never starts decompression, so no pixel is decoded. The standard
// libjpeg error handler ends the process on a fatal error; pass data with a complete JPEG header.
JpegFacts readJpegFacts(const std::vector<uint8_t>& data) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    // The error handler must be in place before jpeg_create_decompress, which may already report
    // through it.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    // libjpeg reads straight from this memory without a copy, so the vector has to outlive cinfo.
    jpeg_mem_src(&cinfo, data.data(), data.size());
    jpeg_read_header(&cinfo, TRUE);
    // jpeg_color_space is the colour model stored in the file, not the one a decoder would output,
    // so it tells YCbCr from RGB.
    JpegFacts facts{static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height),
                    cinfo.num_components, static_cast<bool>(cinfo.progressive_mode),
                    cinfo.jpeg_color_space};
    jpeg_destroy_decompress(&cinfo);
    return facts;
}

TEST(EncodeJpeg, WritesBaselineYCbCrAtEveryQuality) {
    ImageBitmap bitmap;
    ASSERT_EQ(LoadImageFile(ImagingFixture("png-palette-trns.png"), bitmap), IMAGING_OK);
    ASSERT_EQ(RedrawImage24(bitmap), IMAGING_OK);
    std::size_t previous = 0;
    // The qualities must stay in ascending order: each result has to be larger than the one
    // before, which shows that the quality really reaches the encoder.
    for (int quality : {1, 30, 90, 100}) {
        std::vector<uint8_t> buffer;
        ASSERT_EQ(EncodeJpeg(bitmap, quality, buffer), IMAGING_OK);
        // Size equal to capacity means the buffer keeps no spare memory from growing during the
        // encode.
        EXPECT_EQ(buffer.size(), buffer.capacity());
        const JpegFacts facts = readJpegFacts(buffer);
        EXPECT_EQ(facts.width, 32);
        EXPECT_EQ(facts.height, 24);
        EXPECT_EQ(facts.components, 3);
        EXPECT_FALSE(facts.progressive);
        EXPECT_EQ(facts.space, JCS_YCbCr);
        EXPECT_GT(buffer.size(), previous) << quality;
        previous = buffer.size();
    }
    // Old content makes the clearing visible: a refused quality must not leave bytes that could be
    // taken for a JPEG. Valid qualities run from 1 to 100, so 0 and 101 are the nearest values
    // outside.
    std::vector<uint8_t> buffer{1, 2, 3};
    EXPECT_EQ(EncodeJpeg(bitmap, 0, buffer), IMAGING_INVALID_PARAMETER);
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(EncodeJpeg(bitmap, 101, buffer), IMAGING_INVALID_PARAMETER);
    ImageBitmap null;
    EXPECT_EQ(EncodeJpeg(null, 90, buffer), IMAGING_INVALID_PARAMETER);
}

// Row by row, a JPEG comes out as the same bytes as decoded whole, redrawn and
// encoded: every colour model the decoder converts, and a progressive file.
TEST(ReencodeJpegFile, GivesTheBytesOfTheWholeImageWay) {
    for (const char* name :
         {"jpeg-baseline.jpg", "jpeg-progressive.jpg", "jpeg-grey.jpg", "jpeg-cmyk-adobe.jpg"}) {
        SCOPED_TRACE(name);
        for (const int quality : {30, 90, 100}) {
            ImageBitmap whole;
            ASSERT_EQ(LoadImageFile(ImagingFixture(name), whole), IMAGING_OK);
            // A second bitmap from the same file, because redrawing changes the first one. This
            // one goes to ReencodeJpegFile as loaded, without a redraw.
            ImageBitmap rows;
            ASSERT_EQ(LoadImageFile(ImagingFixture(name), rows), IMAGING_OK);
            ASSERT_EQ(RedrawImage24(whole), IMAGING_OK);
            std::vector<uint8_t> expected;
            ASSERT_EQ(EncodeJpeg(whole, quality, expected), IMAGING_OK);
            std::vector<uint8_t> streamed;
            ASSERT_EQ(ReencodeJpegFile(rows, quality, streamed), IMAGING_OK);
            // Equal bytes, not just similar pixels: the colour conversion and the encoder settings
            // of both ways must match, so a change to one has to be made in the other.
            EXPECT_EQ(streamed, expected) << quality;
            EXPECT_EQ(streamed.size(), streamed.capacity());
        }
    }
}

// Reduced as its rows come, a JPEG gives the pixels of the whole-image way.
TEST(ScaleJpegFile, GivesThePixelsOfTheWholeImageWay) {
    for (const char* name :
         {"jpeg-baseline.jpg", "jpeg-progressive.jpg", "jpeg-grey.jpg", "jpeg-cmyk-adobe.jpg"}) {
        SCOPED_TRACE(name);
        // Loaded once and reused for every size, so ScaleJpegFile must leave its source bitmap fit
        // for another call.
        ImageBitmap header;
        ASSERT_EQ(LoadImageFile(ImagingFixture(name), header), IMAGING_OK);
        const QSize full(header.width(), header.height());
        // The sizes include a plain halving, a single pixel, a width one column short of full (a
        // ratio just above 1), no reduction at all, and a strong reduction in width only.
        for (const QSize size : {full / 2, QSize(1, 1), QSize(full.width() - 1, full.height()),
                                 full, QSize(3, full.height())}) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
            ImageBitmap whole;
            ASSERT_EQ(LoadImageFile(ImagingFixture(name), whole), IMAGING_OK);
            ASSERT_EQ(RedrawImage24(whole), IMAGING_OK);
            ASSERT_EQ(ScaleImage(whole, size.width(), size.height()), IMAGING_OK);
            QImage streamed;
            ASSERT_EQ(ScaleJpegFile(header, size, streamed), IMAGING_OK);
            ASSERT_EQ(streamed.size(), size);
            // Both sides are converted to RGB888 so that a different storage format, for instance
            // for a grey file, does not count as a difference.
            EXPECT_EQ(streamed.convertToFormat(QImage::Format_RGB888),
                      whole.image().convertToFormat(QImage::Format_RGB888));
        }
    }
    ImageBitmap bitmap;
    ASSERT_EQ(LoadImageFile(ImagingFixture("jpeg-baseline.jpg"), bitmap), IMAGING_OK);
    QImage image;
    // ScaleJpegFile only reduces: an empty size is refused, and so is a width one pixel larger
    // than the source.
    for (const QSize size : {QSize(0, 5), QSize(bitmap.width() + 1, 5)}) {
        EXPECT_EQ(ScaleJpegFile(bitmap, size, image), IMAGING_INVALID_PARAMETER);
    }
    ImageBitmap png;
    ASSERT_EQ(LoadImageFile(ImagingFixture("png-rgb8.png"), png), IMAGING_OK);
    EXPECT_EQ(ScaleJpegFile(png, QSize(2, 2), image), IMAGING_INVALID_PARAMETER);
    QTemporaryDir dir;
    // A progressive file stores the picture in successive scans, so a cut one may still hold a
    // coarse version of the whole image. It must be refused all the same, not returned blurred.
    const QByteArray jpeg = ReadImagingFixture("jpeg-progressive.jpg");
    const std::string cut = WriteFileInto(dir, "cut.jpg", jpeg.left(jpeg.size() * 2 / 3));
    ImageBitmap cutBitmap;
    ASSERT_EQ(LoadImageFile(cut, cutBitmap), IMAGING_OK);
    EXPECT_EQ(ScaleJpegFile(cutBitmap, QSize(4, 4), image), IMAGING_PLATFORM_ERROR);
    EXPECT_TRUE(image.isNull());
}

TEST(ReencodeJpegFile, RefusesWhatTheWholeImageWayRefuses) {
    QTemporaryDir dir;
    const QByteArray jpeg = ReadImagingFixture("jpeg-progressive.jpg");
    // Filled beforehand so that the first failure has something to clear.
    std::vector<uint8_t> buffer{1, 2, 3};
    for (const qsizetype keep : {jpeg.size() * 2 / 3, jpeg.size() - 20}) {
        SCOPED_TRACE(keep);
        const std::string path = WriteFileInto(dir, "cut.jpg", jpeg.left(keep));
        ImageBitmap bitmap;
        ASSERT_EQ(LoadImageFile(path, bitmap), IMAGING_OK);
        EXPECT_EQ(ReencodeJpegFile(bitmap, 90, buffer), IMAGING_PLATFORM_ERROR);
        EXPECT_TRUE(buffer.empty());
    }
    ImageBitmap png;
    ASSERT_EQ(LoadImageFile(ImagingFixture("png-rgb8.png"), png), IMAGING_OK);
    // The row-by-row way takes JPEG sources only; a PNG is refused even though it loaded well.
    EXPECT_EQ(ReencodeJpegFile(png, 90, buffer), IMAGING_INVALID_PARAMETER);
    ImageBitmap jpegBitmap;
    ASSERT_EQ(LoadImageFile(ImagingFixture("jpeg-baseline.jpg"), jpegBitmap), IMAGING_OK);
    EXPECT_EQ(ReencodeJpegFile(jpegBitmap, 0, buffer), IMAGING_INVALID_PARAMETER);
    EXPECT_EQ(ReencodeJpegFile(jpegBitmap, 101, buffer), IMAGING_INVALID_PARAMETER);
    // A file gone since its header was read.
    const std::string gone = WriteFileInto(dir, "gone.jpg", jpeg);
    ImageBitmap goneBitmap;
    ASSERT_EQ(LoadImageFile(gone, goneBitmap), IMAGING_OK);
    ASSERT_TRUE(QFile::remove(QString::fromStdString(gone)));
    // ReencodeJpegFile goes back to the file for the pixels. The path was good at load time, so
    // its loss counts as IMAGING_PLATFORM_ERROR and not as the IMAGING_INVALID_PARAMETER that
    // LoadImageFile gives for a missing file.
    EXPECT_EQ(ReencodeJpegFile(goneBitmap, 90, buffer), IMAGING_PLATFORM_ERROR);
}

// The transparent half is black in the JPEG too, straight from the file.
TEST(EncodeJpeg, DrawsTransparencyBlack) {
    ImageBitmap bitmap;
    ASSERT_EQ(LoadImageFile(ImagingFixture("png-rgba8.png"), bitmap), IMAGING_OK);
    std::vector<uint8_t> buffer;
    // There is no RedrawImage24 before this call, so the encoder itself has to flatten the alpha
    // channel.
    ASSERT_EQ(EncodeJpeg(bitmap, 95, buffer), IMAGING_OK);
    QImage decoded = QImage::fromData(buffer.data(), static_cast<int>(buffer.size()), "JPG");
    // Both points lie well inside their areas, and the tolerance of 8 allows for the loss of JPEG
    // compression.
    EXPECT_LE(ColourDistance(decoded.pixel(4, 4), qRgb(0, 0, 0)), 8);
    EXPECT_LE(ColourDistance(decoded.pixel(28, 20), qRgb(255, 255, 255)), 8);
}

TEST(EncodePng, WritesEightBitTruecolourWithoutAlpha) {
    // The sources differ in depth, palette and transparency, yet each must come out in the same
    // 24-bit form.
    for (const char* file : {"png-grey1.png", "png-palette-trns.png", "png-rgba16.png",
                             "gif-transparent.gif", "bmp-8bit.bmp"}) {
        SCOPED_TRACE(file);
        ImageBitmap bitmap;
        ASSERT_EQ(LoadImageFile(ImagingFixture(file), bitmap), IMAGING_OK);
        std::vector<uint8_t> buffer;
        ASSERT_EQ(EncodePng(bitmap, 24, buffer), IMAGING_OK);
        // 33 bytes are the 8-byte signature plus the IHDR chunk: 4 for the length, 4 for the type,
        // 13 of data and 4 of checksum. The check keeps the comparison below inside the buffer.
        ASSERT_GT(buffer.size(), 33u);
        EXPECT_EQ(buffer.size(), buffer.capacity());
        // IHDR: width, height, bit depth 8, colour type 2, no interlace.
        const uint8_t ihdr[] = {0,  0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0,
                                32, 0, 0, 0,  24,  8,   2,   0,   0, 0};
        // Offset 8 skips the signature. The 21 bytes compared end before the checksum.
        EXPECT_TRUE(std::equal(std::begin(ihdr), std::end(ihdr), buffer.begin() + 8));

        ImageBitmap again;
        QTemporaryDir dir;
        QByteArray bytes(reinterpret_cast<const char*>(buffer.data()),
                         static_cast<qsizetype>(buffer.size()));
        ASSERT_EQ(LoadImageFile(WriteFileInto(dir, "out.png", bytes), again), IMAGING_OK);
        ASSERT_EQ(RedrawImage24(again), IMAGING_OK);
        // The source is redrawn only after encoding, so EncodePng worked on the file's own pixel
        // form. As PNG is lossless, both images must agree exactly.
        ASSERT_EQ(RedrawImage24(bitmap), IMAGING_OK);
        EXPECT_TRUE(SamePixels(again.image(), bitmap.image()));
    }
    ImageBitmap bitmap;
    ASSERT_EQ(LoadImageFile(ImagingFixture("png-rgb8.png"), bitmap), IMAGING_OK);
    std::vector<uint8_t> buffer;
    // 24 is accepted above; a depth of 32 is refused.
    EXPECT_EQ(EncodePng(bitmap, 32, buffer), IMAGING_INVALID_PARAMETER);
}

TEST(LoadFileToMemory, ReadsExactlyTheFile) {
    std::vector<uint8_t> buffer;
    ASSERT_TRUE(LoadFileToMemory(ImagingFixture("jpeg-baseline.jpg"), buffer));
    const QByteArray bytes = ReadImagingFixture("jpeg-baseline.jpg");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer.data()),
                         static_cast<qsizetype>(buffer.size())),
              bytes);

    QTemporaryDir dir;
    // An empty file counts as a failure, just like a directory or a missing file, so a true result
    // means there is at least one byte.
    for (const std::string& path : {ImagingFixture("empty.jpg"), dir.path().toStdString(),
                                    dir.filePath("none.jpg").toStdString()}) {
        // Gives each failing call old content to clear.
        buffer.assign(3, 0);
        EXPECT_FALSE(LoadFileToMemory(path, buffer)) << path;
        EXPECT_TRUE(buffer.empty());
    }
}

TEST(PreviewSize, FitsTheBoxKeepingTheAspect) {
    struct Case {
        int width, height, box;
        QSize expected;
    };
    // The longer side is fitted to the box and the other follows: 4000x3000 in 300 gives 3000 *
    // 300 / 4000 = 225. Small images are not enlarged. The short side is rounded, 999 * 250 / 1000
    // = 249.75 to 250, and never drops below 1, as with 100000x10, where 0.04 would vanish. A box
    // of 0 sets no limit.
    for (Case c : {Case{4000, 3000, 300, QSize(300, 225)}, Case{3000, 4000, 300, QSize(225, 300)},
                   Case{100, 50, 300, QSize(100, 50)}, Case{300, 300, 300, QSize(300, 300)},
                   Case{1000, 999, 250, QSize(250, 250)}, Case{100000, 10, 400, QSize(400, 1)},
                   Case{640, 480, 0, QSize(640, 480)}}) {
        EXPECT_EQ(PreviewSize(c.width, c.height, c.box), c.expected)
            << c.width << "x" << c.height << " in " << c.box;
    }
}

TEST(DrawImage24, GivesFullSizeOrAFittedPreview) {
    ImageBitmap bitmap;
    ASSERT_EQ(LoadImageFile(ImagingFixture("png-palette-trns.png"), bitmap), IMAGING_OK);
    QImage image;
    // Without a box argument the image comes out at full size.
    ASSERT_EQ(DrawImage24(bitmap, image), IMAGING_OK);
    EXPECT_EQ(image.size(), QSize(32, 24));
    EXPECT_EQ(image.format(), QImage::Format_RGB888);
    EXPECT_EQ(PixelAt(image, 0, 0), qRgb(0, 0, 0));
    EXPECT_FALSE(bitmap.isNull()); // not released
    // Draws into the image that still holds the full-size result, which must be replaced. 32x24 in
    // a box of 16 is halved to 16x12.
    ASSERT_EQ(DrawImage24(bitmap, image, 16), IMAGING_OK);
    EXPECT_EQ(image.size(), QSize(16, 12));
    EXPECT_EQ(PixelAt(image, 15, 0), qRgb(0, 255, 0));
    ImageBitmap null;
    EXPECT_EQ(DrawImage24(null, image), IMAGING_INVALID_PARAMETER);
}

// A preview keeps the transparency of its file, for a window to draw over
// what the page shows beneath; an opaque file's preview is 24-bit RGB.
TEST(DrawPreview, KeepsTransparency) {
    QImage clear(40, 20, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    // Paints an opaque white block over columns 10 to 29 and rows 5 to 14, leaving a clear border
    // around it.
    for (int x = 10; x < 30; ++x) {
        for (int y = 5; y < 15; ++y) {
            clear.setPixel(x, y, qRgba(255, 255, 255, 255));
        }
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("white-on-clear.png");
    ASSERT_TRUE(clear.save(path, "PNG"));
    ImageBitmap bitmap;
    ASSERT_EQ(LoadImageFile(path.toStdString(), bitmap), IMAGING_OK);
    QImage preview;
    ASSERT_EQ(DrawPreview(bitmap, preview, 20), IMAGING_OK);
    EXPECT_EQ(preview.size(), QSize(20, 10));
    EXPECT_TRUE(preview.hasAlphaChannel());
    EXPECT_EQ(qAlpha(preview.pixel(0, 0)), 0);
    // At half size this pixel comes from around (20, 10) in the source, inside the block, so it
    // must stay pure white and fully opaque, while the corner above stays clear.
    EXPECT_EQ(preview.pixel(10, 5), qRgba(255, 255, 255, 255));

    QImage solid(40, 20, QImage::Format_RGB888);
    solid.fill(QColor(20, 120, 220));
    const QString solidPath = dir.filePath("solid.png");
    ASSERT_TRUE(solid.save(solidPath, "PNG"));
    ImageBitmap opaque;
    ASSERT_EQ(LoadImageFile(solidPath.toStdString(), opaque), IMAGING_OK);
    // The preview still holds the image with alpha from before, so its format must follow the new
    // source.
    ASSERT_EQ(DrawPreview(opaque, preview, 20), IMAGING_OK);
    EXPECT_EQ(preview.format(), QImage::Format_RGB888);
    EXPECT_EQ(PixelAt(preview, 5, 5), qRgb(20, 120, 220));
}

// A large JPEG's preview comes from the decoder's reduced output; the bitmap
// itself stays undecoded for a later pass-through.
TEST(DrawImage24, DecodesLargeJpegsReduced) {
    // 2000x1000 in a box of 250 is a reduction by exactly 8, a scale that libjpeg can produce
    // while decoding.
    QImage source(2000, 1000, QImage::Format_RGB888);
    source.fill(QColor(200, 40, 40));
    QTemporaryDir dir;
    const QString path = dir.filePath("large.jpg");
    ASSERT_TRUE(source.save(path, "JPG", 90));

    ImageBitmap bitmap;
    ASSERT_EQ(LoadImageFile(path.toStdString(), bitmap), IMAGING_OK);
    QImage preview;
    ASSERT_EQ(DrawImage24(bitmap, preview, 250), IMAGING_OK);
    EXPECT_EQ(preview.size(), QSize(250, 125));
    EXPECT_LE(ColourDistance(PixelAt(preview, 0, 0), qRgb(200, 40, 40)), 6);
    // Together with the first corner this shows that the reduced picture fills the whole preview,
    // with no unset edge at the right or bottom.
    EXPECT_LE(ColourDistance(PixelAt(preview, 249, 124), qRgb(200, 40, 40)), 6);
    EXPECT_FALSE(bitmap.isDecoded());
}

// Independent bitmaps on several threads at once give the same bytes as one.
TEST(Reentrancy, OperationsRunOnManyThreads) {
    const char* files[] = {"jpeg-cmyk-adobe.jpg", "png-rgba16.png", "tiff-lzw.tif",
                           "gif-transparent.gif", "bmp-rle8.bmp",   "jpeg-progressive.jpg"};
    // Any failing step empties the output. An empty vector thus stands for failure, which the
    // single-threaded pass rules out and the later comparison would catch.
    auto work = [](const char* file, std::vector<uint8_t>& out) {
        ImageBitmap bitmap;
        if (LoadImageFile(ImagingFixture(file), bitmap) != IMAGING_OK ||
            RedrawImage24(bitmap) != IMAGING_OK || ScaleImage(bitmap, 20, 15) != IMAGING_OK ||
            EncodeJpeg(bitmap, 80, out) != IMAGING_OK) {
            out.clear();
        }
    };
    std::vector<std::vector<uint8_t>> expected(std::size(files));
    // The reference results are made one after another, before any thread starts.
    for (std::size_t i = 0; i < std::size(files); ++i) {
        work(files[i], expected[i]);
        ASSERT_FALSE(expected[i].empty()) << files[i];
    }
    // Sized in full before the threads start, 4 rounds of 6 files making 24 results. Growing it
    // later would move the vectors that the threads refer to.
    std::vector<std::vector<uint8_t>> results(std::size(files) * 4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i) {
        // std::thread copies its arguments, so std::ref is needed for each thread to write into
        // its own slot. No two threads share an output, which is why there is no lock.
        threads.emplace_back(work, files[i % std::size(files)], std::ref(results[i]));
    }
    // Joining must come before the results are read, and a thread still joinable when destroyed
    // would end the program.
    for (std::thread& t : threads) {
        t.join();
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i], expected[i % std::size(files)]) << files[i % std::size(files)];
    }
}

} // namespace
