/*
 * Checks the about window: its caption, its pixel layout, its closing and its free memory line.
 * The caption and layout tests build an AboutWindow directly and read its widgets, while closes()
 * goes through ShowAbout, because that call runs the window modally and blocks. Tests that compare
 * formatted numbers set the separators first, so the expected strings do not depend on the user's
 * locale.
 */
#include "shell/AboutWindow.h"

#include "filelist/NumberFormat.h"
#include "platform/ProgramTitle.h"

#include "ClippedWidgets.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

class AboutWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void titleAndCaption();
    void arrangement();
    void textsHaveTheirRoomInTheFontInUse();
    void closes_data();
    void closes();
    void freeMemoryLine();
    void freeMemoryText_data();
    void freeMemoryText();
};

void AboutWindowTest::titleAndCaption() {
    QMainWindow mainWindow;
    AboutWindow window(&mainWindow);
    QCOMPARE(window.windowTitle(), ProgramTitle() + QStringLiteral(" (x64)"));
    // The suffix belongs to the about window; building it must leave the title of its parent
    // alone.
    QVERIFY(!mainWindow.windowTitle().endsWith(QStringLiteral(" (x64)")));

    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
}

void AboutWindowTest::arrangement() {
    QMainWindow mainWindow;
    AboutWindow window(&mainWindow);
    window.show();
    // The layout is applied when the window is shown, so the rectangles are read after that.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.size(), QSize(300, 300));
    // The banner comes from the program's resources; a missing resource would
    // leave an empty label.
    const QPixmap banner = window.banner()->pixmap();
    QCOMPARE(banner.size(), QSize(300, 50));
    // The label is ten pixels higher than the 50-pixel banner it holds.
    QCOMPARE(window.banner()->geometry(), QRect(0, 0, 300, 60));

    auto* note = window.findChild<QLabel*>(QStringLiteral("aboutNote"));
    QVERIFY(note);
    QCOMPARE(note->text(), QStringLiteral("Free software: GPL 3 or later, see LICENSE"));
    // These exact rectangles belong to the ordinary font. With larger fonts the window may grow,
    // and textsHaveTheirRoomInTheFontInUse() checks bounds instead.
    QCOMPARE(note->geometry(), QRect(0, 105, 300, 24));
    // The whole line fits the window.
    QVERIFY(note->fontMetrics().horizontalAdvance(note->text()) <= note->width());
    QCOMPARE(window.freeMemory()->geometry(), QRect(0, 225, 300, 30));
    QCOMPARE(window.okButton()->text(), QStringLiteral("Great !"));
    QCOMPARE(window.okButton()->geometry(), QRect(100, 260, 100, 30));
}

// Run again with large fonts (see the test list): the window grows to its texts.
void AboutWindowTest::textsHaveTheirRoomInTheFontInUse() {
    QMainWindow mainWindow;
    AboutWindow window(&mainWindow);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QStringList clipped = testsupport::ClippedWidgets(window);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    QVERIFY(window.width() >= 300 && window.height() >= 300);
    // The button stays in the middle, below the memory line.
    const QRect button = window.okButton()->geometry();
    // QRect::center() rounds to whole pixels: in a window 301 wide the centre is 150, while a
    // button from 100 to 199 has its centre at 149.
    QVERIFY(std::abs(button.center().x() - window.rect().center().x()) <= 1);
    QVERIFY(button.top() > window.freeMemory()->geometry().bottom());
}

void AboutWindowTest::closes_data() {
    QTest::addColumn<bool>("withButton");
    QTest::newRow("Great !") << true;
    QTest::newRow("close box") << false;
}

// ShowAbout blocks until the window is closed, so the closing is scheduled
// before it is called; a guard ends a window that does not close.
void AboutWindowTest::closes() {
    QFETCH(bool, withButton);
    QMainWindow mainWindow;
    mainWindow.resize(640, 480);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));

    // Turns null when the window is destroyed, which tells a deleted window from one that is
    // merely hidden.
    QPointer<AboutWindow> shown;
    bool wasModal = false;
    QRect shownFrame;
    bool closedByGuard = false;
    // A timer without delay fires in the next event loop that runs, here the one inside ShowAbout.
    QTimer::singleShot(0, [&] {
        shown = qobject_cast<AboutWindow*>(QApplication::activeModalWidget());
        if (!shown) {
            return;
        }
        wasModal = true;
        // Noted before the closing, since the window no longer exists when the centres are
        // compared.
        shownFrame = shown->frameGeometry();
        if (withButton) {
            QTest::mouseClick(shown->okButton(), Qt::LeftButton);
        } else {
            shown->close();
        }
    });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<AboutWindow*>(window) && window->isVisible()) {
                closedByGuard = true;
                // Hiding the window lets the test go on and fail through closedByGuard instead of
                // hanging.
                window->hide();
            }
        }
    });
    guard.start(5000);

    ShowAbout(&mainWindow);

    QVERIFY2(wasModal, "the about window was not the modal window");
    QVERIFY(!closedByGuard);
    QVERIFY(!shown); // the window is gone once ShowAbout returns
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(mainWindow.isEnabled());
    QCOMPARE(shownFrame.center(), mainWindow.frameGeometry().center());
}

void AboutWindowTest::freeMemoryLine() {
    ScopedNumberSeparators separators({QStringLiteral(","), QStringLiteral(".")});
    AboutWindow window(nullptr);
    // The amount differs from machine to machine, so the form alone is checked: "1,234" matches,
    // "1234" does not.
    static const QRegularExpression form(QStringLiteral("^Free memory: \\d{1,3}(,\\d{3})* KB$"));
    QVERIFY2(form.match(window.freeMemory()->text()).hasMatch(),
             qPrintable(window.freeMemory()->text()));
}

void AboutWindowTest::freeMemoryText_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown") << qint64(0) << QStringLiteral("Free memory: 0 KB");
    QTest::newRow("negative") << qint64(-4096) << QStringLiteral("Free memory: 0 KB");
    QTest::newRow("below one KB") << qint64(1023) << QStringLiteral("Free memory: 0 KB");
    QTest::newRow("whole KB, rest cut") << qint64(2047) << QStringLiteral("Free memory: 1 KB");
    // One byte short of 1,234,568 KB, so rounding up would show.
    QTest::newRow("grouped") << qint64(1234567) * 1024 + 1023
                             << QStringLiteral("Free memory: 1,234,567 KB");
    // 64 x 1,048,576 KB. The shift needs the 64-bit type, as the result does not fit an int.
    QTest::newRow("64 GiB") << (qint64(64) << 30) << QStringLiteral("Free memory: 67,108,864 KB");
}

void AboutWindowTest::freeMemoryText() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    ScopedNumberSeparators separators({QStringLiteral(","), QStringLiteral(".")});
    QCOMPARE(FreeMemoryText(bytes), text);
}

QTEST_MAIN(AboutWindowTest)
#include "AboutWindowTest.moc"
