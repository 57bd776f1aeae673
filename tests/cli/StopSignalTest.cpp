#include "QtFileContents.h"
#include "SizeLimitedChild.h"
#include "cli/TerminalUi.h"
#include "pdfwriter/PdfTesting.h"
#include "pdfwriter/PdfWriter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// duzere-cli's signal handling, in a child process that saves a PDF as on a
// file system without files that have no name, so that its temporary file has
// a (hidden) name that must not outlive it.

using namespace testsupport;

namespace {

const QByteArray kPrevious = "the previous PDF";

// In the child: the program's handlers, and a document ready to be saved.
void PrepareChild(size_t imageSize) {
    TerminalUi::ResetCancelRequest();
    TerminalUi::InstallStopSignalHandlers();
    pdf_Reset();
    pdf_DisableUnnamedFilesForTesting(true);
    const std::vector<uint8_t> data(imageSize, 0x5A);
    pdf_Create(1, "", 1);
    pdf_AddPage(1, "10,10");
    pdf_ImageFromMem("a.jpg", 1, 1, data.data(), static_cast<int64_t>(data.size()), 10, 10, 0, 0,
                     10, 10);
}

TEST(StopSignalTest, ASecondStopSignalWhileSavingLeavesNoTemporaryFile) {
    const std::pair<int, int> cases[] = {{SIGINT, SIGINT}, {SIGTERM, SIGTERM}, {SIGHUP, SIGINT}};
    for (const auto& [first, second] : cases) {
        SCOPED_TRACE(std::string(strsignal(first)) + ", then " + strsignal(second));
        QTemporaryDir dir;
        const QString pdf = dir.filePath("out.pdf");
        ASSERT_TRUE(WriteFile(pdf, kPrevious));
        int events[2];
        ASSERT_EQ(::pipe(events), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            PrepareChild(1000);
            pdf_SetSaveHookForTesting([&](PdfSaveStep step) {
                if (step != PdfSaveStep::Writing) {
                    return;
                }
                // The signals wait until the child waits for them.
                sigset_t stops;
                sigemptyset(&stops);
                for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
                    sigaddset(&stops, signal);
                }
                sigset_t waiting;
                ::sigprocmask(SIG_BLOCK, &stops, &waiting);
                (void)!::write(events[1], "w", 1);
                // Each signal that only asks to cancel is reported.
                for (;;) {
                    ::sigsuspend(&waiting);
                    (void)!::write(events[1], "s", 1);
                }
            });
            pdf_Save(pdf.toStdString());
            ::_exit(0);
        }
        ::close(events[1]);
        char event = 0;
        ASSERT_EQ(::read(events[0], &event, 1), 1);
        EXPECT_EQ(FileEntries(dir.path()).size(), 2) << "no temporary file to remove";
        ::kill(child, first);
        ASSERT_EQ(::read(events[0], &event, 1), 1);
        EXPECT_EQ(event, 's');
        ::kill(child, second);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(events[0]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == second);
        EXPECT_EQ(FileEntries(dir.path()), QStringList{"out.pdf"});
        EXPECT_EQ(ReadFile(pdf), kPrevious);
    }
}

TEST(StopSignalTest, EveryOtherEndingSignalLeavesNoTemporaryFile) {
    for (const int signal : {SIGQUIT, SIGPIPE, SIGUSR1, SIGABRT}) {
        SCOPED_TRACE(strsignal(signal));
        QTemporaryDir dir;
        const QString pdf = dir.filePath("out.pdf");
        ASSERT_TRUE(WriteFile(pdf, kPrevious));
        int events[2];
        ASSERT_EQ(::pipe(events), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            PrepareChild(1000);
            pdf_SetSaveHookForTesting([&](PdfSaveStep step) {
                if (step == PdfSaveStep::Writing) {
                    (void)!::write(events[1], "w", 1);
                    for (;;) {
                        ::pause();
                    }
                }
            });
            pdf_Save(pdf.toStdString());
            ::_exit(0);
        }
        ::close(events[1]);
        char event = 0;
        ASSERT_EQ(::read(events[0], &event, 1), 1);
        ::close(events[0]);
        EXPECT_EQ(FileEntries(dir.path()).size(), 2) << "no temporary file to remove";
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
        EXPECT_EQ(FileEntries(dir.path()), QStringList{"out.pdf"});
        EXPECT_EQ(ReadFile(pdf), kPrevious);
    }
}

// The limit sends a signal that would end the process with the temporary
// file in place; ignored, it fails the write instead, and the save says so.
TEST(StopSignalTest, AFileSizeLimitFailsTheSave) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("out.pdf");
    ASSERT_TRUE(WriteFile(pdf, kPrevious));
    const ChildResult saved = RunWithFileSizeLimit(8192, [&] {
        // Left to the program's handlers: the limit's signal is not ignored beforehand.
        ::signal(SIGXFSZ, SIG_DFL);
        PrepareChild(100'000);
        return pdf_Save(pdf.toStdString()) == 4;
    });
    EXPECT_EQ(saved, ChildResult::Succeeded) << "Abnormal: ended by the limit's signal";
    EXPECT_EQ(FileEntries(dir.path()), QStringList{"out.pdf"});
    EXPECT_EQ(ReadFile(pdf), kPrevious);
}

} // namespace
