#pragma once

// What the outside readers make of a PDF, for the Qt tests (see PdfReaders.h),
// and the image objects read from the file's own bytes. A test declares the
// tools it needs first with DUZERE_NEEDS_PDF_TOOLS (PdfTools.h).

#include "QtFileContents.h"

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QSizeF>
#include <QString>
#include <gtest/gtest.h>

#include <vector>

namespace testsupport {

// qpdf --check: passes when qpdf reports neither an error nor a warning.
testing::AssertionResult PassesQpdfCheck(const QString& pdf);
// The size in points of every page, from the first to the last (pdfinfo).
std::vector<QSizeF> PageSizes(const QString& pdf);
// Page `page` (from 1) rendered by pdftoppm at 72 dots per inch, one pixel per point.
QImage RenderPage(const QString& pdf, int page);
// The same through mutool, which draws stored pixels exactly (see PdfReaders.h).
QImage RenderPageUnsmoothed(const QString& pdf, int page);
// Page `page` drawn by pdftoppm at four device pixels per image pixel and
// sampled at the centre of each block: at one to one its smoothing blurs the
// pixels, so this gives them as they are stored.
QImage RenderPageSampled(const QString& pdf, int page);
// An object's stream with its filters undone, by qpdf.
QByteArray DecodedStream(const QString& pdf, int objectNumber);
// The document's outline as qpdf --json gives it: one object per top entry,
// with its "title", "destpageposfrom1" and "kids".
QJsonArray Outlines(const QString& pdf);
// The text of every page, by pdftotext.
QString PdfText(const QString& pdf);

struct PdfImageObject {
    int number = 0;
    int width = 0;
    int height = 0;
    QByteArray filter;
    QByteArray data;       // the stream as stored
    QByteArray dictionary; // the entries after /Subtype /Image, as written
};

// The image objects of a PDF as the program writes them, read from its bytes.
std::vector<PdfImageObject> ImageObjects(const QByteArray& pdf);

} // namespace testsupport
