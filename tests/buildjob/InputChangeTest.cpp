#include "buildjob/BuildJob.h"

#include "BuildLogLines.h"
#include "ImageFixtures.h"
#include "JpegFixtures.h"
#include "QtFileContents.h"
#include "QtPdfReaders.h"
#include "RecordedMessages.h"
#include "ScriptedProgress.h"
#include "filelist/FileProbe.h"
#include "pdfwriter/PdfTesting.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Photos that go into the PDF as they are stored stay in their files until
// the save. Another program may delete, replace or rewrite them meanwhile:
// before a file's page is made, it is taken as it is then; after, the save
// fails and names it. Either way no PDF reported as built holds data that was
// not checked. Each build runs in a child process, so that a hang (a FIFO
// opened for reading) or a crash fails the case instead of the suite.

using namespace testsupport;

namespace {

constexpr int kFiles = 40;
constexpr int kChangedAfterPage = 10;

enum class Change { Deleted, Folder, Fifo, CutShort, Garbage, Grown, Replaced };
enum class When { BeforeItsPage, AfterItsPage, AtTheSave };

const char* Name(Change change) {
    switch (change) {
    case Change::Deleted:
        return "deleted";
    case Change::Folder:
        return "replaced by a folder";
    case Change::Fifo:
        return "replaced by a FIFO";
    case Change::CutShort:
        return "cut short";
    case Change::Garbage:
        return "overwritten with garbage";
    case Change::Grown:
        return "grown";
    case Change::Replaced:
        return "replaced by another photo";
    }
    return "";
}

// A photo made a while before the drop, as photos are: a change in the
// same tick of the file system's clock as its writing could leave its
// modification time as it was, and the change unseen.
bool WritePhoto(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return WriteFile(path, bytes) && file.open(QIODevice::ReadWrite) &&
           file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                            QFileDevice::FileModificationTime);
}

QByteArray Photo(int index) {
    Pixels pixels{48, 32, 3, {}};
    pixels.samples.assign(size_t(48) * 32 * 3, static_cast<uint8_t>(index * 6));
    return AsQByteArray(MakeJpeg(pixels, 90));
}

void Apply(Change change, const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    QFile file(path);
    switch (change) {
    case Change::Deleted:
        QFile::remove(path);
        break;
    case Change::Folder:
        QFile::remove(path);
        QDir().mkdir(path);
        break;
    case Change::Fifo:
        QFile::remove(path);
        ::mkfifo(name.constData(), 0600);
        break;
    case Change::CutShort:
        file.resize(file.size() / 2);
        break;
    case Change::Garbage:
        if (file.open(QIODevice::ReadWrite)) {
            file.write(QByteArray(file.size(), '\x5A'));
        }
        break;
    case Change::Grown:
        if (file.open(QIODevice::Append)) {
            file.write(QByteArray(100, '\0'));
        }
        break;
    case Change::Replaced: {
        const QString other = path + QStringLiteral(".new");
        WriteFile(other, Photo(39));
        ::rename(QFile::encodeName(other).constData(), name.constData());
        break;
    }
    }
}

struct Outcome {
    int result = -1; // BuildPdf's, or -1 when the child did not end by itself
    QStringList items;
    QString messages;
};

// Builds the folder's photos, passed through, in a child; the change is made
// to the files `changed` picks, at `when`. Probed, the items carry what the
// drop found of their files, which the build takes for files unchanged since.
Outcome BuildWhileChanging(const QTemporaryDir& dir, const QStringList& photos, Change change,
                           When when, bool probed, const std::function<bool(int)>& changed) {
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    const QString messages = dir.filePath(QStringLiteral("messages.txt"));
    auto changeFiles = [&] {
        for (int i = 0; i < photos.size(); ++i) {
            if (changed(i)) {
                Apply(change, photos[i]);
            }
        }
    };
    const pid_t child = ::fork();
    if (child == 0) {
        Settings settings;
        settings.JpgNoRecompression = 1;
        std::vector<FileItem> items;
        for (const QString& path : photos) {
            FileItem item;
            item.id = static_cast<int64_t>(items.size());
            item.path = path;
            item.name = QFileInfo(path).fileName();
            if (probed) {
                item = ProbeFile(item, 250, true, false).item;
            }
            items.push_back(item);
        }
        ScriptedProgress progress;
        RecordedMessages shown(messages);
        BuildLogState log;
        if (when == When::AtTheSave) {
            pdf_SetSaveHookForTesting([&](PdfSaveStep step) {
                if (step == PdfSaveStep::Writing) {
                    changeFiles();
                }
            });
        } else {
            progress.onItem = [&](int itemNumber) {
                if (itemNumber == kChangedAfterPage + 1) {
                    changeFiles();
                }
            };
        }
        BuildContext context{settings, items, progress, shown, log};
        context.prepareThreads = 2;
        ::_exit(BuildPdf(context, pdf));
    }
    Outcome outcome;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status)) {
        outcome.result = WEXITSTATUS(status);
    }
    outcome.items = ItemLines(LogLines(pdf + QStringLiteral(".log")));
    if (QFile::exists(messages)) {
        outcome.messages = QString::fromUtf8(ReadFile(messages));
        QFile::remove(messages);
    }
    return outcome;
}

class InputChangeTest : public testing::TestWithParam<std::tuple<Change, bool, bool>> {
  protected:
    void SetUp() override {
        pdf_SetHeldFileLimitForTesting(std::get<1>(GetParam()) ? -1 : 0);
        for (int i = 0; i < kFiles; ++i) {
            const QString path = m_dir.filePath(QStringLiteral("%1.jpg").arg(i, 2, 10, QChar('0')));
            ASSERT_TRUE(WritePhoto(path, Photo(i)));
            photos << path;
        }
        ASSERT_TRUE(WriteFile(pdf(), kPrevious));
    }
    void TearDown() override { pdf_SetHeldFileLimitForTesting(-1); }

    QString pdf() const { return m_dir.filePath(QStringLiteral("out.pdf")); }
    bool held() const { return std::get<1>(GetParam()); }
    bool probed() const { return std::get<2>(GetParam()); }

    static constexpr char kPrevious[] = "the previous PDF";
    QTemporaryDir m_dir;
    QStringList photos;
};

// Files not yet made into pages, whether already checked ahead of their
// turn or not: each ends as a page, a skip or a missing line, and the PDF is
// whole. A file changed since it was read ahead of its turn is read again.
TEST_P(InputChangeTest, BeforeItsPageAFileIsTakenAsItIsThen) {
    const Change change = std::get<0>(GetParam());
    const Outcome outcome = BuildWhileChanging(m_dir, photos, change, When::BeforeItsPage, probed(),
                                               [](int i) { return i >= kChangedAfterPage; });
    ASSERT_EQ(outcome.result, 1) << outcome.messages.toStdString();
    ASSERT_EQ(outcome.items.size(), kFiles);
    for (int i = 0; i < kFiles; ++i) {
        const QString& line = outcome.items[i];
        SCOPED_TRACE(line.toStdString());
        const bool page = line.startsWith(QStringLiteral("[OK] Page"));
        if (i < kChangedAfterPage || change == Change::Grown || change == Change::Replaced) {
            EXPECT_TRUE(page);
        } else if (change == Change::Deleted || change == Change::Folder) {
            EXPECT_TRUE(line.contains(QStringLiteral("missing"), Qt::CaseInsensitive));
        } else {
            EXPECT_FALSE(page);
        }
    }
    EXPECT_TRUE(PassesQpdfCheck(pdf()));
}

// Files already made into pages: one whose bytes change before they are
// copied fails the save and is named; the previous PDF stays. A file only
// unlinked or renamed over keeps the bytes that were checked.
TEST_P(InputChangeTest, AfterItsPageAChangedFileFailsTheSave) {
    const Change change = std::get<0>(GetParam());
    for (const When when : {When::AfterItsPage, When::AtTheSave}) {
        SCOPED_TRACE(when == When::AtTheSave ? "at the save" : "after its page");
        ASSERT_TRUE(WriteFile(pdf(), kPrevious));
        // Put back what the last round changed.
        QFile::remove(photos[3]);
        QDir().rmdir(photos[3]);
        ASSERT_TRUE(WritePhoto(photos[3], Photo(3)));
        const Outcome outcome =
            BuildWhileChanging(m_dir, photos, change, when, probed(), [](int i) { return i == 3; });
        const bool bytesChanged =
            change == Change::CutShort || change == Change::Garbage || change == Change::Grown;
        if (held() && bytesChanged) {
            EXPECT_EQ(outcome.result, 0);
            EXPECT_TRUE(outcome.messages.contains(photos[3])) << outcome.messages.toStdString();
            EXPECT_EQ(ReadFile(pdf()), QByteArray(kPrevious));
        } else {
            EXPECT_EQ(outcome.result, 1) << outcome.messages.toStdString();
            EXPECT_EQ(outcome.items.size(), kFiles);
            EXPECT_TRUE(PassesQpdfCheck(pdf()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, InputChangeTest,
                         testing::Combine(testing::Values(Change::Deleted, Change::Folder,
                                                          Change::Fifo, Change::CutShort,
                                                          Change::Garbage, Change::Grown,
                                                          Change::Replaced),
                                          testing::Bool(), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Change, bool, bool>>& info) {
                             std::string name = Name(std::get<0>(info.param));
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name + (std::get<1>(info.param) ? "_HeldOpen" : "_ReadAhead") +
                                    (std::get<2>(info.param) ? "_Probed" : "_Unprobed");
                         });

} // namespace
