/*
 * Checks where the single-instance lock's folder is placed, when such a folder is refused, and how
 * a start behaves with and without one. The folder tests work on temporary folders and compare the
 * path, the problem text and the permission bits. The two start tests go further: one runs the
 * real program as a second process against a lock held here, the other calls StartProgram in this
 * process with its folder's place blocked.
 */
#include "shell/SingleInstance.h"
#include "platform/ProgramTitle.h"
#include "settings/SettingsFile.h"
#include "shell/MainWindow.h"
#include "shell/ProgramStart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What stands at the folder's place before it is asked for.
enum class Existing { Nothing, Folder, SymbolicLink, File };

// The permission bits of the file at path itself (not followed); -1 when
// there is none.
int ModeOf(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return -1;
    }
    // The mask drops the file type but keeps the sticky and set-id bits, so 01777 and 0777 stay
    // different.
    return int(status.st_mode & 07777);
}

// mkdir applies the umask, so chmod sets the exact mode afterwards; under umask 022, mkdir alone
// would turn 0777 into 0755. Fails if the path already exists.
bool MakeFolder(const QString& path, int mode) {
    const QByteArray name = QFile::encodeName(path);
    return ::mkdir(name.constData(), 0700) == 0 && ::chmod(name.constData(), mode_t(mode)) == 0;
}

} // namespace

// Lets QTest carry the enum in a data column; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Existing)

class SingleInstanceTest : public QObject {
    Q_OBJECT

  private slots:
    void folderIsPrivateOrRefused_data();
    void folderIsPrivateOrRefused();
    void folderOfAnotherUserIsRefused();
    void withoutARuntimeFolderTheCacheFolderHoldsIt();
    void aLaterStartWithoutARuntimeFolderFindsTheFirstThroughTheCache();
    void startWithoutAPrivateFolderRunsOnItsOwn();
};

void SingleInstanceTest::folderIsPrivateOrRefused_data() {
    QTest::addColumn<Existing>("existing");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("problem"); // empty when the folder is taken
    QTest::newRow("missing, made") << Existing::Nothing << 0 << QString();
    QTest::newRow("ours 0700") << Existing::Folder << 0700 << QString();
    QTest::newRow("ours 0755, made private") << Existing::Folder << 0755 << QString();
    QTest::newRow("ours 0777, made private") << Existing::Folder << 0777 << QString();
    // The sticky bit has to go as well, since the test compares the whole mode with 0700.
    QTest::newRow("ours 1777, made private") << Existing::Folder << 01777 << QString();
    // The target alone would pass as a private folder, so the refusal can only come from the link.
    QTest::newRow("a link to a private folder")
        << Existing::SymbolicLink << 0700 << QStringLiteral("is a symbolic link");
    QTest::newRow("a file") << Existing::File << 0600 << QStringLiteral("is not a folder");
}

void SingleInstanceTest::folderIsPrivateOrRefused() {
    QFETCH(Existing, existing);
    QFETCH(int, mode);
    QFETCH(QString, problem);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QString path = runtime.filePath("duzere");
    switch (existing) {
    case Existing::Nothing:
        break;
    case Existing::Folder:
        QVERIFY(MakeFolder(path, mode));
        break;
    case Existing::SymbolicLink:
        QVERIFY(MakeFolder(runtime.filePath("elsewhere"), mode));
        QVERIFY(QFile::link(runtime.filePath("elsewhere"), path));
        break;
    // The mode column is not applied to a file; it keeps what the umask leaves, and modeBefore
    // picks that up.
    case Existing::File: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        break;
    }
    }
    // Gives -1 for the missing folder, whose row expects success and does not use this value.
    const int modeBefore = ModeOf(path);

    const PrivateFolder folder = SingleInstanceFolder(runtime.path(), runtime.filePath("cache"));
    if (problem.isEmpty()) {
        QCOMPARE(folder.path, path);
        QVERIFY(folder.problem.isEmpty());
        QCOMPARE(ModeOf(path), 0700);
    } else {
        // Refused, left as it was, and the cache folder is not tried instead.
        QVERIFY(folder.path.isEmpty());
        // The problem is the path, a space and the reason, as in "<runtime>/duzere is not a
        // folder".
        QCOMPARE(folder.problem, path + ' ' + problem);
        // For the symbolic link this compares the mode of the link itself, as ModeOf does not
        // follow it.
        QCOMPARE(ModeOf(path), modeBefore);
        QVERIFY(!QFileInfo::exists(runtime.filePath("cache")));
    }
}

void SingleInstanceTest::folderOfAnotherUserIsRefused() {
    // chown to another user needs root, so the test is skipped for ordinary users rather than
    // failed.
    if (::geteuid() != 0) {
        QSKIP("only root can give a folder to another user");
    }
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QString path = runtime.filePath("duzere");
    // Starts at 0755 so that the last check can tell a folder left alone from one that was refused
    // but still set to 0700.
    QVERIFY(MakeFolder(path, 0755));
    QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);

    const PrivateFolder folder = MakePrivateFolder(runtime.path(), "duzere");
    QVERIFY(folder.path.isEmpty());
    QCOMPARE(folder.problem, path + " belongs to another user");
    QCOMPARE(ModeOf(path), 0755);
}

void SingleInstanceTest::withoutARuntimeFolderTheCacheFolderHoldsIt() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // The cache folder itself need not exist yet.
    const QString cache = home.filePath(".cache");
    // With no runtime folder the cache path is used, and its missing parent is made along the way.
    const PrivateFolder folder = SingleInstanceFolder(QString(), cache);
    QCOMPARE(folder.path, cache + "/duzere");
    QCOMPARE(ModeOf(folder.path), 0700);

    // With neither place given there is no path, and the problem must say something.
    const PrivateFolder none = SingleInstanceFolder(QString(), QString());
    QVERIFY(none.path.isEmpty());
    QVERIFY(!none.problem.isEmpty());
}

void SingleInstanceTest::aLaterStartWithoutARuntimeFolderFindsTheFirstThroughTheCache() {
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString cache = temp.filePath("cache");
    const PrivateFolder folder = SingleInstanceFolder(QString(), cache);
    QVERIFY2(!folder.path.isEmpty(), qPrintable(folder.problem));
    SingleInstance first(ProgramTitle(), folder.path);
    QVERIFY(first.ensureSingleInstance());
    // The spy has to listen before the second process starts, or it could miss the request.
    QSignalSpy raised(&first, &SingleInstance::activationRequested);

    // Without XDG_RUNTIME_DIR, Qt's own runtime folder in the temporary
    // folder is taken by something else, so Qt gives none. There, too, a
    // folder of the lock's name has been made.
    const QString shared = temp.filePath("tmp");
    QVERIFY(QDir().mkpath(shared + '/' + SingleInstance::InstanceName(ProgramTitle()) + ".lock"));
    const passwd* user = ::getpwuid(::geteuid());
    QVERIFY(user != nullptr);
    // Qt's fallback is a folder named runtime-<user> in the temporary folder; a plain file of that
    // name keeps it from being made.
    QFile taken(shared + "/runtime-" + QString::fromLocal8Bit(user->pw_name));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.close();

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("XDG_RUNTIME_DIR");
    // The same cache path that `first` was given, so both starts arrive at one folder.
    environment.insert("XDG_CACHE_HOME", cache);
    environment.insert("TMPDIR", shared);
    // Lets the second process run without a display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", temp.filePath("config"));
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(DUZERE_PROGRAM), {});
    QVERIFY(second.waitForStarted());
    // The wait runs this process's event loop for up to ten seconds, in which `first` can take the
    // request and emit its signal.
    QVERIFY(raised.wait(10000));
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    // The second start must end with 0 and leave no configuration folder behind.
    QVERIFY(!QFileInfo::exists(temp.filePath("config")));
}

void SingleInstanceTest::startWithoutAPrivateFolderRunsOnItsOwn() {
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // Points the settings at the temporary folder before StartProgram runs, so the session does
    // not work on the user's own file.
    SetSettingsFilePath(temp.filePath("duzere.ini"));
    const QString runtime = temp.filePath("runtime");
    QVERIFY(QDir().mkpath(runtime));
    // A plain file where the private folder would go makes the folder request fail.
    QFile planted(runtime + "/duzere");
    QVERIFY(planted.open(QIODevice::WriteOnly));
    planted.close();

    std::FILE* errors = std::tmpfile();
    QVERIFY(errors != nullptr);
    // Starts at -1 so that the 0 checked below must have been set by StartProgram.
    int exitCode = -1;
    std::unique_ptr<ProgramSession> session = StartProgram({}, runtime, exitCode, stdout, errors);
    // The stream was last written to, and C requires a reposition before it is read.
    std::rewind(errors);
    char said[512] = {};
    // Reads at most 511 bytes, which leaves the zeroed last byte as an end mark.
    const size_t length = std::fread(said, 1, sizeof said - 1, errors);
    std::fclose(errors);

    QVERIFY(session);
    QCOMPARE(exitCode, 0);
    // The session has no instance object yet still shows its window: a failed lock folder does not
    // stop the program.
    QVERIFY(!session->instance);
    QVERIFY(session->window && session->window->isVisible());
    QCOMPARE(QString::fromLocal8Bit(said, qsizetype(length)),
             "duzere: no private folder for the single-instance lock (" + runtime +
                 "/duzere is not a folder); this window runs on its own\n");
    // The session goes first, while its settings path and the temporary folder are still in place.
    session.reset();
    SetSettingsFilePath(QString());
}

QTEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
