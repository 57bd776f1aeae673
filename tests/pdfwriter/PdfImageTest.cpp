/*
 * Checks how pdf_ImageFromMem() accepts, refuses and places images, using hand-built PNG chunks
 * and a few stub JPEG bytes. SetUp() opens a document measured in points with one 100 by 50 page,
 * Add() passes it the bytes, and Message() builds the error text expected for a code and site. The
 * tests then read the shared document to see what was stored. The IDAT bytes are not compressed
 * pixels, so they are compared as carried over, not decoded.
 */
#include "PdfWriterTest.h"
#include "PngFixtures.h"

#include "pdfwriter/PdfDocument.h"
#include "pdfwriter/PdfWriter.h"

#include <string>

using namespace testsupport;

namespace {

const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The IHDR data is width 2 and height 1, both big-endian, then bit depth, colour type,
// compression, filter and interlace. The size matches the 2 by 1 that Add() passes.
Bytes Header(uint8_t colourType, uint8_t bitDepth = 8, uint8_t interlace = 0) {
    return PngChunk("IHDR", {0, 0, 0, 2, 0, 0, 0, 1, bitDepth, colourType, 0, 0, interlace});
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Bytes First(const Bytes& bytes, size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + count);
}

const Bytes idat1 = PngChunk("IDAT", {1, 2, 3});
const Bytes idat2 = PngChunk("IDAT", {4, 5});
const Bytes iend = PngChunk("IEND", {});

class PdfImageTest : public PdfWriterTest {
  protected:
    void SetUp() override {
        PdfWriterTest::SetUp();
        pdf_Create(1, "", 1);
        pdf_AddPage(1, "100,50");
    }

    // The defaults fit Header(2): kind 2 takes PNG data and colour 1 goes with colour type 2. The
    // name stays "image" unless given, so a second successful Add() on the same document is a
    // reuse of the first image.
    static int Add(const Bytes& data, int kind = 2, int colour = 1,
                   const std::string& name = "image") {
        return pdf_ImageFromMem(name, kind, colour, data.data(), static_cast<int64_t>(data.size()),
                                2, 1, 0, 0, 2, 1);
    }

    // code indexes texts directly, so it must lie in 0 to 5. site tells apart failures that share
    // a code.
    static std::string Message(int code, int site) {
        const char* texts[] = {"",
                               "Out of memory",
                               "Invalid parameters",
                               "",
                               "",
                               "Unsupported PNG header or data corrupted"};
        return std::string(texts[code]) + "\r\n\r\nin pdf_ImageFromMem() on line " +
               std::to_string(site) + ".\r\n";
    }

    // Bound once per test and still read after pdf_Reset(), so ipf_Document() has to go on
    // returning the same object.
    const PdfDocument& doc = ipf_Document();
};

TEST_F(PdfImageTest, RefusedCallsChangeNothing) {
    const Bytes jpeg = {1, 2, 3};
    const struct {
        int kind;
        int colour;
        int site;
    } cases[] = {{0, 1, 1343}, {3, 1, 1343}, {2, 0, 1350},
                 {2, 4, 1350}, {1, 2, 1354}, {1, 3, 1354}};
    for (const auto& c : cases) {
        EXPECT_EQ(Add(jpeg, c.kind, c.colour), 2);
        EXPECT_EQ(pdf_GetErrorMessage(), Message(2, c.site));
    }
    EXPECT_TRUE(doc.images.empty());
    // SetUp() uses six numbers: four in pdf_Create(), then one for the page and one for its
    // content stream. A refused image that had already taken a number would raise this.
    EXPECT_EQ(doc.objectCount, 6);
    EXPECT_EQ(doc.currentPage->content->imageOperators, "");
}

TEST_F(PdfImageTest, ImageNeedsAPage) {
    pdf_Reset();
    pdf_Create(1, "", 1);
    EXPECT_EQ(Add({1}, 1, 1), 2);
    EXPECT_EQ(pdf_GetErrorMessage(), Message(2, 1338));
    EXPECT_TRUE(doc.images.empty());
}

TEST_F(PdfImageTest, PngWalk) {
    const Bytes text = PngChunk("tEXt", {'k', 0, 'v'});
    // The cut cases count from 33 bytes, 8 of signature plus 25 of IHDR chunk. A cut at 40 leaves
    // 7 bytes of the 8-byte length and type; a cut at 43 leaves those whole but only 2 of the 3
    // data bytes.
    const struct {
        const char* name;
        Bytes png;
        int code;
        int site;
        Bytes data;
    } cases[] = {
        {"split data joins in order",
         Concat({signature, Header(2), idat1, text, idat2, iend}),
         0,
         0,
         {1, 2, 3, 4, 5}},
        {"ancillary chunk before the data",
         Concat({signature, Header(2), text, idat2, iend}),
         0,
         0,
         {4, 5}},
        {"nothing after IEND is read",
         Concat({signature, Header(2), idat2, iend, {0xFF}}),
         0,
         0,
         {4, 5}},
        {"empty IDAT ends the walk early",
         Concat({signature, Header(2), PngChunk("IDAT", {}), idat1, iend}),
         5,
         1396,
         {}},
        {"no IEND", Concat({signature, Header(2), idat1}), 5, 1396, {}},
        {"chunk header past the data",
         First(Concat({signature, Header(2), idat1, iend}), 40),
         5,
         1396,
         {}},
        {"chunk data past the data",
         First(Concat({signature, Header(2), idat1, iend}), 43),
         5,
         1396,
         {}},
        {"no IDAT", Concat({signature, Header(2), text, iend}), 1, 1401, {}},
        {"not PNG data", Concat({Bytes(8, 'x'), Header(2), idat1, iend}), 5, 1396, {}},
        {"16 bits per sample", Concat({signature, Header(2, 16), idat1, iend}), 5, 1396, {}},
        {"interlaced", Concat({signature, Header(2, 8, 1), idat1, iend}), 5, 1396, {}},
        {"colour type other than asked", Concat({signature, Header(6), idat1, iend}), 5, 1396, {}},
        {"shorter than its header", Bytes(signature), 5, 1396, {}},
    };
    for (const auto& c : cases) {
        // Each case needs a new document: all add under the name "image", and a name already
        // present is reused without reading the new bytes.
        pdf_Reset();
        SetUp();
        EXPECT_EQ(Add(c.png), c.code) << c.name;
        if (c.code != 0) {
            EXPECT_EQ(pdf_GetErrorMessage(), Message(c.code, c.site)) << c.name;
            continue;
        }
        const PdfDataBlock& block = doc.images.back()->data;
        EXPECT_EQ(BlockBytes(block), c.data) << c.name;
    }
}

TEST_F(PdfImageTest, Palette) {
    Bytes entries;
    for (int i = 0; i < 256; ++i) {
        entries.insert(entries.end(), {uint8_t(i), uint8_t(255 - i), 7});
    }
    const Bytes png = Concat({signature, Header(3), PngChunk("PLTE", entries), idat1, iend});
    ASSERT_EQ(Add(png, 2, 2), 0);
    const PdfPalette& palette = *doc.images.back()->palette;
    EXPECT_EQ(palette.highestIndex, 255);
    // Six numbers are taken before the call, so 8 is the second one this image uses.
    EXPECT_EQ(palette.number, 8);
    EXPECT_EQ(Bytes(palette.data.bytes.get(), palette.data.bytes.get() + palette.data.size),
              entries);

    // Without a palette chunk the palette data cannot be had.
    EXPECT_EQ(Add(Concat({signature, Header(3), idat1, iend}), 2, 2, "other"), 1);
    // The name "other" keeps this call from being a reuse of the image above.
    EXPECT_EQ(pdf_GetErrorMessage(), Message(1, 1408));
}

TEST_F(PdfImageTest, EmptyJpegCountsAsNoMemory) {
    EXPECT_EQ(Add({}, 1, 1), 1);
    EXPECT_EQ(pdf_GetErrorMessage(), Message(1, 1387));
    EXPECT_EQ(pdf_ImageFromMem("null", 1, 1, nullptr, 10, 1, 1, 0, 0, 1, 1), 1);
}

TEST_F(PdfImageTest, PlacementAndReuse) {
    const Bytes jpeg = {0xFF, 0xD8};
    // The whole page: the last value, the distance from the bottom edge, is 0.
    ASSERT_EQ(pdf_ImageFromMem("a", 1, 1, jpeg.data(), 2, 100, 50, 0, 0, 100, 50), 0);
    EXPECT_EQ(doc.currentPage->content->imageOperators, "q 100.00 0 0 50.00 0.00 0.00 cm /I1 Do Q");
    // A second image on the same page replaces the first one's operators.
    ASSERT_EQ(pdf_ImageFromMem("b", 1, 1, jpeg.data(), 2, 10, 10, 5, 10, 20, 30.5f), 0);
    // The last value is page height less y less drawn height: 50 - 10 - 30.5 = 9.50. The pixel
    // size of 10 by 10 plays no part.
    EXPECT_EQ(doc.currentPage->content->imageOperators, "q 20.00 0 0 30.50 5.00 9.50 cm /I2 Do Q");
    // The name is matched byte for byte; the data of a reuse is not read.
    ASSERT_EQ(pdf_ImageFromMem("a", 1, 1, nullptr, 0, 1, 1, 0, 0, 1, 1), 0);
    EXPECT_EQ(doc.currentPage->content->imageOperators, "q 1.00 0 0 1.00 0.00 49.00 cm /I1 Do Q");
    ASSERT_EQ(pdf_ImageFromMem("A", 1, 1, jpeg.data(), 2, 1, 1, 0, 0, 1, 1), 0);
    EXPECT_EQ(doc.images.size(), 3u);
    EXPECT_EQ(doc.imageCount, 3);
}

TEST_F(PdfImageTest, PixelSizeTravelsInUserUnits) {
    pdf_Reset();
    pdf_Create(1, "", 2);
    pdf_AddPage(-1, "");
    const Bytes jpeg = {0xFF, 0xD8};
    ASSERT_EQ(pdf_ImageFromMem("a", 1, 1, jpeg.data(), 2, pdf_PointsToMillimetres(4000),
                               pdf_PointsToMillimetres(3001), 0, 0, 10, 10),
              0);
    ASSERT_EQ(pdf_Save(PathFor("out.pdf")), 0);
    EXPECT_NE(doc.images.back()->head.find("/Width 4000\n/Height 3001\n"), std::string::npos);
}

} // namespace
