// How often a photo passed through is read on its way from the drop to the
// PDF: what the drop found of it stays with its item, so that the build of a
// file unchanged since opens it once more, for the copy, and neither reads its
// header nor walks its structure again. A file changed since is taken as it
// is then.

#include "E2eFixtures.h"
#include "FixedClock.h"
#include "PdfTools.h"
#include "QtFileContents.h"
#include "QtPdfReaders.h"
#include "RecordedMessages.h"
#include "ScriptedProgress.h"
#include "buildjob/BuildJob.h"
#include "filelist/AddingFiles.h"
#include "filelist/FileList.h"
#include "imaging/FileReadCounts.h"
#include "pdfwriter/PdfTesting.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using namespace testsupport;
using imaging::FileReadCounts;
using imaging::FileReadCountsSoFar;

namespace imaging {
void PrintTo(const FileReadCounts& counts, std::ostream* out) {
    *out << "{opens " << counts.opens << ", header reads " << counts.headerReads
         << ", structure walks " << counts.structureWalks << "}";
}
} // namespace imaging

namespace {

FileReadCounts Since(const FileReadCounts& before) {
    const FileReadCounts now = FileReadCountsSoFar();
    return {now.opens - before.opens, now.headerReads - before.headerReads,
            now.structureWalks - before.structureWalks};
}

// The command line's drop, or the window's, which shows previews.
class QuietAddingUi : public AddingFilesUi {
  public:
    explicit QuietAddingUi(bool previews) : m_previews(previews) {}
    bool OpenAddingWindow(const QString&, int) override { return true; }
    void SetAddingProgress(int) override {}
    AddingPoll PollAdding() override { return AddingPoll::Continue; }
    void CloseAddingWindow() override {}
    void ShowSkippedFiles(const QStringList&) override {}
    void TrimWorkingSet() override {}
    bool WantsPreviews() const override { return m_previews; }

  private:
    bool m_previews;
};

class FileReadsTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        pdf_SetClockForTesting(FixedClock);
        settings.JpgNoRecompression = 1;
        photo = CopyE2eFixture(QStringLiteral("quad.jpg"), m_dir.path(), "photo.jpg");
        ASSERT_FALSE(photo.isEmpty());
    }
    void TearDown() override {
        pdf_SetClockForTesting({});
        pdf_SetHeldFileLimitForTesting(-1);
    }

    // The items of a drop of the photo.
    std::vector<FileItem> Drop(bool previews) {
        FileList list;
        QuietAddingUi ui(previews);
        const DropResult dropped = HandleDroppedPaths({photo}, list, settings, ui, messages);
        EXPECT_EQ(dropped.added, 1);
        return list.items();
    }

    // 1 when the PDF was saved.
    int Build(const std::vector<FileItem>& items, const QString& pdf) {
        ScriptedProgress progress;
        BuildLogState log;
        BuildContext context{settings, items, progress, messages, log};
        context.prepareThreads = 2;
        const int built = BuildPdf(context, pdf);
        pagesAdded = log.pagesAdded;
        filesSkipped = log.filesSkipped;
        return built;
    }

    QString Pdf(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
    Settings settings;
    RecordedMessages messages;
    QString photo;
    int64_t pagesAdded = 0; // of the last build
    int64_t filesSkipped = 0;
};

TEST_F(FileReadsTest, APhotoPassedThroughIsOpenedOnceAtTheDropAndOnceForItsCopy) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf);
    struct Case {
        const char* name;
        bool previews;
        bool held; // else its bytes are read into memory at the build
    };
    for (const Case& c : {Case{"the command line", false, true}, Case{"the window", true, true},
                          Case{"read into memory", false, false}}) {
        SCOPED_TRACE(c.name);
        pdf_SetHeldFileLimitForTesting(c.held ? -1 : 0);
        FileReadCounts before = FileReadCountsSoFar();
        const std::vector<FileItem> items = Drop(c.previews);
        EXPECT_EQ(Since(before), (FileReadCounts{1, 1, 1})) << "the drop";
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].preview.isNull(), !c.previews);

        before = FileReadCountsSoFar();
        ASSERT_EQ(Build(items, Pdf("probed.pdf")), 1) << messages.texts.join('\n').toStdString();
        EXPECT_EQ(Since(before), (FileReadCounts{1, 0, 0})) << "the build";

        // The bytes of a build that finds everything out afresh.
        FileItem unprobed;
        unprobed.path = photo;
        unprobed.name = items[0].name;
        ASSERT_EQ(Build({unprobed}, Pdf("afresh.pdf")), 1);
        EXPECT_EQ(ReadFile(Pdf("probed.pdf")), ReadFile(Pdf("afresh.pdf")));
        EXPECT_TRUE(PassesQpdfCheck(Pdf("probed.pdf")));
    }
}

// Replaced by another photo, rewritten in place or cut short since the drop:
// the build reads the file as it is, and takes its new picture or skips it.
TEST_F(FileReadsTest, APhotoChangedSinceTheDropIsTakenAsItIsNow) {
    const QByteArray other = ReadFile(E2eFixture(QStringLiteral("orientation-6.jpg")));
    const QByteArray stored = ReadFile(photo);
    struct Case {
        const char* name;
        std::function<void()> change;
        bool page;
    };
    const Case cases[] = {
        {"replaced",
         [&] {
             ASSERT_TRUE(WriteFile(photo + ".new", other));
             ASSERT_EQ(std::rename(QFile::encodeName(photo + ".new").constData(),
                                   QFile::encodeName(photo).constData()),
                       0);
         },
         true},
        {"rewritten in place", [&] { ASSERT_TRUE(WriteFile(photo, other)); }, true},
        {"cut short", [&] { ASSERT_TRUE(WriteFile(photo, stored.left(stored.size() / 2))); },
         false},
    };
    const QImage now = QImage::fromData(other);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFile(photo, stored));
        const std::vector<FileItem> items = Drop(false);
        ASSERT_EQ(items.size(), 1u);
        c.change();
        const FileReadCounts before = FileReadCountsSoFar();
        Build(items, Pdf("out.pdf"));
        EXPECT_EQ(Since(before).structureWalks, 1) << "walked again";
        if (c.page) {
            ASSERT_EQ(pagesAdded, 1) << messages.texts.join('\n').toStdString();
            const std::vector<PdfImageObject> images = ImageObjects(ReadFile(Pdf("out.pdf")));
            ASSERT_EQ(images.size(), 1u);
            EXPECT_EQ(QSize(images[0].width, images[0].height), now.size());
            EXPECT_EQ(images[0].data, other);
        } else {
            EXPECT_EQ(pagesAdded, 0);
            EXPECT_EQ(filesSkipped, 1);
        }
    }
}

} // namespace
