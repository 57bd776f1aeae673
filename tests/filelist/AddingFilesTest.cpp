/*
 * Sends drops through HandleDrop and HandleDroppedPaths with real files, a scripted adding window
 * and recorded messages, then checks the list, the result and what the user was shown. The folder
 * of files is shared by the suite, so a file written by one test is still there for later ones.
 * Settings, list, window and messages are members of the fixture and start anew for each test.
 * Cases looped over within one test must therefore reset what they count, which is why several
 * clear the list or assign a new window.
 */
#include "filelist/AddingFiles.h"

#include "HeifWebpFixtures.h"
#include "QtFileContents.h"
#include "RecordedMessages.h"
#include "filelist/DroppedFiles.h"
#include "filelist/FileList.h"
#include "imaging/HeifReader.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <vector>

using namespace testsupport;

namespace {

// The adding window as a script: the poll that stops the run and how.
class ScriptedAddingUi : public AddingFilesUi {
  public:
    int stopAtPoll = 0; // 0: never
    AddingPoll stopWith = AddingPoll::Cancelled;

    QString title;
    // Starts at -1, as the progress does, so that a call with 0 can be told from no call.
    int pathCount = -1;
    int polls = 0;
    int lastProgress = -1;
    // Raised on opening and lowered on closing, so 0 after a drop means that each window opened
    // was closed again.
    int windowsOpen = 0;
    int trims = 0;
    // Holds one entry for each call, so its size tells whether the skipped files were shown at all
    // and whether it happened more than once.
    std::vector<QStringList> skippedShown;

    bool OpenAddingWindow(const QString& windowTitle, int count) override {
        title = windowTitle;
        pathCount = count;
        ++windowsOpen;
        return true;
    }
    void SetAddingProgress(int processed) override { lastProgress = processed; }
    // Counts before it compares: the first poll is number 1, and a stopAtPoll of 0 is not met.
    // Only the chosen poll answers with stopWith and a later one would say Continue, so the poll
    // count shows whether the run really ended there.
    AddingPoll PollAdding() override {
        return ++polls == stopAtPoll ? stopWith : AddingPoll::Continue;
    }
    void CloseAddingWindow() override { --windowsOpen; }
    void ShowSkippedFiles(const QStringList& paths) override { skippedShown.push_back(paths); }
    void TrimWorkingSet() override { ++trims; }
};

QStringList Names(const FileList& list) {
    QStringList names;
    for (const FileItem& item : list.items()) {
        names.append(item.name);
    }
    return names;
}

// Images of a few sizes, a text file, and a 4000 x 3000 photo, made once for
// the whole suite.
class AddingFilesTest : public testing::Test {
  protected:
    // The assertions here and in WriteImage return from the enclosing function on failure, which
    // is why both return void.
    static void SetUpTestSuite() {
        s_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_dir->isValid());
        WriteImage("photo.jpg", 4000, 3000);
        WriteImage("small.png", 100, 50);
        QFile text(Path("notes.txt"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not an image\n");
    }
    // Deletes the folder with its files now, rather than when static objects are destroyed at
    // program exit.
    static void TearDownTestSuite() { s_dir.reset(); }

    // The defaults most tests build on: the list keeps the order of the drop, files are probed,
    // and previews use the middle of the three thumbnail sizes. A test changes only the setting it
    // is about.
    void SetUp() override {
        settings.SortAfterDrop = 0;
        settings.Preprocessing = 1;
        settings.ThumbSize = 2;
        messages.expectedIcon = MessageIcon::Warning;
    }

    static QString Path(const QString& name) { return s_dir->filePath(name); }

    static void WriteImage(const QString& name, int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(qRgb(40, 120, 200));
        const QString path = Path(name);
        // Names may contain folders, as in "trip/sub/a.png", and the writer does not create them
        // itself.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The image format follows from the file name's suffix. A failure here leaves only this
        // helper; the calling test is marked as failed but runs on.
        ASSERT_TRUE(QImageWriter(path).write(image)) << path.toStdString();
    }

    // Drops the paths with the fixture's objects and checks what must hold after each drop,
    // whatever its outcome: no window left open and no fatal error. It uses EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    DropResult Drop(const QStringList& paths) {
        const DropResult result = HandleDroppedPaths(paths, list, settings, ui, messages);
        EXPECT_EQ(ui.windowsOpen, 0);
        EXPECT_TRUE(messages.fatalErrors.isEmpty())
            << messages.fatalErrors.join('\n').toStdString();
        return result;
    }

    static std::unique_ptr<QTemporaryDir> s_dir;
    Settings settings;
    FileList list;
    ScriptedAddingUi ui;
    RecordedMessages messages;
};

std::unique_ptr<QTemporaryDir> AddingFilesTest::s_dir;

TEST_F(AddingFilesTest, ProbingAddsImagesWithPreviewsAndSkipsTheRest) {
    const QString photo = Path("photo.jpg");
    const QString small = Path("small.png");
    const QString notes = Path("notes.txt");
    const QString missing = Path("missing.png");
    // This drop goes in as text, one path to a line. The empty line in the middle is not counted
    // as a file, so the title speaks of 4, while the missing file is counted and then skipped.
    const DropResult result =
        HandleDrop(photo + "\n" + notes + "\n\n" + small + "\n" + missing + "\n", list, settings,
                   ui, messages);

    EXPECT_EQ(result.added, 2);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.currentRow, 0);
    EXPECT_EQ(result.suggestedPdfName, QString());
    EXPECT_EQ(ui.title.toStdString(), "Processing 4 files ...");
    EXPECT_EQ(ui.lastProgress, 4);
    EXPECT_EQ(ui.trims, 1);
    ASSERT_EQ(ui.skippedShown.size(), 1u);
    EXPECT_EQ(ui.skippedShown[0], QStringList({notes, missing}));
    // Since something was added, the skipped files go to the window's list and no message appears.
    // When a drop adds nothing, it is the other way round.
    EXPECT_TRUE(messages.texts.isEmpty());

    ASSERT_EQ(Names(list), QStringList({"photo.jpg", "small.png"}));
    const FileItem& big = list.at(0);
    EXPECT_EQ(big.size, QFileInfo(photo).size());
    EXPECT_EQ(std::make_pair(big.width, big.height), std::make_pair(int64_t(4000), int64_t(3000)));
    // The photo is fitted to a width of 300, and its height becomes 300 * 3000 / 4000 = 225.
    EXPECT_EQ(big.preview.size(), QSize(300, 225));
    EXPECT_EQ(list.rowText(big, FileList::ResolutionColumn).toStdString(), "4000 x 3000");
    EXPECT_EQ(list.at(1).preview.size(), QSize(100, 50)) << "never enlarged";
    EXPECT_EQ(list.addedCount(), 2);
}

TEST_F(AddingFilesTest, PreviewsFitTheThumbnailBox) {
    // The photo is 4:3, so the width decides the height. At a width of 250 the exact height is
    // 187.5, which is expected to round up to 188.
    const struct {
        int64_t thumbSize;
        QSize preview;
    } cases[] = {{1, {250, 188}}, {2, {300, 225}}, {3, {400, 300}}};
    for (const auto& c : cases) {
        // ProcessFile is called directly, without list or window; the path is all that the item
        // needs beforehand.
        FileItem item;
        item.path = Path("photo.jpg");
        ASSERT_EQ(ProcessFile(item, ThumbnailSize(c.thumbSize), true, messages), 1);
        EXPECT_EQ(item.preview.size(), c.preview) << c.thumbSize;
    }
}

TEST_F(AddingFilesTest, WithoutProbingEveryPathIsListed) {
    // With probing off, no file is opened as an image to decide whether it belongs in the list, so
    // even the text file and the missing one get a row.
    settings.Preprocessing = 0;
    const DropResult result = Drop({Path("notes.txt"), Path("missing.png"), Path("small.png")});
    EXPECT_EQ(result.added, 3);
    EXPECT_TRUE(ui.skippedShown.empty());
    EXPECT_EQ(ui.trims, 0);
    ASSERT_EQ(list.count(), 3);
    const FileItem& notes = list.at(0);
    EXPECT_EQ(notes.size, QFileInfo(Path("notes.txt")).size());
    EXPECT_TRUE(notes.preview.isNull());
    EXPECT_EQ(list.rowText(notes, FileList::ResolutionColumn).toStdString(), "? x ?");
    // The size of a file that is not there is -1, which keeps it apart from an empty file of 0
    // bytes.
    EXPECT_EQ(list.at(1).size, -1);
    EXPECT_EQ(list.at(2).width, 0) << "not probed";
}

TEST_F(AddingFilesTest, StoppingAtTheFifthOfTenFiles) {
    QStringList paths;
    // The text file comes second, so that a run stopped at the fifth file has already skipped one.
    for (int i = 1; i <= 10; ++i) {
        paths.append(i == 2 ? Path("notes.txt") : Path("small.png"));
    }
    const struct {
        int64_t preprocessing;
        AddingPoll stopWith;
        int added;
        bool cancelled;
        bool skippedShown;
    } cases[] = {
        {1, AddingPoll::Cancelled, 4, true, false},
        {1, AddingPoll::Closed, 4, false, true}, // the close box stops, but is no cancel
        {0, AddingPoll::Cancelled, 5, true, false},
    };
    // The file at which the run stops still counts. With probing, files 1 to 5 are handled and the
    // text file is skipped, leaving 4; without probing all 5 are listed. Only a cancel sets the
    // cancelled flag, and it also keeps the skipped files from being shown.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.preprocessing << " " << int(c.stopWith));
        list.ClearFileList();
        // A new window sets the poll count back to 0; otherwise the second case would start at 5
        // and not stop at its fifth file.
        ui = ScriptedAddingUi();
        ui.stopAtPoll = 5;
        ui.stopWith = c.stopWith;
        settings.Preprocessing = c.preprocessing;
        const DropResult result = Drop(paths);
        EXPECT_EQ(ui.polls, 5);
        EXPECT_EQ(result.added, c.added);
        EXPECT_EQ(list.count(), c.added);
        EXPECT_EQ(result.cancelled, c.cancelled);
        EXPECT_EQ(ui.skippedShown.size(), c.skippedShown ? 1u : 0u);
        if (c.skippedShown) {
            EXPECT_EQ(ui.skippedShown[0], QStringList{Path("notes.txt")});
        }
    }
}

TEST_F(AddingFilesTest, ManyFilesProbedAheadComeInTheirOrder) {
    // Far more files than are probed ahead, large and small, so that probes
    // finish out of order; the list and the skipped files keep the drop's.
    for (int width = 20; width < 27; ++width) {
        WriteImage(QStringLiteral("w%1.png").arg(width), width, 10);
    }
    QStringList paths;
    QStringList expectedNames;
    std::vector<int64_t> expectedWidths;
    QStringList expectedSkipped;
    // Mixes the kinds by index: photos at 3, 28, 53 and so on, files to be skipped at 5, 16, 27,
    // and small images elsewhere. A photo takes longer to probe than its small neighbours, so
    // their probes can finish first. The width 20 + i % 7 ties each small image to its place in
    // the drop.
    for (int i = 0; i < 150; ++i) {
        if (i % 25 == 3) {
            paths.append(Path("photo.jpg"));
            expectedNames.append("photo.jpg");
            expectedWidths.push_back(4000);
        } else if (i % 11 == 5) {
            paths.append(i % 2 ? Path("notes.txt") : Path("missing.png"));
            expectedSkipped.append(paths.back());
        } else {
            const int width = 20 + i % 7;
            paths.append(Path(QStringLiteral("w%1.png").arg(width)));
            expectedNames.append(QStringLiteral("w%1.png").arg(width));
            expectedWidths.push_back(width);
        }
    }
    const DropResult result = Drop(paths);
    EXPECT_EQ(result.added, expectedNames.size());
    EXPECT_EQ(Names(list), expectedNames);
    // Bounded by both sizes, so that a wrong number of rows fails the checks above instead of
    // reading past the end of the expected widths.
    for (int row = 0; row < list.count() && row < int(expectedWidths.size()); ++row) {
        EXPECT_EQ(list.at(row).width, expectedWidths[size_t(row)]) << row;
        // Skipped files use up no id: index 5 is skipped, so the file at index 6 gets id 5.
        EXPECT_EQ(list.at(row).id, row);
        EXPECT_FALSE(list.at(row).preview.isNull()) << row;
    }
    ASSERT_EQ(ui.skippedShown.size(), 1u);
    EXPECT_EQ(ui.skippedShown[0], expectedSkipped);
    // One poll for each path, skipped ones included, however far ahead the probes run.
    EXPECT_EQ(ui.polls, 150);
}

TEST_F(AddingFilesTest, OnlyUnsupportedFilesAddNothing) {
    ASSERT_EQ(Drop({Path("small.png")}).added, 1);
    // The order of the cases matters. With 0 the image dropped above stays and is still there for
    // the second case, where it is cleared although the drop then adds nothing.
    for (const int64_t clearBefore : {0, 1}) {
        SCOPED_TRACE(clearBefore);
        // Messages pile up over the drops, so the earlier case's text has to go before the whole
        // list is compared.
        messages.texts.clear();
        settings.ClearBeforeDrop = clearBefore;
        const DropResult result = Drop({Path("notes.txt")});
        EXPECT_EQ(result.added, 0);
        EXPECT_EQ(messages.texts, QStringList{"No files added, format not supported."});
        EXPECT_TRUE(ui.skippedShown.empty());
        EXPECT_EQ(list.count(), clearBefore ? 0 : 1);
        EXPECT_EQ(result.currentRow, clearBefore ? -1 : 0);
    }
}

// A path that is not there is not called unsupported.
TEST_F(AddingFilesTest, MissingPathsAreNamedNotFound) {
    const DropResult result = Drop({Path("notes.txt"), Path("missing.png")});
    EXPECT_EQ(result.added, 0);
    // The notes run parallel to the skipped files. An empty note means a format that is not
    // supported; any other reason is spelled out.
    EXPECT_EQ(result.skipNotes, QStringList({"", "not found"}));
    // As soon as one file has a reason of its own, the message names each path with its reason,
    // and the empty note is written out as "format not supported".
    EXPECT_EQ(messages.texts,
              QStringList{"No files added.\r\n\r\n" + Path("notes.txt") +
                          ": format not supported\r\n" + Path("missing.png") + ": not found"});
}

TEST_F(AddingFilesTest, IdsFollowTheAddedCountAndSurviveTheSort) {
    WriteImage("b.png", 10, 10);
    WriteImage("a.png", 10, 10);
    settings.SortAfterDrop = 1;
    // Ids are given in the order of adding, before the sort: b.png gets 0 and a.png gets 1, with
    // none for the text file. Sorting then moves the rows but leaves the ids with their items.
    Drop({Path("b.png"), Path("notes.txt"), Path("a.png")});
    ASSERT_EQ(Names(list), QStringList({"a.png", "b.png"}));
    EXPECT_EQ(list.at(0).id, 1);
    EXPECT_EQ(list.at(1).id, 0);

    settings.SortAfterDrop = 0;
    Drop({Path("small.png"), Path("a.png")});
    // The new files follow the old rows, since sorting is off, and a path already in the list is
    // added a second time.
    ASSERT_EQ(Names(list), QStringList({"a.png", "b.png", "small.png", "a.png"}));
    EXPECT_EQ(list.at(2).id, 2);
    EXPECT_EQ(list.at(3).id, 3);
    EXPECT_EQ(list.addedCount(), 4);

    // A cleared list suggests a name again, but its ids go on: an undo may
    // bring back the items that had the earlier ones.
    settings.ClearBeforeDrop = 1;
    const DropResult result = Drop({Path("a.png")});
    EXPECT_EQ(result.suggestedPdfName.toStdString(), "a.pdf");
    ASSERT_EQ(list.count(), 1);
    // Ids 0 to 3 are taken, so the next is 4, while the added count starts again at 1.
    EXPECT_EQ(list.at(0).id, 4);
    EXPECT_EQ(list.addedCount(), 1);
}

TEST_F(AddingFilesTest, FoldersAreExpandedWhereTheyWereDropped) {
    WriteImage("trip/m.png", 10, 10);
    WriteImage("trip/sub/a.png", 10, 10);
    WriteImage("trip/z.png", 10, 10);
    // Without a sort, the files of a subfolder come where its name falls in the folder: "sub" lies
    // between m.png and z.png. With a sort, the whole list is ordered by file name, and small.png
    // moves in among the folder's files.
    const struct {
        int64_t subFolders;
        int64_t sort;
        QStringList names;
    } cases[] = {
        {0, 0, {"m.png", "z.png", "small.png"}},
        {1, 0, {"m.png", "a.png", "z.png", "small.png"}},
        {1, 1, {"a.png", "m.png", "small.png", "z.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.subFolders << " " << c.sort);
        list.ClearFileList();
        settings.EnableSubFolders = c.subFolders;
        settings.SortAfterDrop = c.sort;
        Drop({Path("trip"), Path("small.png")});
        EXPECT_EQ(Names(list), c.names);
    }
    list.ClearFileList();
    // A folder dropped alone lends its name to the suggested PDF.
    EXPECT_EQ(Drop({Path("trip")}).suggestedPdfName.toStdString(), "trip.pdf");
}

TEST_F(AddingFilesTest, NamesThatAreNotTextAreShownAsSkipped) {
    WriteImage("odd/ok.png", 10, 10);
    // The byte E9 followed by a dot is not valid UTF-8, so no QString can carry this name and the
    // file is made with fopen. The array must outlive the guard below, which keeps a pointer into
    // it and also removes the file when an assertion ends the test early.
    const QByteArray latin1Name = QFile::encodeName(Path("odd")) + "/caf\xe9.png";
    FILE* file = fopen(latin1Name.constData(), "w");
    ASSERT_NE(file, nullptr);
    fclose(file);
    // Qt's own listing cannot see the name, so the temporary folder cannot remove it.
    const std::unique_ptr<const char, void (*)(const char*)> removeAtEnd(
        latin1Name.constData(), [](const char* name) { std::remove(name); });

    // Such a name is skipped and shown even with probing off, where an unsupported file would
    // still be listed.
    for (const int64_t preprocessing : {0, 1}) {
        SCOPED_TRACE(preprocessing);
        list.ClearFileList();
        ui = ScriptedAddingUi();
        settings.Preprocessing = preprocessing;
        EXPECT_EQ(Drop({Path("odd")}).added, 1);
        ASSERT_EQ(ui.skippedShown.size(), 1u);
        ASSERT_EQ(ui.skippedShown[0].size(), 1);
        // Compared only up to the byte that cannot be decoded, as what stands in its place is not
        // part of the check.
        EXPECT_TRUE(ui.skippedShown[0][0].startsWith(Path("odd/caf")));
    }
}

} // namespace

TEST_F(AddingFilesTest, AnImageTooLargeToDecodeIsSkippedNotFatal) {
    // A small JPEG whose header claims 60000 x 60000 pixels.
    WriteImage("claims-huge.jpg", 8, 8);
    QFile file(Path("claims-huge.jpg"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray jpeg = file.readAll();
    // Finds the baseline frame header, marker FF C0. After the marker come two bytes of length and
    // one of precision, then the height at offsets 5 and 6 and the width at 7 and 8, high byte
    // first. EA60 is 60000.
    const qsizetype frame = jpeg.indexOf("\xFF\xC0");
    ASSERT_GT(frame, 0);
    jpeg[frame + 5] = jpeg[frame + 7] = char(0xEA);
    jpeg[frame + 6] = jpeg[frame + 8] = char(0x60);
    // Reading left the position at the end. The patched data has the same length, so writing from
    // the start replaces the file exactly.
    file.seek(0);
    file.write(jpeg);
    file.close();

    const DropResult result = Drop({Path("claims-huge.jpg"), Path("small.png")});
    EXPECT_EQ(result.added, 1);
    EXPECT_EQ(result.skipped, QStringList({Path("claims-huge.jpg")}));
    EXPECT_EQ(Names(list), QStringList({"small.png"}));
}

// Probed as it is dropped, a HEIC or AVIF file whose decoder the system lacks
// is skipped with that reason, and one too large to decode with its size; the
// rest are added at their upright size.
TEST_F(AddingFilesTest, HeifFilesAreSkippedForWhatTheyLack) {
    QImage stored(100, 200, QImage::Format_RGB888);
    stored.fill(qRgb(200, 40, 40));
    // Orientation 6 asks for a quarter turn, so the stored 100 x 200 must be listed as 200 x 100.
    // The WebP file has no turn and keeps 100 x 200.
    testsupport::HeifOptions turned;
    turned.orientation = 6;
    testsupport::HeifOptions avif;
    avif.coding = testsupport::HeifCoding::Av1;
    const QByteArray heic = testsupport::MakeHeif(stored, turned);
    const std::pair<const char*, QByteArray> files[] = {
        {"turned.heic", heic},
        {"photo.avif", testsupport::MakeHeif(stored, avif)},
        {"huge.heic", testsupport::MakeManyImageHeif(heic, 1, 20000, 20000)},
        {"still.webp", testsupport::MakeWebp(stored, false)},
    };
    QStringList paths;
    for (const auto& [name, bytes] : files) {
        paths.append(Path(name));
        ASSERT_TRUE(testsupport::WriteFile(paths.last(), bytes));
    }
    settings.Preprocessing = 1;
    imaging::PretendHeifDecodersMissing(false, true);
    const DropResult result = Drop(paths);
    // The pretence outlasts the drop and would reach later tests, so it is taken back before any
    // check. None of the checks inside Drop returns early, so a failed one does not skip this.
    imaging::PretendHeifDecodersMissing(false, false);
    EXPECT_EQ(result.added, 2);
    EXPECT_EQ(result.skipped, QStringList({paths[1], paths[2]}));
    EXPECT_EQ(result.skipNotes, QStringList({"no AVIF decoder on this system",
                                             "image too large (20,000 x 20,000 pixels)"}));
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.at(0).width, 200);
    EXPECT_EQ(list.at(0).height, 100);
    EXPECT_EQ(list.at(1).width, 100);
    EXPECT_EQ(list.at(1).height, 200);
}

namespace {

// Finds the fixtures from the path of this source file as it was compiled, so the source tree must
// still be there when the test runs.
QString E2eFixture(const QString& name) {
    return QDir::cleanPath(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../data/e2e/" +
                           name);
}

TEST_F(AddingFilesTest, ResolutionAndPreviewShowThePhotoUpright) {
    // Stored 100 x 200 and 200 x 100, tagged to be turned a quarter right and
    // a half; both show the quad upright, red at the top left.
    const QStringList photos = {E2eFixture("orientation-6.jpg"), E2eFixture("orientation-3.jpg")};
    for (const int64_t apply : {1, 0}) {
        SCOPED_TRACE(apply);
        list.ClearFileList();
        settings.ApplyOrientation = apply;
        ASSERT_EQ(Drop(photos).added, 2);
        const FileItem& sideways = list.at(0);
        EXPECT_EQ(list.rowText(sideways, FileList::ResolutionColumn).toStdString(),
                  apply ? "200 x 100" : "100 x 200");
        EXPECT_EQ(sideways.preview.size(), apply ? QSize(200, 100) : QSize(100, 200));
        // The half turn leaves the second photo at 200 x 100, so only its colours can show whether
        // it was turned.
        for (const FileItem& item : list.items()) {
            const QImage& preview = item.preview;
            // A quarter of the way in is the middle of the top left field, away from its edges
            // where JPEG compression blends colours. The thresholds leave room for the same loss.
            // With the setting off, neither photo may show red there.
            const QRgb topLeft = preview.pixel(preview.width() / 4, preview.height() / 4);
            EXPECT_EQ(qRed(topLeft) > 200 && qGreen(topLeft) < 60 && qBlue(topLeft) < 60,
                      apply == 1)
                << item.name.toStdString() << " #" << std::hex << topLeft;
        }
    }
}

TEST_F(AddingFilesTest, SortAfterTheDropIsNaturalByTheSetting) {
    for (const char* name : {"scan10.png", "scan9.png", "Scan011.png"}) {
        WriteImage(QStringLiteral("natural/") + name, 4, 4);
    }
    settings.SortAfterDrop = 1;
    // The natural order compares numbers by value and ignores case: 9, 10, then 011 as 11. The
    // plain order goes by character, so the capital S comes first, and "1" precedes "9".
    const struct {
        int64_t natural;
        QStringList names;
    } cases[] = {
        {1, {"scan9.png", "scan10.png", "Scan011.png"}},
        {0, {"Scan011.png", "scan10.png", "scan9.png"}},
    };
    for (const auto& c : cases) {
        list.ClearFileList();
        settings.NaturalSort = c.natural;
        ASSERT_EQ(Drop({Path("natural")}).added, 3);
        EXPECT_EQ(Names(list), c.names) << c.natural;
    }
}

} // namespace
TEST_F(AddingFilesTest, AFifoIsSkippedByNameWithoutWaiting) {
    // Opening a FIFO for reading waits for a writer that never comes.
    const QString fifo = Path("pipe.png");
    // The name ends in .png, so the suffix alone cannot rule the FIFO out. A regular image follows
    // it in the drop to show that the run goes on.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const DropResult probed = Drop({fifo, Path("small.png"), Path("notes.txt")});
    EXPECT_EQ(probed.added, 1);
    EXPECT_EQ(probed.skipped, QStringList({fifo, Path("notes.txt")}));
    EXPECT_EQ(probed.skipNotes, QStringList({"not a regular file", ""}));

    // Alone, it is named with its reason rather than called unsupported.
    const DropResult alone = Drop({fifo});
    EXPECT_EQ(alone.added, 0);
    // The list still holds small.png from the first drop; the message depends on what this drop
    // added, not on the list being empty.
    EXPECT_EQ(messages.texts.back().toStdString(),
              "No files added.\r\n\r\n" + fifo.toStdString() + ": not a regular file");
}
