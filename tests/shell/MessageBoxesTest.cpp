/*
 * Checks the wording of fatal errors, the boxes that show messages, and the arithmetic that
 * centres a window. A modal box holds up the call that opens it, so a test that shows one first
 * queues AnswerNextBox. That runs while the box is up, copies what it shows into a SeenBox and
 * presses a button; then the call returns and the copy is compared.
 */
#include "windowing/MessageBoxes.h"
#include "platform/ProgramTitle.h"
#include "platform/UserMessages.h"
#include "windowing/WindowPlacement.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Holds copies, so the checks can run after the box has closed; `owner` is only compared as an
// address.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* owner = nullptr;
};

// Reads the next message box once it is up and presses `button` on it.
void AnswerNextBox(SeenBox& seen, QMessageBox::StandardButton button) {
    // The timer fires only when an event loop runs, which here is the box's own, so this must be
    // queued before the call that shows the box. `seen` is held by reference and must still exist
    // then.
    QTimer::singleShot(0, [&seen, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A failed check leaves only this lambda, but it does so before the null box is used
        // below.
        QVERIFY(box);
        seen = {box->windowTitle(), box->text(), box->icon(), box->parentWidget()};
        // The copy above is taken first because the click closes the box. `button` must be one the
        // box offers, since QMessageBox::button gives null for others.
        box->button(button)->click();
    });
}

} // namespace

class MessageBoxesTest : public QObject {
    Q_OBJECT

  private slots:
    void fatalErrorTextNamesProcedureAndSite_data();
    void fatalErrorTextNamesProcedureAndSite();
    void fatalErrorIfZeroReportsOnlyZero();
    void boxesCarryTheTitleIconAndOwner();
    void fatalErrorShowsItsBoxThenEndsTheProgram();
    void centreRectTruncatesTheHalves();
};

void MessageBoxesTest::fatalErrorTextNamesProcedureAndSite_data() {
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a procedure") << "ShowSettingsPanel"
                                 << "Fatal error in ShowSettingsPanel() on line 2085.\r\n\r\n"
                                    "Open window failed for #WIN_SETTINGS.";
    // An empty procedure name is written as "main source", without the "()".
    QTest::newRow("no procedure") << ""
                                  << "Fatal error in main source on line 2085.\r\n\r\n"
                                     "Open window failed for #WIN_SETTINGS.";
}

void MessageBoxesTest::fatalErrorTextNamesProcedureAndSite() {
    QFETCH(QString, procedure);
    QFETCH(QString, expected);
    QCOMPARE(FatalErrorText(procedure, "Open window failed for #WIN_SETTINGS.", 2085), expected);
}

void MessageBoxesTest::fatalErrorIfZeroReportsOnlyZero() {
    // Takes the place of the real boxes: it notes the text and returns, so the value
    // FatalErrorIfZero hands back after a report can be checked too.
    struct Recorder : UserMessages {
        QStringList fatal;
        MessageAnswer ShowMessage(const QString&, MessageIcon, MessageButtons) override {
            return MessageAnswer::Ok;
        }
        void ReportFatalError(const QString& text) override { fatal << text; }
    } recorder;
    QCOMPARE(FatalErrorIfZero(recorder, 7, "Main", "never shown", 1), int64_t(7));
    QVERIFY(recorder.fatal.isEmpty());
    QCOMPARE(FatalErrorIfZero(recorder, 0, "Main", "Open window failed for #WIN_MAIN.", 3466),
             int64_t(0));
    QCOMPARE(recorder.fatal,
             QStringList{
                 "Fatal error in Main() on line 3466.\r\n\r\nOpen window failed for #WIN_MAIN."});
}

void MessageBoxesTest::boxesCarryTheTitleIconAndOwner() {
    QWidget mainWindow;
    mainWindow.show();
    MessageBoxes messages(&mainWindow);
    SeenBox seen;
    AnswerNextBox(seen, QMessageBox::No);
    const MessageAnswer answer =
        messages.ShowMessage("Do you want to overwrite the existing file ?", MessageIcon::Question,
                             MessageButtons::YesNo);
    QCOMPARE(answer, MessageAnswer::No);
    QCOMPARE(seen.title, ProgramTitle());
    QCOMPARE(seen.icon, QMessageBox::Question);
    QCOMPARE(seen.owner, &mainWindow);

    // Line breaks written for boxes come out as line breaks.
    AnswerNextBox(seen, QMessageBox::Ok);
    // CR LF counts as one break and so does a lone CR: three lines come out, not four.
    messages.ShowMessage("a\r\nb\rc", MessageIcon::Warning, MessageButtons::Ok);
    QCOMPARE(seen.text, QString("a\nb\nc"));
}

void MessageBoxesTest::fatalErrorShowsItsBoxThenEndsTheProgram() {
    QWidget mainWindow;
    mainWindow.show();
    MessageBoxes messages(&mainWindow);
    bool ended = false;
    // Set before the error is raised; the handler only sets a flag, so the call returns and the
    // checks below can run.
    messages.setExitHandler([&] { ended = true; });
    SeenBox seen;
    AnswerNextBox(seen, QMessageBox::Ok);
    FatalErrorIfZero(messages, 0, "BuildPdf", "Internal error!", 2932);
    QVERIFY(ended);
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.owner, &mainWindow);
    // The CR LF pairs that FatalErrorText writes have become plain line feeds in the box.
    QCOMPARE(seen.text, QString("Fatal error in BuildPdf() on line 2932.\n\nInternal error!"));
}

// In the first case x is 100 + (200 - 301) / 2 = 100 - 50 = 50; rounding down instead would give
// 49. y is 100 + (200 - 100) / 2 = 150.
void MessageBoxesTest::centreRectTruncatesTheHalves() {
    // A window wider than the one it is centred over by an odd number of
    // pixels ends up half the difference, truncated toward zero, to the left.
    QCOMPARE(CenterRect(QRect(0, 0, 301, 100), QRect(100, 100, 200, 200)),
             QRect(100 + (200 - 301) / 2, 150, 301, 100));
    // The window's own position of 5, 5 plays no part: (600 - 100) / 2 = 250 and (400 - 50) / 2 =
    // 175.
    QCOMPARE(CenterRect(QRect(5, 5, 100, 50), QRect(0, 0, 600, 400)), QRect(250, 175, 100, 50));
}

QTEST_MAIN(MessageBoxesTest)
#include "MessageBoxesTest.moc"
