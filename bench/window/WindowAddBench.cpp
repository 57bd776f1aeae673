// Drops a folder of photos on the list of the real main window, as a file
// manager does, and prints how long the window takes to list them all with
// their previews, and how well the window stays responsive meanwhile: the gaps
// between the ticks of a 16 ms timer on the GUI thread and the paint events
// the windows received.
//
// Usage: window_add_bench [options]
//   --corpus DIR     the benchmark corpus (default: build/bench-corpus of the
//                    source tree); its derived/ and jpeg/ photos are copied in
//                    turn into a temporary folder until it holds --count files
//   --folder DIR     drop this folder instead (its files are not copied)
//   --count N        how many photos to make (default 1000)
//   --runs N         drops one after another, the list cleared between them (default 1)
//   --cores N        run on the first N cores this process may use (like taskset)
//   --set KEY=VALUE  a setting, as in duzere.ini (default: the defaults, Preprocessing=1)
//   --paints         also the paint events of each widget
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include "filelist/FileList.h"
#include "filelist/ui/FileListView.h"
#include "platform/Memory.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsOverride.h"
#include "shell/MainWindow.h"
#include "shell/ProgramStart.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QMimeData>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <sched.h>
#include <vector>

namespace {

constexpr int kTickMs = 16;
// The longest a drop may take before the benchmark gives up on it.
constexpr qint64 kGiveUpNs = 600'000'000'000;

struct Options {
    QString corpus = QStringLiteral(DUZERE_SOURCE_DIR "/build/bench-corpus");
    QString folder;
    int count = 1000;
    int runs = 1;
    int cores = 0;
    QStringList settings;
    bool paintDetail = false;
};

[[noreturn]] void Usage(const char* problem) {
    std::fprintf(stderr, "window_add_bench: %s\n", problem);
    std::fprintf(stderr, "usage: window_add_bench [--corpus DIR | --folder DIR] [--count N] "
                         "[--runs N] [--cores N] [--set KEY=VALUE]... [--paints]\n");
    std::exit(2);
}

Options ParseOptions(int argc, char* argv[]) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const QByteArray name = argv[i];
        if (name == "--paints") {
            options.paintDetail = true;
            continue;
        }
        if (i + 1 >= argc) {
            Usage("an option without its value");
        }
        const QString value = QString::fromLocal8Bit(argv[++i]);
        bool number = true;
        if (name == "--corpus") {
            options.corpus = value;
        } else if (name == "--folder") {
            options.folder = value;
        } else if (name == "--count") {
            options.count = value.toInt(&number);
        } else if (name == "--runs") {
            options.runs = value.toInt(&number);
        } else if (name == "--cores") {
            options.cores = value.toInt(&number);
        } else if (name == "--set") {
            options.settings << value;
        } else {
            Usage("unknown option");
        }
        if (!number || options.count < 1 || options.runs < 1 || options.cores < 0) {
            Usage("a count that is not a positive number");
        }
    }
    return options;
}

// Keeps the first `cores` of the cores this process may run on; the threads
// started later inherit the choice. The number of cores the process may use
// afterwards, as nproc counts them.
int LimitCores(int cores) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) {
        return 0;
    }
    if (cores > 0 && cores < CPU_COUNT(&allowed)) {
        cpu_set_t chosen;
        CPU_ZERO(&chosen);
        int kept = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && kept < cores; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &chosen);
                ++kept;
            }
        }
        if (sched_setaffinity(0, sizeof(chosen), &chosen) != 0) {
            std::perror("sched_setaffinity");
            std::exit(1);
        }
        allowed = chosen;
    }
    return CPU_COUNT(&allowed);
}

// The photos of the corpus, the derived ones first.
QStringList CorpusPhotos(const QString& corpus) {
    QStringList photos;
    for (const char* part : {"derived", "jpeg"}) {
        const QDir folder(QDir(corpus).filePath(QString::fromLatin1(part)));
        for (const QString& name :
             folder.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
            photos << folder.filePath(name);
        }
    }
    return photos;
}

// Copies the photos in turn into `folder` until it holds `count` files, each
// under a name of its own.
bool MakeFolder(const QStringList& photos, int count, const QString& folder) {
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QString& source = photos[i % photos.size()];
        const QString target = QDir(folder).filePath(QStringLiteral("%1-%2")
                                                         .arg(i + 1, 4, 10, QLatin1Char('0'))
                                                         .arg(QFileInfo(source).fileName()));
        if (!QFile::copy(source, target)) {
            std::fprintf(stderr, "window_add_bench: cannot copy %s to %s\n", qPrintable(source),
                         qPrintable(target));
            return false;
        }
    }
    return true;
}

void DescribeFolder(const QString& folder) {
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    qint64 bytes = 0;
    double pixels = 0;
    for (const QFileInfo& file : files) {
        bytes += file.size();
        const QSize size = QImageReader(file.filePath()).size();
        pixels += double(size.width()) * size.height();
    }
    std::printf("folder: %s: %lld files, %.1f MB, %.0f megapixels\n", qPrintable(folder),
                static_cast<long long>(files.size()), double(bytes) / 1e6, pixels / 1e6);
}

void Settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// CPU time of the calling thread, or of the whole process, in ns.
qint64 CpuNs(clockid_t clock) {
    timespec time{};
    clock_gettime(clock, &time);
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

double Ms(qint64 ns) {
    return double(ns) / 1e6;
}

// The largest of the gaps and the one that 99 % of them do not exceed, in ms.
struct Gaps {
    double largest = 0;
    double largestAt = 0; // where the largest one began, in ms
    double p99 = 0;
    double mean = 0;
};

Gaps GapsBetween(std::vector<qint64> moments) {
    Gaps result;
    std::sort(moments.begin(), moments.end());
    std::vector<qint64> gaps;
    for (size_t i = 1; i < moments.size(); ++i) {
        gaps.push_back(moments[i] - moments[i - 1]);
        if (Ms(gaps.back()) > result.largest) {
            result.largest = Ms(gaps.back());
            result.largestAt = Ms(moments[i - 1]);
        }
    }
    if (gaps.empty()) {
        return result;
    }
    std::sort(gaps.begin(), gaps.end());
    const size_t p99 = static_cast<size_t>(std::ceil(0.99 * double(gaps.size()))) - 1;
    result.p99 = Ms(gaps[std::min(p99, gaps.size() - 1)]);
    result.mean = Ms(moments.back() - moments.front()) / double(gaps.size());
    return result;
}

// Counts the paint events of the windows while a drop runs, and when the
// list's viewport got them.
class PaintCounter : public QObject {
  public:
    PaintCounter(MainWindow& window) : m_window(window) {}

    void start(const QElapsedTimer& clock) {
        m_clock = &clock;
        m_list = m_main = m_adding = m_other = 0;
        m_listPaints.clear();
        m_byWidget.clear();
    }
    void stop() { m_clock = nullptr; }

    int list() const { return m_list; }
    int main() const { return m_main; }
    int adding() const { return m_adding; }
    int other() const { return m_other; }
    const std::vector<qint64>& listPaints() const { return m_listPaints; }
    // Paint events by widget, the most painted first.
    QList<std::pair<int, QString>> byWidget() const {
        QList<std::pair<int, QString>> counts;
        for (auto it = m_byWidget.begin(); it != m_byWidget.end(); ++it) {
            counts.append({it.value(), it.key()});
        }
        std::sort(counts.begin(), counts.end(), std::greater<>());
        return counts;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_clock && event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            const QString name = widget->objectName().isEmpty()
                                     ? QString::fromLatin1(widget->metaObject()->className())
                                     : widget->objectName();
            ++m_byWidget[widget->parentWidget() && widget->objectName().isEmpty()
                             ? widget->parentWidget()->objectName() + QLatin1Char('/') + name
                             : name];
            if (widget == m_window.listView()->viewport()) {
                ++m_list;
                m_listPaints.push_back(m_clock->nsecsElapsed());
            }
            if (widget->window() == &m_window) {
                ++m_main;
            } else if (widget->window()->objectName() == QLatin1String("addingFilesWindow")) {
                ++m_adding;
            } else {
                ++m_other;
            }
        }
        return false;
    }

  private:
    MainWindow& m_window;
    const QElapsedTimer* m_clock = nullptr;
    int m_list = 0;
    int m_main = 0;
    int m_adding = 0;
    int m_other = 0;
    std::vector<qint64> m_listPaints;
    QHash<QString, int> m_byWidget;
};

// Every item has its size and its preview.
int ItemsWithPreviews(const FileList& list) {
    return static_cast<int>(
        std::count_if(list.items().begin(), list.items().end(), [](const FileItem& item) {
            return item.width > 0 && !item.preview.isNull();
        }));
}

// Sends the events a file manager's drag of `folder` over the list ends with.
void DropFolder(MainWindow& window, const QString& folder) {
    QWidget* target = window.listView()->viewport();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(folder)});
    const QPointF at = target->rect().center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

// One drop of `folder` on the window, measured; false when it listed no file,
// or, with previews wanted, a file without its preview.
bool MeasureDrop(MainWindow& window, const QString& folder, int fileCount, bool withPreviews,
                 int run, PaintCounter& paints, bool paintDetail) {
    FileList& list = window.fileList();
    QElapsedTimer clock;
    std::vector<qint64> ticks;
    std::vector<qint64> rowMoments;
    QStringList dialogsClosed;

    const QMetaObject::Connection rows =
        QObject::connect(&list, &QAbstractItemModel::rowsInserted,
                         [&] { rowMoments.push_back(clock.nsecsElapsed()); });
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(kTickMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ticks.push_back(clock.nsecsElapsed());
        // A window that waits for an answer (skipped files, a warning) is
        // answered, so that the run goes on; it is reported.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            if (dialog->objectName() != QLatin1String("addingFilesWindow")) {
                dialogsClosed << dialog->objectName();
                dialog->reject();
            }
        }
    });

    paints.start(clock);
    const qint64 guiCpuStart = CpuNs(CLOCK_THREAD_CPUTIME_ID);
    const qint64 processCpuStart = CpuNs(CLOCK_PROCESS_CPUTIME_ID);
    clock.start();
    ticks.push_back(0);
    ticker.start();
    DropFolder(window, folder);
    const qint64 dropReturned = clock.nsecsElapsed();
    // The drop handling is done when the window takes commands again and
    // every row has its preview.
    while (!(window.isEnabled() && (!withPreviews || ItemsWithPreviews(list) == list.count())) &&
           clock.nsecsElapsed() < kGiveUpNs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const qint64 done = clock.nsecsElapsed();
    const qint64 guiCpu = CpuNs(CLOCK_THREAD_CPUTIME_ID) - guiCpuStart;
    const qint64 processCpu = CpuNs(CLOCK_PROCESS_CPUTIME_ID) - processCpuStart;
    ticks.push_back(done);
    ticker.stop();
    paints.stop();
    QObject::disconnect(rows);

    const qint64 firstRow = rowMoments.empty() ? 0 : rowMoments.front();
    const qint64 lastRow = rowMoments.empty() ? 0 : rowMoments.back();
    const Gaps tickGaps = GapsBetween(ticks);
    // The list's paints while its rows come in.
    std::vector<qint64> listPaints;
    for (const qint64 moment : paints.listPaints()) {
        if (moment >= firstRow && moment <= lastRow) {
            listPaints.push_back(moment);
        }
    }
    listPaints.push_back(firstRow);
    listPaints.push_back(lastRow);
    const Gaps paintGaps = GapsBetween(listPaints);
    const Gaps rowGaps = GapsBetween(rowMoments);
    const int previews = ItemsWithPreviews(list);
    std::printf("run %d: rows %d for %d files, with previews %d\n", run, list.count(), fileCount,
                previews);
    std::printf("run %d: drop to first row %.2f s, to last row %.2f s, to window free %.2f s "
                "(drop handling returned at %.2f s)\n",
                run, Ms(firstRow) / 1e3, Ms(lastRow) / 1e3, Ms(done) / 1e3, Ms(dropReturned) / 1e3);
    std::printf("run %d: CPU time %.2f s, of it on the GUI thread %.2f s\n", run,
                Ms(processCpu) / 1e3, Ms(guiCpu) / 1e3);
    std::printf("run %d: largest gap between two rows %.0f ms (at %.2f s)\n", run, rowGaps.largest,
                rowGaps.largestAt / 1e3);
    std::printf("run %d: GUI thread: %zu ticks of a %d ms timer, largest gap %.0f ms (at %.2f s), "
                "99th percentile %.0f ms, mean %.1f ms\n",
                run, ticks.size() - 2, kTickMs, tickGaps.largest, tickGaps.largestAt / 1e3,
                tickGaps.p99, tickGaps.mean);
    std::printf("run %d: paint events: list %d, main window %d, adding window %d, other %d; "
                "largest gap between paints of the list while rows came in %.0f ms (at %.2f s)\n",
                run, paints.list(), paints.main(), paints.adding(), paints.other(),
                paintGaps.largest, paintGaps.largestAt / 1e3);
    if (paintDetail) {
        for (const auto& [count, name] : paints.byWidget()) {
            std::printf("run %d: paint events of %s: %d\n", run, qPrintable(name), count);
        }
    }
    if (!dialogsClosed.isEmpty()) {
        std::printf("run %d: windows answered: %s\n", run,
                    qPrintable(dialogsClosed.join(QStringLiteral(", "))));
    }
    std::fflush(stdout);
    return list.count() > 0 && (!withPreviews || previews == list.count());
}

} // namespace

int main(int argc, char* argv[]) {
    const Options options = ParseOptions(argc, argv);
    const int cores = LimitCores(options.cores);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // As the program starts.
    platform::KeepLargeBlocksOutOfTheHeap();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("duzere"));
    std::printf("cores: %d (nproc), threads for the probes: %d (QThread::idealThreadCount)\n",
                cores, QThread::idealThreadCount());

    QTemporaryDir temp;
    QString folder = options.folder;
    if (folder.isEmpty()) {
        const QStringList photos = CorpusPhotos(options.corpus);
        if (photos.isEmpty()) {
            std::fprintf(stderr,
                         "window_add_bench: no photos in %s/derived or %s/jpeg; make the corpus "
                         "with bench/compare/run.sh, or give --corpus or --folder\n",
                         qPrintable(options.corpus), qPrintable(options.corpus));
            return 1;
        }
        folder = temp.filePath(QStringLiteral("photos"));
        QElapsedTimer copying;
        copying.start();
        if (!MakeFolder(photos, options.count, folder)) {
            return 1;
        }
        std::printf("made %d photos from %lld of %s in %.1f s\n", options.count,
                    static_cast<long long>(photos.size()), qPrintable(options.corpus),
                    double(copying.elapsed()) / 1e3);
    }
    folder = QFileInfo(folder).absoluteFilePath();
    const int fileCount = static_cast<int>(QDir(folder).entryList(QDir::Files).size());
    DescribeFolder(folder);

    // A private settings file: the defaults with the --set ones, and the
    // user's own file is not touched.
    Settings chosen;
    for (const QString& assignment : options.settings) {
        QString reason;
        if (!ApplySettingsOverride(chosen, assignment, &reason)) {
            std::fprintf(stderr, "window_add_bench: --set %s: %s\n", qPrintable(assignment),
                         qPrintable(reason));
            return 2;
        }
    }
    SetSettingsFilePath(temp.filePath(QStringLiteral("duzere.ini")));
    if (!options.settings.isEmpty() && !SaveSettings(chosen, WindowGeometryOf(chosen))) {
        std::fprintf(stderr, "window_add_bench: cannot write the settings file\n");
        return 1;
    }

    // The program's own start, with a single-instance marker of its own.
    int exitCode = 0;
    const QString instanceFolder = temp.filePath(QStringLiteral("instance"));
    QDir().mkpath(instanceFolder);
    const std::unique_ptr<ProgramSession> session = StartProgram({}, instanceFolder, exitCode);
    if (!session) {
        std::fprintf(stderr, "window_add_bench: the program did not start (%d)\n", exitCode);
        return 1;
    }
    const Settings& settings = session->settings;
    std::printf("settings: Preprocessing=%lld ThumbSize=%lld SortAfterDrop=%lld ShowThumbs=%lld\n",
                static_cast<long long>(settings.Preprocessing),
                static_cast<long long>(settings.ThumbSize),
                static_cast<long long>(settings.SortAfterDrop),
                static_cast<long long>(settings.ShowThumbs));
    MainWindow& window = *session->window;
    Settle(500);
    PaintCounter paints(window);
    app.installEventFilter(&paints);

    bool complete = true;
    for (int run = 1; run <= options.runs; ++run) {
        if (run > 1) {
            window.findChild<QAction*>(QStringLiteral("actionClear"))->trigger();
            Settle(300);
        }
        complete = MeasureDrop(window, folder, fileCount, settings.Preprocessing != 0, run, paints,
                               options.paintDetail) &&
                   complete;
    }
    app.removeEventFilter(&paints);
    return complete ? 0 : 1;
}
