#include "filelist/ui/SkippedFilesWindow.h"

#include "ClippedWidgets.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

class SkippedFilesWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void listsEachFileWithItsReason();
    void exportKeepsOnePathALine();
    void textsHaveTheirRoomInTheFontInUse();
};

namespace {

const QStringList kPaths = {QStringLiteral("/photos/notes.txt"), QStringLiteral("/photos/gone.jpg"),
                            QStringLiteral("/photos/Été/big.heic")};
const QStringList kNotes = {QString(), QStringLiteral("not found"),
                            QStringLiteral("no HEIC decoder on this system")};

} // namespace

void SkippedFilesWindowTest::listsEachFileWithItsReason() {
    SkippedFilesWindow window(kPaths, nullptr, kNotes);
    QCOMPARE(window.findChild<QLabel*>("skippedFilesText")->text(),
             QStringLiteral("Some files (3) were skipped:"));
    auto* list = window.findChild<QTreeWidget*>("skippedFilesList");
    QVERIFY(list);
    QCOMPARE(list->topLevelItemCount(), 3);
    const QStringList reasons = {QStringLiteral("format not supported"), kNotes[1], kNotes[2]};
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(list->topLevelItem(row)->text(0), kPaths[row]);
        QCOMPARE(list->topLevelItem(row)->text(1), reasons[row]);
    }
    // Without notes every file is listed as not supported.
    SkippedFilesWindow plain(kPaths.mid(0, 1), nullptr);
    auto* plainList = plain.findChild<QTreeWidget*>("skippedFilesList");
    QCOMPARE(plainList->topLevelItemCount(), 1);
    QCOMPARE(plainList->topLevelItem(0)->text(1), QStringLiteral("format not supported"));
}

// The export holds the paths alone, whatever the window shows beside them.
void SkippedFilesWindowTest::exportKeepsOnePathALine() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("skipped.txt"));
    QVERIFY(SkippedFilesWindow::SaveSkippedList(path, kPaths));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("/photos/notes.txt\r\n/photos/gone.jpg\r\n"
                                        "/photos/\xc3\x89t\xc3\xa9/big.heic\r\n"));
}

// Run again with large fonts (see the test list).
void SkippedFilesWindowTest::textsHaveTheirRoomInTheFontInUse() {
    SkippedFilesWindow window(kPaths, nullptr, kNotes);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QStringList clipped = testsupport::ClippedWidgets(window);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    // The names and reasons show whole without scrolling.
    auto* list = window.findChild<QTreeWidget*>("skippedFilesList");
    QVERIFY2(list->header()->length() <= list->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2")
                            .arg(list->header()->length())
                            .arg(list->viewport()->width())));
    QVERIFY(list->columnWidth(1) >= list->fontMetrics().horizontalAdvance(kNotes[2]));
}

QTEST_MAIN(SkippedFilesWindowTest)
#include "SkippedFilesWindowTest.moc"
