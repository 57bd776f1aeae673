// The probe of the command line, which shows no preview: the header alone
// gives the size, and the structure of a JPEG or PNG finds a file cut short.

#include "E2eFixtures.h"
#include "QtFileContents.h"
#include "TestData.h"
#include "filelist/AddingFiles.h"
#include "filelist/FileList.h"
#include "imaging/ImageStructureCheck.h"
#include "imaging/JpegStructure.h"
#include "imaging/PngPassThrough.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

ProbeResult Probe(const QString& path, bool applyOrientation = true) {
    FileItem item;
    item.path = path;
    item.name = FileNamePart(path);
    return ProbeFile(item, 250, applyOrientation, false);
}

TEST(HeaderProbe, GivesTheUprightSizeAndNoPreview) {
    struct Case {
        const char* fixture;
        int64_t width;
        int64_t height;
    };
    // orientation-6 is stored lying on its side.
    const QImage stored(E2eFixture("orientation-6.jpg"));
    for (const Case& c :
         {Case{"quad.jpg", 200, 100}, Case{"quad.png", 200, 100}, Case{"quad.gif", 200, 100},
          Case{"quad.bmp", 200, 100}, Case{"quad.tif", 200, 100},
          Case{"orientation-6.jpg", stored.height(), stored.width()}}) {
        SCOPED_TRACE(c.fixture);
        const ProbeResult result = Probe(E2eFixture(c.fixture));
        EXPECT_EQ(result.usable, 1);
        EXPECT_EQ(result.site, 0);
        EXPECT_EQ(std::make_pair(result.item.width, result.item.height),
                  std::make_pair(c.width, c.height));
        EXPECT_TRUE(result.item.preview.isNull());
        EXPECT_EQ(result.item.size, QFileInfo(E2eFixture(c.fixture)).size());
    }
}

// A multi-page TIFF is one row: its first page's size and preview, and its page
// count in the resolution's tooltip. A TIFF on its side shows upright.
TEST(HeaderProbe, CountsTheTiffPagesAndTheListTellsThem) {
    const auto tiff = [](const char* name) {
        return QString::fromStdString(TestDataPath(std::string("tiff/") + name));
    };
    const struct {
        QString path;
        int pages;
        QSize size;
        QString tooltip;
    } cases[] = {
        {tiff("three-pages.tif"), 3, {40, 30}, "3 pages, the first of 40 x 30"},
        {tiff("sideways-6.tif"), 1, {30, 40}, {}},
        {E2eFixture("quad.png"), 1, {200, 100}, {}},
    };
    FileList list;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        FileItem item;
        item.path = c.path;
        item.name = FileNamePart(c.path);
        ProbeResult result = ProbeFile(item, 250, true, true);
        ASSERT_EQ(result.usable, 1);
        EXPECT_EQ(result.item.pageCount, c.pages);
        EXPECT_EQ(QSize(int(result.item.width), int(result.item.height)), c.size);
        ASSERT_FALSE(result.item.preview.isNull());
        EXPECT_EQ(result.item.preview.width() > result.item.preview.height(),
                  c.size.width() > c.size.height());
        list.AddItemToList(result.item);
        const QVariant tooltip =
            list.data(list.index(list.count() - 1, FileList::ResolutionColumn), Qt::ToolTipRole);
        EXPECT_EQ(tooltip.toString(), c.tooltip);
    }
}

// Cut anywhere after its header, a JPEG or PNG is skipped; a PNG whose pixel
// data is damaged but whole is left to the build, which decodes it.
TEST(HeaderProbe, FindsFilesCutShortFromTheirStructure) {
    QTemporaryDir dir;
    for (const char* fixture : {"quad.jpg", "quad.png"}) {
        const QByteArray whole = ReadFile(E2eFixture(fixture));
        for (const qsizetype keep :
             {whole.size() - 1, whole.size() - 12, whole.size() / 2, qsizetype(40)}) {
            SCOPED_TRACE(std::string(fixture) + " cut to " + std::to_string(keep));
            const QString path = dir.filePath(QStringLiteral("cut-") + fixture);
            ASSERT_TRUE(WriteFile(path, whole.left(keep)));
            EXPECT_EQ(Probe(path).usable, 0);
        }
    }
    QByteArray png = ReadFile(E2eFixture("quad.png"));
    const qsizetype pixels = png.indexOf("IDAT") + 8;
    png[pixels] = char(png[pixels] ^ 0x5a);
    const QString damaged = dir.filePath("damaged.png");
    ASSERT_TRUE(WriteFile(damaged, png));
    EXPECT_EQ(Probe(damaged).usable, 1);
}

TEST(JpegStructure, TakesOnlyWholeFiles) {
    const QByteArray whole = ReadFile(E2eFixture("quad.jpg"));
    auto check = [](const QByteArray& bytes) {
        return imaging::IsCompleteJpeg(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                       std::size_t(bytes.size()));
    };
    EXPECT_TRUE(check(whole));
    EXPECT_TRUE(check(whole + QByteArray(10, '\0'))) << "data after the end is no damage";
    // Every cut before the end marker is found.
    for (qsizetype keep = 0; keep < whole.size() - 1; keep += 97) {
        EXPECT_FALSE(check(whole.left(keep))) << keep;
    }
    EXPECT_FALSE(check(whole.left(whole.size() - 1)));
    // A segment whose length runs past the end of the file.
    QByteArray longSegment = whole;
    const qsizetype app = longSegment.indexOf("\xff\xe0");
    ASSERT_GE(app, 0);
    longSegment[app + 2] = char(0x7f);
    EXPECT_FALSE(check(longSegment.left(2000)));
    // A scan without a frame header before it.
    const qsizetype frame = whole.indexOf("\xff\xc0");
    ASSERT_GT(frame, 0);
    QByteArray noFrame = whole;
    noFrame[frame + 1] = char(0xe5); // an application segment instead
    EXPECT_FALSE(check(noFrame));
    EXPECT_FALSE(imaging::IsWholeJpegFile(E2eFixture("missing.jpg")));
}

} // namespace
