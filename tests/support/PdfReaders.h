#pragma once

// What the outside readers make of a PDF: qpdf's verdict and pages rendered as
// pixels. Each needs its tool: a test declares it first with
// DUZERE_NEEDS_PDF_TOOLS (PdfTools.h).

#include "Pixels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testsupport {

// qpdf --check: passes when qpdf reports neither an error nor a warning.
testing::AssertionResult PassesQpdfCheck(const std::string& pdf);

struct PageRendering {
    int dotsPerInch = 72;
    bool antialiasing = true; // of text and vector graphics; images are smoothed regardless
};

// Every page rendered by pdftoppm as RGB pixels; none when rendering fails,
// which also fails the current test.
std::vector<Pixels> RenderPages(const std::string& pdf, const PageRendering& how = {});
// Page `page` (from 1) rendered by pdftoppm.
Pixels RenderPage(const std::string& pdf, int page, const PageRendering& how = {});
// Page `page` rendered by mutool: poppler smooths an image even where it is
// drawn one to one, so only this renderer shows whether stored pixels are exact.
Pixels RenderPageUnsmoothed(const std::string& pdf, int page, int dotsPerInch = 72);

} // namespace testsupport
