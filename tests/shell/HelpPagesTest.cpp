/*
 * Tests how a help page is found, opened and reported when it cannot be shown, and then the pages
 * themselves. The folder tests grow a temporary prefix/bin and prefix/share tree and watch which
 * help folder is picked; the opening tests put a recorder or a callback in place of the desktop,
 * so no browser starts. The page tests read the HTML in the source tree, whose path initTestCase()
 * stores in m_sourceHelp, and the last test reads the copy beside the built program.
 */
#include "shell/HelpPages.h"

#include "RecordedMessages.h"
#include "Version.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Serves both as the list of pages to check and as the list of pages each of them must link to, so
// a new entry here also needs a link on every page.
const QStringList kPages = {
    QStringLiteral("index.html"), QStringLiteral("Tab1.html"), QStringLiteral("Tab2.html"),
    QStringLiteral("Tab3.html"),  QStringLiteral("Tab4.html"),
};

// An unreadable file gives an empty string, just as an empty file does; tests that need the page
// check for that first.
QString ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Makes the missing parent folders too, so a test can name a path in a tree that does not exist
// yet.
void WriteFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<!DOCTYPE html>");
}

} // namespace

// Records the URLs the help asks the desktop to open, instead of opening them.
class UrlRecorder : public QObject {
    Q_OBJECT

  public:
    QList<QUrl> opened;

  public slots:
    // Has to be a slot: QDesktopServices finds it by the name "open" given to setUrlHandler.
    void open(const QUrl& url) { opened.append(url); }
};

class HelpPagesTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void pageUrls_data();
    void pageUrls();
    void topicsOutsideTheFolderAreRefused_data();
    void topicsOutsideTheFolderAreRefused();
    void helpFolderLayouts();
    void openingPages();
    void pagesThatCannotBeShownAreReported();
    void pagesAreWellFormed_data();
    void pagesAreWellFormed();
    void generalPageNamesEveryOption();
    void builtHelpShowsTheVersion();

  private:
    QString m_sourceHelp;
};

void HelpPagesTest::initTestCase() {
    // Runs once before the other tests, which take their pages from m_sourceHelp.
    m_sourceHelp = QFileInfo(QFINDTESTDATA("../../help/index.html")).absolutePath();
    QVERIFY2(!m_sourceHelp.isEmpty(), "the help folder of the sources was not found");
}

void HelpPagesTest::pageUrls_data() {
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("page");
    // An empty topic stands for the index page.
    QTest::newRow("default topic") << QString() << QStringLiteral("index.html");
    for (int tab = 1; tab <= 4; ++tab) {
        const QString page = QStringLiteral("Tab%1.html").arg(tab);
        QTest::newRow(qPrintable(page)) << page << page;
    }
}

void HelpPagesTest::pageUrls() {
    QFETCH(QString, topic);
    QFETCH(QString, page);
    const QUrl url = HelpPageUrlIn(m_sourceHelp, topic);
    QVERIFY(url.isLocalFile());
    QCOMPARE(QFileInfo(url.toLocalFile()).fileName(), page);
    QVERIFY2(QFileInfo(url.toLocalFile()).isFile(), qPrintable(url.toLocalFile()));
}

void HelpPagesTest::topicsOutsideTheFolderAreRefused_data() {
    QTest::addColumn<QString>("topic");
    QTest::newRow("parent folder") << QStringLiteral("../index.html");
    QTest::newRow("absolute path") << QStringLiteral("/etc/passwd");
    // Even a folder below the help folder is refused: a topic has to be a plain file name.
    QTest::newRow("sub-folder") << QStringLiteral("sub/Tab1.html");
    // On Linux a backslash is an ordinary character in a file name, yet such a topic is refused
    // there too.
    QTest::newRow("backslash") << QStringLiteral("..\\Tab1.html");
    QTest::newRow("dot dot") << QStringLiteral("..");
}

void HelpPagesTest::topicsOutsideTheFolderAreRefused() {
    QFETCH(QString, topic);
    QVERIFY(HelpPageUrlIn(m_sourceHelp, topic).isEmpty());
}

// The steps build on one tree, so their order matters: no help at all, a help folder without an
// index, the installed copy, and last the copy beside the program, which must win while the
// installed one still exists.
void HelpPagesTest::helpFolderLayouts() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString program = root.filePath(QStringLiteral("prefix/bin"));
    QDir().mkpath(program);

    QCOMPARE(HelpFolderFor(program), QString());
    QCOMPARE(HelpFolderFor(QString()), QString());
    // Without a help folder the result is an empty URL, not a path made from the page name alone.
    QCOMPARE(HelpPageUrlIn(HelpFolderFor(program), QString()), QUrl());

    // A help folder without its index does not count.
    QDir().mkpath(program + QStringLiteral("/help"));
    QCOMPARE(HelpFolderFor(program), QString());

    const QString installed = root.filePath(QStringLiteral("prefix/share/duzere/help"));
    WriteFile(installed + QStringLiteral("/index.html"));
    QCOMPARE(HelpFolderFor(program), installed);

    // The build tree's copy beside the program comes first.
    WriteFile(program + QStringLiteral("/help/index.html"));
    QCOMPARE(HelpFolderFor(program), program + QStringLiteral("/help"));
}

void HelpPagesTest::openingPages() {
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    // The handler is registered for the whole process. The guard is declared after the recorder
    // and so runs before the recorder is destroyed, also when a failed check leaves the test
    // early.
    const auto restore = qScopeGuard([] { QDesktopServices::unsetUrlHandler("file"); });

    const QUrl tab4 = HelpPageUrlIn(m_sourceHelp, QStringLiteral("Tab4.html"));
    QVERIFY(OpenHelpUrl(tab4));
    QCOMPARE(recorder.opened, QList<QUrl>{tab4});

    // Missing pages are passed over without a word.
    QVERIFY(!OpenHelpUrl(HelpPageUrlIn(m_sourceHelp, QStringLiteral("Tab9.html"))));
    QVERIFY(!OpenHelpUrl(QUrl()));
    // A complete web address is refused as well, since help pages are local files.
    QVERIFY(!OpenHelpUrl(QUrl(QStringLiteral("https://example.org/index.html"))));
    QCOMPARE(recorder.opened.size(), 1);
}

void HelpPagesTest::pagesThatCannotBeShownAreReported() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString program = root.filePath(QStringLiteral("prefix/bin"));
    QDir().mkpath(program);
    const QString installed = root.filePath(QStringLiteral("prefix/share/duzere/help"));
    QList<QUrl> asked;
    bool answer = true;
    const auto open = [&](const QUrl& url) {
        asked << url;
        return answer;
    };

    // No help anywhere: the message names where the installed page belongs.
    testsupport::RecordedMessages messages;
    QVERIFY(!ShowHelpFor(program, messages, QString(), open));
    // The message is handed over with \r\n line ends; the message box read in MainWindowTest shows
    // the same words with \n.
    QCOMPARE(messages.texts,
             QStringList{"The help page cannot be found:\r\n\r\n" + installed + "/index.html"});
    QVERIFY(asked.isEmpty());

    // The pages are there, but not the topic.
    WriteFile(installed + QStringLiteral("/index.html"));
    messages.texts.clear();
    QVERIFY(!ShowHelpFor(program, messages, QStringLiteral("Tab3.html"), open));
    QCOMPARE(messages.texts,
             QStringList{"The help page cannot be found:\r\n\r\n" + installed + "/Tab3.html"});

    // The desktop has nothing to show the page with.
    messages.texts.clear();
    answer = false;
    QVERIFY(!ShowHelpFor(program, messages, QString(), open));
    // Exactly one URL: the two calls before, for pages that were missing, did not get as far as
    // asking the desktop.
    QCOMPARE(asked, QList<QUrl>{QUrl::fromLocalFile(installed + "/index.html")});
    QCOMPARE(messages.texts,
             QStringList{"The help page cannot be opened:\r\n\r\n" + installed +
                         "/index.html\r\n\r\nNo program to show web pages was found. Open "
                         "the page in a web browser."});

    // Shown: nothing to say.
    messages.texts.clear();
    answer = true;
    QVERIFY(ShowHelpFor(program, messages, QString(), open));
    QVERIFY(messages.texts.isEmpty());
}

void HelpPagesTest::pagesAreWellFormed_data() {
    QTest::addColumn<QString>("page");
    for (const QString& page : kPages) {
        QTest::newRow(qPrintable(page)) << page;
    }
}

void HelpPagesTest::pagesAreWellFormed() {
    QFETCH(QString, page);
    const QString text = ReadText(QDir(m_sourceHelp).filePath(page));
    QVERIFY2(!text.isEmpty(), qPrintable(page + QStringLiteral(" is missing or empty")));

    QVERIFY(text.startsWith(QStringLiteral("<!DOCTYPE html>")));
    static const QRegularExpression title(QStringLiteral("<title>([^<]+)</title>"));
    QVERIFY2(title.match(text).hasMatch(), "no title");
    QVERIFY(text.contains(QStringLiteral("</html>")));

    // The pages must work offline and without scripts.
    QVERIFY(!text.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
    // Finds targets that start with a scheme, such as href="https: or src="file:, while
    // href="Tab1.html" passes.
    static const QRegularExpression external(QStringLiteral("(src|href)=\"[a-z]+:"));
    QVERIFY2(!external.match(text).hasMatch(), qPrintable(external.match(text).captured()));

    // Every relative link, with its anchor, leads to something that exists.
    static const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"]*)\""));
    static const QRegularExpression anchor(QStringLiteral("id=\"([^\"]+)\""));
    QStringList linkedPages;
    for (auto it = link.globalMatch(text); it.hasNext();) {
        const QString target = it.next().captured(1);
        // "Tab2.html#size" splits into the file "Tab2.html" and the fragment "size". "#size" gives
        // an empty file name, which means the page itself, and a target without # has no fragment
        // to look up.
        const qsizetype hash = target.indexOf(QLatin1Char('#'));
        const QString file = hash < 0 ? target : target.left(hash);
        const QString fragment = hash < 0 ? QString() : target.mid(hash + 1);
        const QString targetPath = QDir(m_sourceHelp).filePath(file.isEmpty() ? page : file);
        QVERIFY2(QFileInfo(targetPath).isFile(), qPrintable(page + QStringLiteral(": ") + target));
        // The fragment is looked up among the ids of the target page, not of the page that holds
        // the link.
        if (!fragment.isEmpty()) {
            QStringList ids;
            for (auto ids_it = anchor.globalMatch(ReadText(targetPath)); ids_it.hasNext();) {
                ids.append(ids_it.next().captured(1));
            }
            QVERIFY2(ids.contains(fragment), qPrintable(page + QStringLiteral(": ") + target));
        }
        linkedPages.append(file);
    }
    // A page must also link to itself by name: a bare "#size" adds an empty string to linkedPages
    // and does not count.
    for (const QString& other : kPages) {
        QVERIFY2(linkedPages.contains(other), qPrintable(page + QStringLiteral(" lacks ") + other));
    }
}

// The labels of the General tab, as the options window shows them.
void HelpPagesTest::generalPageNamesEveryOption() {
    const QString text = ReadText(QDir(m_sourceHelp).filePath(QStringLiteral("Tab4.html")));
    // Each label is compared with the raw HTML and has to fill its table cell, letter for letter.
    // A label that changes in the options window has to change here and on Tab4.html, and one with
    // an & would need its escaped form here.
    const QStringList labels = {
        QStringLiteral("Clear the file list before a drop"),
        QStringLiteral("Sort the file list after each drop"),
        QStringLiteral("Show the full path of the files in the list view"),
        QStringLiteral("Include the path of the files in the sort"),
        QStringLiteral("Display the size of the files in condensed format"),
        QStringLiteral("Always offer the PDF options window before saving"),
        QStringLiteral("Open the destination directory in the file manager after creation"),
        QStringLiteral("Open the created PDF with the default viewer"),
        QStringLiteral("Remember the directory used to save the last PDF"),
        QStringLiteral("Save the PDF to the same directory of the image files"),
        QStringLiteral("Always ask for confirmations"),
        QStringLiteral("Enable image preprocessing"),
        QStringLiteral("Set document title from filename"),
        QStringLiteral("Delete the log if the PDF has been built without errors"),
        QStringLiteral("Enable subfolders recursion"),
        QStringLiteral("Store JPG files without reprocessing them"),
        QStringLiteral("Enable high memory load warning"),
    };
    for (const QString& label : labels) {
        QVERIFY2(
            text.contains(QStringLiteral("<td class=\"label\">") + label + QStringLiteral("</td>")),
            qPrintable(label));
    }
}

// The index beside the built program is the configured one, not the source page
// the copy of the folder brings along.
void HelpPagesTest::builtHelpShowsTheVersion() {
    const QString index =
        QFileInfo(QStringLiteral(DUZERE_PROGRAM)).dir().filePath(QStringLiteral("help/index.html"));
    const QString text = ReadText(index);
    QVERIFY2(!text.isEmpty(), qPrintable(index));
    // An @ left in the text would mark a placeholder that the configuring did not fill in.
    QVERIFY(!text.contains(QLatin1Char('@')));
    // The literals are joined at compile time, so DUZERE_VERSION has to be a string literal.
    QVERIFY(text.contains(QStringLiteral("duzere " DUZERE_VERSION " (")));
}

QTEST_MAIN(HelpPagesTest)
#include "HelpPagesTest.moc"
