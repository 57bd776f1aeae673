// Adds a folder of photos as a drop and builds them into a PDF, as the
// program does, and prints how long each step takes and the peak memory.
//
// Usage: batch_bench [photo count] [width] [height]   (default 120 photos of 4000 x 3000)

#include "buildjob/BuildJob.h"
#include "buildjob/BuildProgress.h"
#include "filelist/AddingFiles.h"
#include "filelist/FileList.h"
#include "imaging/ImagePreparation.h"
#include "platform/UserMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// VmHWM is the kernel's high-water mark of resident memory and never falls while the process
// lives, so the figure covers the writing of the photos and all the steps before the call.
// substr(6) drops the label, stod skips the blanks and stops at the unit, and the division turns
// kB into MB: 204800 kB gives 200. The result is 0 where the file or the line is absent.
double PeakMegabytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

// Answers every question so that no step waits or stops early: windows open, polls say go on, and
// the low-memory question gets a yes. Only messages are printed, on stderr, so they stay out of
// the figures on stdout.
struct Silent : AddingFilesUi, BuildProgress, UserMessages {
    bool OpenAddingWindow(const QString&, int) override { return true; }
    void SetAddingProgress(int) override {}
    AddingPoll PollAdding() override { return AddingPoll::Continue; }
    void CloseAddingWindow() override {}
    void ShowSkippedFiles(const QStringList&) override {}
    bool OpenProgressWindow(int) override { return true; }
    void UpdateProgress(const QString&, int, int, const QString&) override {}
    void SetProgressBar(int) override {}
    bool PollCancel() override { return false; }
    bool AskContinueLowMemory(const QString&) override { return true; }
    void RemoveProgressBar() override {}
    void ShowSaving(const QString&) override {}
    void CloseProgressWindow(bool) override {}
    // Naming the base runs its own implementation; an unqualified call would call this override
    // again without end.
    void TrimWorkingSet() override { AddingFilesUi::TrimWorkingSet(); }
    MessageAnswer ShowMessage(const QString& text, MessageIcon, MessageButtons) override {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return MessageAnswer::Ok;
    }
    void ReportFatalError(const QString& text) override {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
};

// A photo-like picture with gradients and detail, so that JPEG has work to do.
void WritePhoto(const QString& path, int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB888);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    // The remainder keeps the hue within the 0 to 359 that fromHsv takes: seed 10 gives 370 % 360
    // = 10 here and 460 % 360 = 100 below.
    sky.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 120, 250));
    sky.setColorAt(1, QColor::fromHsv((seed * 37 + 90) % 360, 200, 90));
    painter.fillRect(image.rect(), sky);
    // The line ends depend only on i and the seed and wrap at the picture's edges, so a given seed
    // draws the same photo in every run.
    for (int i = 0; i < 400; ++i) {
        painter.setPen(QColor::fromHsv((seed + i * 13) % 360, 180, 200));
        painter.drawLine((i * 97 + seed) % width, (i * 53) % height, (i * 31) % width,
                         (i * 71 + seed) % height);
    }
    // The painter has to let go of the image before it is saved.
    painter.end();
    image.save(path, "JPEG", 90);
}

double Seconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 120;
    const int width = argc > 2 ? std::atoi(argv[2]) : 4000;
    const int height = argc > 3 ? std::atoi(argv[3]) : 3000;
    QTemporaryDir temp;
    const QString folder = temp.filePath("photos");
    QDir().mkpath(folder);

    QElapsedTimer timer;
    timer.start();
    // blockingMap needs a sequence to walk, so the indices go into a list; each one serves as the
    // file's number and as its seed.
    QList<int> seeds;
    for (int i = 0; i < count; ++i) {
        seeds << i;
    }
    // Returns only when every photo is written, so the steps below see the full folder and the
    // lambda may hold the locals by reference.
    QtConcurrent::blockingMap(seeds, [&](int i) {
        // Five padded digits, as in photo00007.jpg, make the order by name the order by number.
        WritePhoto(QDir(folder).filePath(QString("photo%1.jpg").arg(i, 5, 10, QChar('0'))), width,
                   height, i);
    });
    std::printf("%d photos of %d x %d written in %.1f s\n", count, width, height, Seconds(timer));

    Silent ui;
    Settings settings;
    settings.PaperFormat = 1;

    // The probe file by file, as on one thread, for comparison.
    timer.restart();
    // entryList gives bare names, so each one is joined to the folder again before it is probed.
    const QStringList paths = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString& name : paths) {
        FileItem item;
        item.path = QDir(folder).filePath(name);
        ProcessFile(item, 300, true, ui);
    }
    const double serial = Seconds(timer);
    std::printf("probe one by one:   %.2f s = %.1f photos/s\n", serial, count / serial);

    timer.restart();
    FileList list;
    // The drop gets the folder itself, not its files, and the list it fills is the one that all
    // the builds below read.
    const DropResult drop = HandleDroppedPaths({folder}, list, settings, ui, ui);
    const double dropSeconds = Seconds(timer);
    // The thread count is worked out here, not reported by the drop: the ideal count capped at 4,
    // so 16 cores show as 4. It has to be kept in step by hand.
    std::printf("drop with probing:  %.2f s = %.1f photos/s (%d added, %d threads)\n", dropSeconds,
                count / dropSeconds, drop.added, std::min(QThread::idealThreadCount(), 4));

    struct Run {
        const char* name;
        int64_t compression;
        int64_t passThrough;
    } runs[] = {{"JPEG quality 8", 1, 0}, {"JPEG pass-through", 1, 1}, {"lossless PNG", 0, 0}};
    for (const Run& run : runs) {
        // The cast makes the product 64-bit. The default 120 x 4000 x 3000 is 1,440,000,000, so
        // the PNG run is left out; 50 such photos give exactly 600,000,000 and still run.
        if (run.compression == 0 && count * int64_t(width) * height > 600'000'000) {
            continue; // lossless pages of that many pixels would not fit the memory of most
                      // machines
        }
        settings.JpgCompression = run.compression;
        settings.JpgNoRecompression = run.passThrough;
        // A new log for each run, so that pagesAdded counts the pages of this build alone.
        BuildLogState log;
        BuildContext context{settings, list.items(), ui, ui, log};
        const QString pdf = temp.filePath("album.pdf");
        timer.restart();
        const int result = BuildPdf(context, pdf);
        const double buildSeconds = Seconds(timer);
        // The result code is printed but not acted on, so the next run follows whatever this one
        // returned.
        std::printf("build, %-18s %.2f s = %.1f pages/s, PDF %.1f MB, result %d\n", run.name,
                    buildSeconds, log.pagesAdded / buildSeconds,
                    static_cast<double>(QFile(pdf).size()) / 1e6, result);
    }
    std::printf("peak memory (VmHWM): %.0f MB\n", PeakMegabytes());
    return 0;
}
