#pragma once

// What the end-to-end tests of the build job and of duzere-cli share: the
// fixture images, the PDF tools that check and render a written file, and
// readers of what a run left behind. Header-only, so that every test program
// can take it without a library of its own.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSizeF>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <vector>

// Lets failures show texts, and lists of texts, as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace e2e {

// The committed fixtures, written by tests/data/e2e/make-fixtures.sh.
inline QString Fixture(const QString& name) {
    static const QString folder =
        QDir::cleanPath(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../data/e2e");
    return folder + '/' + name;
}

inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A copy of a fixture in `folder`, for runs that must own their inputs.
inline QString CopyFixture(const QString& name, const QString& folder,
                           const QString& newName = {}) {
    const QString target = folder + '/' + (newName.isEmpty() ? name : newName);
    QFile::remove(target);
    return QFile::copy(Fixture(name), target) ? target : QString();
}

// The colours of the quadrants of the quad fixtures: top-left, top-right,
// bottom-left, bottom-right.
inline constexpr QRgb kQuadColours[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00};
inline constexpr int kQuadWidth = 200;
inline constexpr int kQuadHeight = 100;

inline int ColourDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

struct ToolResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs one of the installed PDF tools and waits for it.
inline ToolResult RunTool(const QString& name, const QStringList& arguments) {
    ToolResult result;
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) {
        ADD_FAILURE() << name.toStdString() << " is not installed (scripts/install-deps.sh)";
        return result;
    }
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << name.toStdString() << " did not finish";
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

inline ::testing::AssertionResult PassesQpdfCheck(const QString& pdf) {
    const ToolResult check = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    if (check.exitCode == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "qpdf --check " << pdf.toStdString() << ":\n"
                                         << check.out.toStdString() << check.err.toStdString();
}

// The size in points of every page, from the first to the last.
inline std::vector<QSizeF> PageSizes(const QString& pdf) {
    const ToolResult info =
        RunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                            QStringLiteral("-l"), QStringLiteral("100000"), pdf});
    std::vector<QSizeF> sizes;
    static const QRegularExpression line(
        QStringLiteral(R"(^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)"),
        QRegularExpression::MultilineOption);
    for (auto match = line.globalMatch(QString::fromUtf8(info.out)); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        sizes.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return sizes;
}

// Page `page` (from 1) rendered at 72 dots per inch, one pixel per point.
inline QImage RenderPage(const QString& pdf, int page) {
    const QString prefix = pdf + QStringLiteral(".page") + QString::number(page);
    const QString number = QString::number(page);
    RunTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), number,
             QStringLiteral("-l"), number, QStringLiteral("-singlefile"), pdf, prefix});
    const QImage image(prefix + QStringLiteral(".ppm"));
    QFile::remove(prefix + QStringLiteral(".ppm"));
    return image.convertToFormat(QImage::Format_RGB888);
}

// The same through another renderer: poppler smooths an image even where it is
// drawn one to one, so only this one shows whether stored pixels are exact.
inline QImage RenderPageUnsmoothed(const QString& pdf, int page) {
    const QString file = pdf + QStringLiteral(".page") + QString::number(page) + ".ppm";
    RunTool(QStringLiteral("mutool"),
            {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"),
             QStringLiteral("72"), QStringLiteral("-o"), file, pdf, QString::number(page)});
    const QImage image(file);
    QFile::remove(file);
    return image.convertToFormat(QImage::Format_RGB888);
}

// Checks that a quad fixture of kQuadWidth x kQuadHeight pixels was drawn into
// `rect` of the rendered page: each quadrant's centre has its colour, and the
// page is white just outside the rectangle.
inline ::testing::AssertionResult ShowsQuadAt(const QImage& page, const QRectF& rect,
                                              int tolerance) {
    if (page.isNull()) {
        return ::testing::AssertionFailure() << "no rendered page";
    }
    const double qw = rect.width() / 4.0;
    const double qh = rect.height() / 4.0;
    const QPointF centres[4] = {
        rect.topLeft() + QPointF(qw, qh), rect.topLeft() + QPointF(3 * qw, qh),
        rect.topLeft() + QPointF(qw, 3 * qh), rect.topLeft() + QPointF(3 * qw, 3 * qh)};
    for (int i = 0; i < 4; ++i) {
        const QPoint at = centres[i].toPoint();
        const QRgb seen = page.pixel(at);
        if (ColourDistance(seen, kQuadColours[i]) > tolerance) {
            return ::testing::AssertionFailure()
                   << "quadrant " << i << " at " << at.x() << "," << at.y() << " is #" << std::hex
                   << (seen & 0xffffff) << ", expected #" << (kQuadColours[i] & 0xffffff);
        }
    }
    const QPointF middle = rect.center();
    const QPoint outside[4] = {QPointF(rect.left() - 3, middle.y()).toPoint(),
                               QPointF(rect.right() + 3, middle.y()).toPoint(),
                               QPointF(middle.x(), rect.top() - 3).toPoint(),
                               QPointF(middle.x(), rect.bottom() + 3).toPoint()};
    for (const QPoint& at : outside) {
        if (page.rect().contains(at) && ColourDistance(page.pixel(at), 0xffffffff) > 8) {
            return ::testing::AssertionFailure()
                   << "not white outside the image at " << at.x() << "," << at.y();
        }
    }
    return ::testing::AssertionSuccess();
}

// Whether any pixel of `area` is dark, as text is.
inline bool HasDarkPixels(const QImage& page, const QRect& area) {
    const QRect inside = area.intersected(page.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (qGray(page.pixel(x, y)) < 128) {
                return true;
            }
        }
    }
    return false;
}

struct PdfImageObject {
    int number = 0;
    int width = 0;
    int height = 0;
    QByteArray filter;
    QByteArray data; // the stream as stored
};

// The image objects of a PDF as the program writes them, read from its bytes.
inline std::vector<PdfImageObject> ImageObjects(const QByteArray& pdf) {
    static const QRegularExpression object(
        QStringLiteral(
            R"((\d+) 0 obj\s*<<\s*/Type /XObject\s*/Subtype /Image(.*?)>>\s*stream\r?\n)"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression width(QStringLiteral(R"(/Width (\d+))"));
    static const QRegularExpression height(QStringLiteral(R"(/Height (\d+))"));
    static const QRegularExpression filter(QStringLiteral(R"(/Filter /(\w+))"));
    static const QRegularExpression length(QStringLiteral(R"(/Length (\d+))"));
    // Latin-1 keeps one character per byte, so offsets carry over to the bytes.
    const QString text = QString::fromLatin1(pdf);
    std::vector<PdfImageObject> images;
    for (auto match = object.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        const QString dictionary = m.captured(2);
        PdfImageObject image;
        image.number = m.captured(1).toInt();
        image.width = width.match(dictionary).captured(1).toInt();
        image.height = height.match(dictionary).captured(1).toInt();
        image.filter = filter.match(dictionary).captured(1).toLatin1();
        image.data = pdf.mid(m.capturedEnd(), length.match(dictionary).captured(1).toInt());
        images.push_back(image);
    }
    return images;
}

// An object's stream with its filters undone, by qpdf.
inline QByteArray DecodedStream(const QString& pdf, int objectNumber) {
    return RunTool(QStringLiteral("qpdf"),
                   {QStringLiteral("--show-object=") + QString::number(objectNumber),
                    QStringLiteral("--filtered-stream-data"), pdf})
        .out;
}

// The lines of a build log, without their CR LF ends.
inline QStringList LogLines(const QString& logPath) {
    QStringList lines = QString::fromUtf8(ReadAll(logPath)).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// The log's lines of the items: pages, skipped and missing files.
inline QStringList ItemLines(const QStringList& logLines) {
    QStringList items;
    for (const QString& line : logLines) {
        if (line.startsWith(QStringLiteral("[OK] ")) || line.startsWith(QStringLiteral("[ERR] "))) {
            items.append(line);
        }
    }
    return items;
}

// Checks the counters and the verdict at the end of a log's summary.
inline ::testing::AssertionResult HasSummary(const QStringList& logLines, int processed,
                                             int skipped, int missing) {
    const auto hasLine = [&](const QString& start) {
        return std::any_of(logLines.begin(), logLines.end(),
                           [&](const QString& line) { return line.startsWith(start); });
    };
    const QString expected[] = {
        QStringLiteral("Files processed   : %1 (").arg(processed),
        QStringLiteral("Files skipped     : %1").arg(skipped),
        QStringLiteral("Files missing     : %1").arg(missing),
    };
    for (const QString& start : expected) {
        if (!hasLine(start)) {
            return ::testing::AssertionFailure()
                   << "no line \"" << start.toStdString() << "\" in the log:\n"
                   << logLines.join('\n').toStdString();
        }
    }
    const QString verdict = skipped + missing > 0 ? QStringLiteral("!!! COMPLETED WITH ERRORS !!!")
                                                  : QStringLiteral("NO ERRORS");
    if (logLines.isEmpty() || logLines.back() != verdict) {
        return ::testing::AssertionFailure()
               << "the log does not end with " << verdict.toStdString() << ":\n"
               << logLines.join('\n').toStdString();
    }
    return ::testing::AssertionSuccess();
}

} // namespace e2e
