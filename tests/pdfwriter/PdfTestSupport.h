#pragma once

// Helpers shared by the writer's tests: fixed clock, fixtures made in memory,
// files on disk and the outside readers that check what the writer made.

#include "pdfwriter/PdfTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// 5 March 2024, 14:07:09, one hour east of UTC.
PdfClockReading fixedClockReading();

// The suite runs with image data in memory, and again with it spooled to
// each test's folder: DUZERE_PDF_TEST_SPOOL=unnamed spools to a file without a
// name, =named as on a file system without such files. "" when not spooling.
std::string suiteSpoolMode();

// Resets the writer, fixes its clock and gives each test its own folder.
class PdfWriterTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // After a pdf_Reset: spools again as the suite's mode says.
    void spoolForTheSuite();

    std::string pathFor(const std::string& name) const;

    std::filesystem::path folder;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::vector<std::string> folderEntries(const std::filesystem::path& folder);

struct PdfDataBlock;
// The bytes of a data block of the document, in memory or in its spool.
Bytes blockBytes(const PdfDataBlock& block);

struct Pixels {
    int width = 0;
    int height = 0;
    int channels = 3; // 3 RGB, 1 grey or palette index
    Bytes samples;
};

struct PngOptions {
    int colourType = 2; // 0 grey, 2 truecolour, 3 palette
    Bytes palette;      // RGB triples for colour type 3
    // Small compression buffers split the pixel stream over many IDAT chunks.
    size_t compressionBufferSize = 8192;
    bool textChunkBeforeData = false;
};

Bytes makePng(const Pixels& pixels, const PngOptions& options);
Bytes makeJpeg(const Pixels& pixels, int quality);
// The RGB pixels a JPEG decoder makes of the data.
Pixels decodeJpeg(const Bytes& data);

// A chunk with a correct CRC, for splicing into PNG data.
Bytes pngChunk(const std::string& type, const Bytes& data);
// The PNG's bytes with a chunk inserted right after the first IDAT chunk.
Bytes insertAfterFirstIdat(const Bytes& png, const Bytes& chunk);

// Runs qpdf --check; its output when it finds a fault, "" when the file passes.
std::string qpdfCheckFailure(const std::string& path);

// The renderer smooths images drawn at less than four device pixels per image
// pixel, so pages are rendered at four times 72 dpi: each point of the page
// becomes a block of 4 x 4 pixels.
constexpr int renderFactor = 4;

// All pages rendered at renderFactor x 72 dpi as RGB pixels; none when
// rendering fails.
std::vector<Pixels> renderPages(const std::string& path);
Pixels renderFirstPage(const std::string& path);
