/*
 * Offers the PDF readers to the Qt tests with Qt types, and draws page sizes, text, outlines,
 * streams and image objects out of a PDF. Most functions run an outside tool and convert or parse
 * what it prints; ImageObjects instead searches the PDF's own bytes. Output that holds nothing to
 * parse gives an empty result.
 */
#include "QtPdfReaders.h"

#include "PdfReaders.h"
#include "PdfTools.h"
#include "PixelComparison.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace testsupport {

testing::AssertionResult PassesQpdfCheck(const QString& pdf) {
    return PassesQpdfCheck(pdf.toStdString());
}

std::vector<QSizeF> PageSizes(const QString& pdf) {
    const ToolRun info =
        RunPdfTool(PdfTool::Pdfinfo, {"-f", "1", "-l", "100000", pdf.toStdString()});
    std::vector<QSizeF> sizes;
    // The multiline option lets ^ match at each line: "Page    1 size: 612 x 792 pts" gives 612 by
    // 792.
    static const QRegularExpression line(
        QStringLiteral(R"(^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)"),
        QRegularExpression::MultilineOption);
    for (auto match = line.globalMatch(QString::fromStdString(info.out)); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        sizes.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return sizes;
}

QImage RenderPage(const QString& pdf, int page) {
    return ToQImage(RenderPage(pdf.toStdString(), page));
}

QImage RenderPageUnsmoothed(const QString& pdf, int page) {
    return ToQImage(RenderPageUnsmoothed(pdf.toStdString(), page));
}

QImage RenderPageSampled(const QString& pdf, int page) {
    // 288 dots per inch are four times 72, so each sampled pixel stands for a block of 4 x 4
    // rendered ones.
    const Pixels rendered = RenderPage(pdf.toStdString(), page, {288, false});
    // The division drops an incomplete block at the right or bottom edge. A failed rendering has
    // width 0, so the loops do not run.
    QImage sampled(rendered.width / 4, rendered.height / 4, QImage::Format_RGB888);
    for (int y = 0; y < sampled.height(); ++y) {
        for (int x = 0; x < sampled.width(); ++x) {
            // The sample is taken at (2, 2) within the block, away from its outer edge. With a
            // rendered width of 400, the pixel x = 1, y = 0 reads from (2 * 400 + 6) * 3 = 2418.
            const size_t at = (size_t(4 * y + 2) * size_t(rendered.width) + size_t(4 * x + 2)) * 3;
            sampled.setPixel(
                x, y,
                qRgb(rendered.samples[at], rendered.samples[at + 1], rendered.samples[at + 2]));
        }
    }
    return sampled;
}

QByteArray DecodedStream(const QString& pdf, int objectNumber) {
    // qpdf undoes the stream's filters before it prints the data.
    const ToolRun run = RunPdfTool(PdfTool::Qpdf, {"--show-object=" + std::to_string(objectNumber),
                                                   "--filtered-stream-data", pdf.toStdString()});
    return QByteArray::fromStdString(run.out);
}

QJsonArray Outlines(const QString& pdf) {
    const ToolRun run =
        RunPdfTool(PdfTool::Qpdf, {"--json", "--json-key=outlines", pdf.toStdString()});
    // Text that is not JSON, or lacks the key, passes through these calls as empty values and ends
    // as an empty array.
    return QJsonDocument::fromJson(QByteArray::fromStdString(run.out))
        .object()
        .value(QStringLiteral("outlines"))
        .toArray();
}

QString PdfText(const QString& pdf) {
    // The "-" makes pdftotext print the text instead of writing a file.
    return QString::fromStdString(RunPdfTool(PdfTool::Pdftotext, {pdf.toStdString(), "-"}).out);
}

std::vector<PdfImageObject> ImageObjects(const QByteArray& pdf) {
    // An object matches only with generation 0 and with /Type and /Subtype first, in this order.
    // The dictionary runs to the first ">>" that "stream" follows, so the end of a nested
    // dictionary does not cut it short.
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
        // A key that is absent leaves an empty capture, which toInt turns into 0.
        image.width = width.match(dictionary).captured(1).toInt();
        image.height = height.match(dictionary).captured(1).toInt();
        // Only a filter written as a single name matches; an array of filters leaves this empty.
        image.filter = filter.match(dictionary).captured(1).toLatin1();
        // The match ends with the line break after "stream", where the data begin. Their size
        // comes from /Length, so bytes that look like an end marker do not cut them short.
        image.data = pdf.mid(m.capturedEnd(), length.match(dictionary).captured(1).toInt());
        image.dictionary = dictionary.toLatin1();
        images.push_back(image);
    }
    return images;
}

} // namespace testsupport
