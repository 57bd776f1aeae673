/*
 * Checks that the PDF writer bases an image's colour space on the ICC profile passed along with
 * it, and that images share one profile stream where the profile's bytes and component count
 * agree. Each test creates a document, adds a page and then images, since an image is placed on
 * the current page. Results are read from the text of the saved file or from the document record
 * behind ipf_Document(). One test compares a whole file byte for byte, so any change in object
 * order, spacing or offsets breaks it.
 */
#include "FileContents.h"
#include "JpegFixtures.h"
#include "PdfReaders.h"
#include "PdfTools.h"
#include "PdfWriterTest.h"
#include "PngFixtures.h"

#include "pdfwriter/PdfDocument.h"
#include "pdfwriter/PdfWriter.h"

#include <string>

using namespace testsupport;

// Colour spaces based on the ICC profile an image brings, one stream per
// distinct profile.

namespace {

// Two pages whose images bring the same profile from two buffers: one profile
// stream, after the images, that both colour spaces name.
const std::string twoPagesOneProfile = std::string("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n") + R"(5 0 obj
<<
/Type /Page
/Parent 1 0 R
/MediaBox [0 0 2.00 1.00]
/Resources 4 0 R
/Contents 6 0 R>>
endobj
9 0 obj
<<
/Type /Page
/Parent 1 0 R
/MediaBox [0 0 2.00 1.00]
/Resources 4 0 R
/Contents 10 0 R>>
endobj
6 0 obj
<</Length 38>>
stream
q 2.00 0 0 1.00 0.00 0.00 cm /I1 Do Q

endstream
endobj
10 0 obj
<</Length 38>>
stream
q 2.00 0 0 1.00 0.00 0.00 cm /I2 Do Q

endstream
endobj
1 0 obj
<<
/Type /Pages
/Kids [ 5 0 R 9 0 R ]
/Count 2
>>
endobj
4 0 obj
<<
/ProcSet [/PDF /Text /ImageB /ImageC /ImageI]
/XObject <<
/I1 7 0 R
/I2 11 0 R
>>
>>
endobj
7 0 obj
<<
/Type /XObject
/Subtype /Image
/Width 2
/Height 1
/ColorSpace [/ICCBased 8 0 R]
/BitsPerComponent 8
/Filter /DCTDecode
/Length 4>>
stream
JPEG
endstream
endobj
11 0 obj
<<
/Type /XObject
/Subtype /Image
/Width 2
/Height 1
/ColorSpace [/ICCBased 8 0 R]
/BitsPerComponent 8
/Filter /DCTDecode
/Length 5>>
stream
JPEG2
endstream
endobj
8 0 obj
<<
/N 3
/Alternate /DeviceRGB
/Length 7>>
stream
PROFILE
endstream
endobj
3 0 obj
<<
/Producer (Veruru 1.1 by Zerira Software)
/CreationDate (D:20240305140709+01'00)
>>
endobj
2 0 obj
<<
/Type /Catalog
/Pages 1 0 R
/OpenAction [5 0 R /Fit]
/PageLayout /OneColumn
>>
endobj
xref
0 12
0000000000 65535 f 
0000000399 00000 n 
0000001095 00000 n 
0000000993 00000 n 
0000000464 00000 n 
0000000015 00000 n 
0000000226 00000 n 
0000000567 00000 n 
0000000911 00000 n 
0000000120 00000 n 
0000000312 00000 n 
0000000738 00000 n 
trailer
<<
/Size 12
/Root 2 0 R
/Info 3 0 R
>>
startxref
1192
%%EOF)";

// Places a picture of 2 by 1 pixels on a 2 by 1 rectangle at the origin, which fills the "2,1"
// pages used here. Data with other dimensions would need its size passed in.
int add(const std::string& name, int kind, int colour, const Bytes& data,
        const PdfImageExtras& extras) {
    return pdf_ImageFromMemEx(name, kind, colour, data.data(), static_cast<int64_t>(data.size()), 2,
                              1, 0, 0, 2, 1, extras);
}

// The extras hold a pointer into the vector, not a copy, so the vector must outlive their use. A
// temporary such as WithProfile({'X'}) works only inside the call that uses it; kept in a
// variable, the extras would point to freed memory.
PdfImageExtras WithProfile(const Bytes& profile) {
    PdfImageExtras extras;
    extras.colourProfile = profile.data();
    extras.colourProfileLength = static_cast<int64_t>(profile.size());
    return extras;
}

// The second profile is a separate vector with equal contents, so sharing by address would not
// pass. The first image takes object 7 and the profile 8; the second page then takes 9 and 10 and
// its image 11, with no second profile object.
TEST_F(PdfWriterTest, ImagesWithTheSameProfileShareOneStream) {
    const Bytes profile = {'P', 'R', 'O', 'F', 'I', 'L', 'E'};
    const Bytes sameBytes = profile;
    pdf_Create(1, "", 1);
    pdf_AddPage(1, "2,1");
    ASSERT_EQ(add("a", 1, 1, {'J', 'P', 'E', 'G'}, WithProfile(profile)), 0);
    pdf_AddPage(1, "2,1");
    ASSERT_EQ(add("b", 1, 1, {'J', 'P', 'E', 'G', '2'}, WithProfile(sameBytes)), 0);
    const std::string path = PathFor("out.pdf");
    ASSERT_EQ(pdf_Save(path), 0) << pdf_GetErrorMessage();
    EXPECT_EQ(ReadFile(path), twoPagesOneProfile);
}

// The text of the image's object and of the profile's, up to their streams.
struct ProfileCase {
    const char* name;
    // 1 is JPEG data and 2 is PNG data.
    int kind;
    // 1 is RGB, 2 a palette, 3 grey and 4 CMYK. The expected /N follows from it: 3, 3, 1 and 4, as
    // a palette's entries have three components.
    int colour;
    bool invertedInks;
    const char* colourSpace;
    // All that stands between the opening of the profile's dictionary and its /Length, so an added
    // or reordered entry fails the match.
    const char* profileEntries;
};

class PdfProfileColourTest : public PdfWriterTest,
                             public testing::WithParamInterface<ProfileCase> {};

TEST_P(PdfProfileColourTest, ColourSpaceIsBasedOnTheProfile) {
    const ProfileCase& c = GetParam();
    Bytes data = {'J', 'P', 'E', 'G'};
    if (c.kind == PDF_IMAGE_PNG) {
        // The PNG header has to agree with the colour argument: grey becomes colour type 0, a
        // palette (2) becomes 3 and RGB becomes 2. The three PLTE bytes are a single palette
        // entry, hence the highest index 0 in the /Indexed space expected below.
        const int colourType = c.colour == PDF_COLOUR_GREY ? 0 : c.colour == 2 ? 3 : 2;
        data = MakePngOfChunks(2, 1, 8, colourType, {{"PLTE", {1, 2, 3}}, {"IDAT", {'a'}}});
    }
    pdf_Create(1, "", 1);
    pdf_AddPage(1, "2,1");
    const Bytes profile = {'I', 'C', 'C'};
    PdfImageExtras extras = WithProfile(profile);
    extras.invertedInks = c.invertedInks;
    ASSERT_EQ(add("a", c.kind, c.colour, data, extras), 0) << pdf_GetErrorMessage();
    // Asked of the document rather than fixed, because the number depends on the case: 8 as a
    // rule, but 9 when the palette has taken 8.
    const int64_t profileNumber = ipf_Document().colourProfiles.at(0)->number;
    const std::string path = PathFor("out.pdf");
    ASSERT_EQ(pdf_Save(path), 0) << pdf_GetErrorMessage();
    const std::string file = ReadFile(path);
    EXPECT_NE(file.find(c.colourSpace), std::string::npos) << file;
    const std::string profileObject = std::to_string(profileNumber) + " 0 obj\n<<\n" +
                                      c.profileEntries + "/Length 3>>\nstream\nICC\nendstream";
    EXPECT_NE(file.find(profileObject), std::string::npos) << file;
}

// Objects 1 to 4 belong to the document, 5 and 6 to the page and 7 to the image, so the next free
// number is 8. The colour space texts contain these numbers and change if an object is added
// earlier.
INSTANTIATE_TEST_SUITE_P(
    Colours, PdfProfileColourTest,
    testing::Values(
        ProfileCase{"GreyJpeg", 1, 3, false, "/ColorSpace [/ICCBased 8 0 R]\n/BitsPerComponent 8\n",
                    "/N 1\n/Alternate /DeviceGray\n"},
        // The inverted inks still map through the decode array.
        ProfileCase{"CmykJpegWithInvertedInks", 1, 4, true,
                    "/ColorSpace [/ICCBased 8 0 R]\n/BitsPerComponent 8\n"
                    "/Decode [1 0 1 0 1 0 1 0]\n/Filter /DCTDecode\n",
                    "/N 4\n/Alternate /DeviceCMYK\n"},
        ProfileCase{"RgbPng", 2, 1, false, "/ColorSpace [/ICCBased 8 0 R]\n/BitsPerComponent 8\n",
                    "/N 3\n/Alternate /DeviceRGB\n"},
        ProfileCase{"GreyPng", 2, 3, false, "/ColorSpace [/ICCBased 8 0 R]\n",
                    "/N 1\n/Alternate /DeviceGray\n"},
        // The palette's entries are colours of the profile's space.
        ProfileCase{"PalettePng", 2, 2, false, "/ColorSpace [/Indexed [/ICCBased 9 0 R] 0 8 0 R]\n",
                    "/N 3\n/Alternate /DeviceRGB\n"}),
    [](const testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.name); });

// Streams are told apart by bytes and by component count together. The same three bytes serve once
// as an RGB and once as a grey profile, and these cannot share a stream because /N and /Alternate
// differ.
TEST_F(PdfWriterTest, ProfilesOfOtherBytesOrComponentsGetStreamsOfTheirOwn) {
    const Bytes data = {'J', 'P', 'E', 'G'};
    const Bytes profile = {'I', 'C', 'C'};
    pdf_Create(1, "", 1);
    pdf_AddPage(1, "2,1");
    ASSERT_EQ(add("rgb", 1, 1, data, WithProfile(profile)), 0);
    ASSERT_EQ(add("grey", 1, 3, data, WithProfile(profile)), 0);
    ASSERT_EQ(add("other", 1, 1, data, WithProfile({'I', 'C', 'D'})), 0);
    ASSERT_EQ(add("again", 1, 1, data, WithProfile(profile)), 0);
    // A name seen before keeps its image, whatever the extras say now.
    ASSERT_EQ(add("rgb", 1, 1, data, WithProfile({'X'})), 0);
    const PdfDocument& doc = ipf_Document();
    // Four images, three streams: ICC with three components, ICC with one, and ICD. The fourth
    // image reuses the first stream.
    ASSERT_EQ(doc.colourProfiles.size(), 3u);
    EXPECT_EQ(doc.images[3]->colourProfileNumber, doc.images[0]->colourProfileNumber);
    EXPECT_NE(doc.images[1]->colourProfileNumber, doc.images[0]->colourProfileNumber);
    // No profile, or one of no bytes: the device colour space.
    ASSERT_EQ(add("none", 1, 1, data, WithProfile({})), 0);
    // Number 0 means that the image has no profile object.
    EXPECT_EQ(doc.images.back()->colourProfileNumber, 0);
}

TEST_F(PdfWriterTest, RealJpegWithAProfilePassesAStrictReader) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf);
    const std::string icc = ReadFile("/usr/share/color/icc/ghostscript/rommrgb.icc");
    ASSERT_FALSE(icc.empty());
    const Bytes profile(icc.begin(), icc.end());
    const Bytes jpeg = MakeJpeg(Pixels{2, 1, 3, {200, 30, 40, 10, 220, 90}}, 90);
    pdf_Create(1, "", 1);
    for (const char* name : {"a", "b"}) {
        pdf_AddPage(1, "2,1");
        ASSERT_EQ(add(name, 1, 1, jpeg, WithProfile(profile)), 0) << pdf_GetErrorMessage();
    }
    const std::string path = PathFor("out.pdf");
    ASSERT_EQ(pdf_Save(path), 0) << pdf_GetErrorMessage();
    EXPECT_TRUE(PassesQpdfCheck(path));
    const std::string file = ReadFile(path);
    // The profile is written uncompressed, so its raw bytes and their exact count can be searched
    // for.
    EXPECT_NE(
        file.find("/Length " + std::to_string(icc.size()) + ">>\nstream\n" + icc + "\nendstream"),
        std::string::npos);
    // The first and last positions differ as soon as the entry occurs twice, which is how a second
    // profile stream for image "b" would show.
    EXPECT_EQ(file.find("/Alternate"), file.rfind("/Alternate"));
}

TEST_F(PdfWriterTest, ProfileThatFindsNoMemoryLeavesTheDocumentUnsaveable) {
    pdf_Create(1, "", 1);
    pdf_AddPage(1, "2,1");
    const Bytes profile = {'I', 'C', 'C'};
    // The image record, its data, then the profile's record.
    pdf_FailAllocationForTesting(3);
    EXPECT_EQ(add("a", 1, 1, {'J'}, WithProfile(profile)), 1);
    // Ends the simulated shortage, so that the refused save at the end is down to the state the
    // failed image left behind.
    pdf_FailAllocationForTesting(0);
    EXPECT_EQ(pdf_GetErrorMessage(),
              "Out of memory\r\n\r\nin pdf_ImageFromMem() on line 1412.\r\n");
    EXPECT_NE(pdf_Save(PathFor("out.pdf")), 0);
}

} // namespace
