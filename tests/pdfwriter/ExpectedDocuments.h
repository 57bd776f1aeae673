/*
 * Joins pdfHeader and one raw string literal into each expected PDF, so backslashes and line
 * breaks below stand for themselves. Objects 1 to 4 keep their roles throughout: page tree,
 * catalog, document information and shared resources; pages, fonts, images and bookmarks are
 * numbered from 5. The files put pages and their contents first and end with objects 3 and 2. Any
 * edit that changes a length moves the offsets after it, the startxref value and perhaps a
 * /Length. pdfHeader must stay above the other constants, since they are initialised in order of
 * definition.
 */
#pragma once

// Whole files the writer must produce for the small documents of
// PdfSaveTest.cpp, written out by hand: objects in file order, the
// cross-reference table in object order, each offset the position of the
// object's first digit. The image data are stand-in bytes ("JPEGDATA", the
// IDAT data "abcde", the palette "ABCDEF"); the writer copies them unread.

#include <string>

namespace expected {

// "%PDF-1.5", then a comment of four bytes above 127 that marks the file as
// binary.
const std::string pdfHeader = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";

// With no page there is nothing to open at, so the catalog has no /OpenAction. pdfHeader is 15
// bytes long, which makes 15 the offset of the first object; object 1 takes 53 bytes, so object 4
// starts at 68. The space that ends each cross-reference line is needed: with the line feed it
// makes the fixed 20 bytes of an entry, so an editor must not strip it. /Size is the highest
// object number plus one, and nothing follows %%EOF, not even a line feed.
const std::string noPage = pdfHeader + R"(1 0 obj
<<
/Type /Pages
/Kids [ ]
/Count 0
>>
endobj
4 0 obj
<<
/ProcSet [/PDF /Text /ImageB /ImageC /ImageI]
/XObject <<
>>
>>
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
/PageLayout /OneColumn
>>
endobj
xref
0 5
0000000000 65535 f 
0000000015 00000 n 
0000000252 00000 n 
0000000150 00000 n 
0000000068 00000 n 
trailer
<<
/Size 5
/Root 2 0 R
/Info 3 0 R
>>
startxref
324
%%EOF)";

// An A4 page with a header, in points: the image is 100 by 50 mm (283.46 by 141.73), 10 mm from
// the left and 20 mm from the top. The header box starts 10 mm below the top edge and has a
// negative height, so it is drawn downwards and ends where the image begins. Its text is centred:
// 57.25 points wide in 10 point Helvetica, it starts at 269.01. /Length 140 is 45 + 19 + 76, the
// three lines with their line feeds; the empty line before endstream is not counted. The font
// takes number 5, so the page becomes 6. The author is a hex string led by the byte order mark
// FEFF, as 00EB lies outside ASCII.
const std::string jpegWithHeader = pdfHeader + R"(6 0 obj
<<
/Type /Page
/Parent 1 0 R
/MediaBox [0 0 595.28 841.89]
/Resources 4 0 R
/Contents 7 0 R>>
endobj
7 0 obj
<</Length 140>>
stream
q 283.46 0 0 141.73 28.35 643.46 cm /I1 Do Q
BT /F1 10.00 Tf ET
28.35 813.54 538.58 -28.35 re S BT 269.01 796.37 Td (Photo \(1\).jpg) Tj ET

endstream
endobj
1 0 obj
<<
/Type /Pages
/Kids [ 6 0 R ]
/Count 1
>>
endobj
4 0 obj
<<
/ProcSet [/PDF /Text /ImageB /ImageC /ImageI]
/Font <<
/F1 5 0 R
>>
/XObject <<
/I1 8 0 R
>>
>>
endobj
5 0 obj
<<
/Type /Font
/BaseFont /Helvetica
/Subtype /Type1
/Encoding /WinAnsiEncoding
>>
endobj
8 0 obj
<<
/Type /XObject
/Subtype /Image
/Width 100
/Height 50
/ColorSpace /DeviceRGB
/BitsPerComponent 8
/Filter /DCTDecode
/Length 8>>
stream
JPEGDATA
endstream
endobj
3 0 obj
<<
/Producer (Veruru 1.1 by Zerira Software)
/Title (Holiday)
/Author <FEFF005A006F00EB>
/Creator (duzere 1.0.46)
/CreationDate (D:20240305140709+01'00)
>>
endobj
2 0 obj
<<
/Type /Catalog
/Pages 1 0 R
/OpenAction [6 0 R /FitH null]
/PageLayout /SinglePage
>>
endobj
xref
0 9
0000000000 65535 f 
0000000313 00000 n 
0000000925 00000 n 
0000000754 00000 n 
0000000372 00000 n 
0000000486 00000 n 
0000000015 00000 n 
0000000124 00000 n 
0000000583 00000 n 
trailer
<<
/Size 9
/Root 2 0 R
/Info 3 0 R
>>
startxref
1029
%%EOF)";

// The palette is a stream of its own, object 8, which the image's /ColorSpace refers to. The 1
// there is the highest index, so there are two colours of 3 bytes, matching the palette's /Length
// 6. The IDAT data keep their PNG row filters, so /DecodeParms must name predictor 15 and the row
// layout, one 8-bit component in 4 columns, for a reader to undo them. The page is as large as the
// image, 4 by 2, and the image is drawn at the origin.
const std::string indexedPng = pdfHeader + R"(5 0 obj
<<
/Type /Page
/Parent 1 0 R
/MediaBox [0 0 4.00 2.00]
/Resources 4 0 R
/Contents 6 0 R>>
endobj
6 0 obj
<</Length 38>>
stream
q 4.00 0 0 2.00 0.00 0.00 cm /I1 Do Q

endstream
endobj
1 0 obj
<<
/Type /Pages
/Kids [ 5 0 R ]
/Count 1
>>
endobj
4 0 obj
<<
/ProcSet [/PDF /Text /ImageB /ImageC /ImageI]
/XObject <<
/I1 7 0 R
>>
>>
endobj
7 0 obj
<<
/Type /XObject
/Subtype /Image
/Width 4
/Height 2
/ColorSpace [/Indexed /DeviceRGB 1 8 0 R]
/BitsPerComponent 8
/Filter /FlateDecode
/DecodeParms <</Predictor 15 /Colors 1 /BitsPerComponent 8 /Columns 4>>
/Length 5>>
stream
abcde
endstream
endobj
8 0 obj
<</Length 6>>
stream
ABCDEF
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
0 9
0000000000 65535 f 
0000000206 00000 n 
0000000770 00000 n 
0000000668 00000 n 
0000000265 00000 n 
0000000015 00000 n 
0000000120 00000 n 
0000000357 00000 n 
0000000615 00000 n 
trailer
<<
/Size 9
/Root 2 0 R
/Info 3 0 R
>>
startxref
867
%%EOF)";

// Both pages draw /I1 through the shared resources, so the image is stored once, as object 7.
// Numbers and file order differ here: page 8 comes right after page 5, and the contents 6 and 9
// follow, so the table's offsets do not rise with the numbers. On the second page, 20 by 30, the
// image is 15 by 10 at (2.50, 17.50): 2.5 points remain at the left, at the right and, as 17.5 +
// 10 = 27.5, at the top.
const std::string twoPagesOneImage = pdfHeader + R"(5 0 obj
<<
/Type /Page
/Parent 1 0 R
/MediaBox [0 0 30.00 20.00]
/Resources 4 0 R
/Contents 6 0 R>>
endobj
8 0 obj
<<
/Type /Page
/Parent 1 0 R
/MediaBox [0 0 20.00 30.00]
/Resources 4 0 R
/Contents 9 0 R>>
endobj
6 0 obj
<</Length 40>>
stream
q 30.00 0 0 20.00 0.00 0.00 cm /I1 Do Q

endstream
endobj
9 0 obj
<</Length 41>>
stream
q 15.00 0 0 10.00 2.50 17.50 cm /I1 Do Q

endstream
endobj
1 0 obj
<<
/Type /Pages
/Kids [ 5 0 R 8 0 R ]
/Count 2
>>
endobj
4 0 obj
<<
/ProcSet [/PDF /Text /ImageB /ImageC /ImageI]
/XObject <<
/I1 7 0 R
>>
>>
endobj
7 0 obj
<<
/Type /XObject
/Subtype /Image
/Width 30
/Height 20
/ColorSpace /DeviceRGB
/BitsPerComponent 8
/Filter /DCTDecode
/Length 8>>
stream
JPEGDATA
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
0 10
0000000000 65535 f 
0000000406 00000 n 
0000000835 00000 n 
0000000733 00000 n 
0000000471 00000 n 
0000000015 00000 n 
0000000229 00000 n 
0000000563 00000 n 
0000000122 00000 n 
0000000317 00000 n 
trailer
<<
/Size 10
/Root 2 0 R
/Info 3 0 R
>>
startxref
932
%%EOF)";

// The four mode documents share an empty page and differ only in the catalog. As the catalog is
// the last object, their cross-reference tables are identical and only startxref changes. An empty
// page still gets a contents stream, with /Length 0 and the uncounted line feed before endstream.
const std::string mode_fitPage = pdfHeader + R"(5 0 obj
<<
/Type /Page
/Parent 1 0 R
/MediaBox [0 0 100.00 50.00]
/Resources 4 0 R
/Contents 6 0 R>>
endobj
6 0 obj
<</Length 0>>
stream

endstream
endobj
1 0 obj
<<
/Type /Pages
/Kids [ 5 0 R ]
/Count 1
>>
endobj
4 0 obj
<<
/ProcSet [/PDF /Text /ImageB /ImageC /ImageI]
/XObject <<
>>
>>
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
/PageLayout /SinglePage
>>
endobj
xref
0 7
0000000000 65535 f 
0000000170 00000 n 
0000000413 00000 n 
0000000311 00000 n 
0000000229 00000 n 
0000000015 00000 n 
0000000123 00000 n 
trailer
<<
/Size 7
/Root 2 0 R
/Info 3 0 R
>>
startxref
511
%%EOF)";

// "/FitH null" is six characters longer than "/Fit", which moves startxref from 511 to 517. The
// null leaves the top position to the viewer.
const std::string mode_fitWidth = pdfHeader + R"(5 0 obj
<<
/Type /Page
/Parent 1 0 R
/MediaBox [0 0 100.00 50.00]
/Resources 4 0 R
/Contents 6 0 R>>
endobj
6 0 obj
<</Length 0>>
stream

endstream
endobj
1 0 obj
<<
/Type /Pages
/Kids [ 5 0 R ]
/Count 1
>>
endobj
4 0 obj
<<
/ProcSet [/PDF /Text /ImageB /ImageC /ImageI]
/XObject <<
>>
>>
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
/OpenAction [5 0 R /FitH null]
/PageLayout /SinglePage
>>
endobj
xref
0 7
0000000000 65535 f 
0000000170 00000 n 
0000000413 00000 n 
0000000311 00000 n 
0000000229 00000 n 
0000000015 00000 n 
0000000123 00000 n 
trailer
<<
/Size 7
/Root 2 0 R
/Info 3 0 R
>>
startxref
517
%%EOF)";

// The two nulls leave the position as it is, and the 1 is the zoom factor, 100 %. Six more
// characters than "/FitH null" give 523.
const std::string mode_actualSize = pdfHeader + R"(5 0 obj
<<
/Type /Page
/Parent 1 0 R
/MediaBox [0 0 100.00 50.00]
/Resources 4 0 R
/Contents 6 0 R>>
endobj
6 0 obj
<</Length 0>>
stream

endstream
endobj
1 0 obj
<<
/Type /Pages
/Kids [ 5 0 R ]
/Count 1
>>
endobj
4 0 obj
<<
/ProcSet [/PDF /Text /ImageB /ImageC /ImageI]
/XObject <<
>>
>>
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
/OpenAction [5 0 R /XYZ null null 1]
/PageLayout /SinglePage
>>
endobj
xref
0 7
0000000000 65535 f 
0000000170 00000 n 
0000000413 00000 n 
0000000311 00000 n 
0000000229 00000 n 
0000000015 00000 n 
0000000123 00000 n 
trailer
<<
/Size 7
/Root 2 0 R
/Info 3 0 R
>>
startxref
523
%%EOF)";

// Full screen is set by /PageMode and replaces the /OpenAction line. The new line is three
// characters shorter than the one for /Fit, so startxref is 508 rather than 511.
const std::string mode_fullScreen = pdfHeader + R"(5 0 obj
<<
/Type /Page
/Parent 1 0 R
/MediaBox [0 0 100.00 50.00]
/Resources 4 0 R
/Contents 6 0 R>>
endobj
6 0 obj
<</Length 0>>
stream

endstream
endobj
1 0 obj
<<
/Type /Pages
/Kids [ 5 0 R ]
/Count 1
>>
endobj
4 0 obj
<<
/ProcSet [/PDF /Text /ImageB /ImageC /ImageI]
/XObject <<
>>
>>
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
/PageMode /FullScreen
/PageLayout /SinglePage
>>
endobj
xref
0 7
0000000000 65535 f 
0000000170 00000 n 
0000000413 00000 n 
0000000311 00000 n 
0000000229 00000 n 
0000000015 00000 n 
0000000123 00000 n 
trailer
<<
/Size 7
/Root 2 0 R
/Info 3 0 R
>>
startxref
508
%%EOF)";

// A page with a bookmark titled "a", CR, "b", CR LF, "c", LF, "d (1).jpg": the
// CRs are written as \r, the LFs stay as they are.
const std::string bookmarkWithLineBreaks = pdfHeader + R"(5 0 obj
<<
/Type /Page
/Parent 1 0 R
/MediaBox [0 0 100.00 50.00]
/Resources 4 0 R
/Contents 6 0 R>>
endobj
6 0 obj
<</Length 0>>
stream

endstream
endobj
1 0 obj
<<
/Type /Pages
/Kids [ 5 0 R ]
/Count 1
>>
endobj
4 0 obj
<<
/ProcSet [/PDF /Text /ImageB /ImageC /ImageI]
/XObject <<
>>
>>
endobj
7 0 obj
<<
/Type /Outlines
/First 8 0 R
/Last 8 0 R
/Count 1
>>
endobj
8 0 obj
<<
/Title (a\rb\r
c
d \(1\).jpg)
/Parent 7 0 R
/Dest [5 0 R /XYZ 0 50.00 null]
>>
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
/Outlines 7 0 R
/PageMode /UseOutlines
/PageLayout /OneColumn
>>
endobj
xref
0 9
0000000000 65535 f 
0000000170 00000 n 
0000000581 00000 n 
0000000479 00000 n 
0000000229 00000 n 
0000000015 00000 n 
0000000123 00000 n 
0000000311 00000 n 
0000000382 00000 n 
trailer
<<
/Size 9
/Root 2 0 R
/Info 3 0 R
>>
startxref
717
%%EOF)";

} // namespace expected
