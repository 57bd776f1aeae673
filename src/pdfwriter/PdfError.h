#pragma once

#include <cstdint>
#include <string_view>

// Where a failure was detected; shown after "on line " in the message.
enum PdfErrorSite : int64_t {
    PDF_SITE_FONT_NAME = 1112,
    PDF_SITE_CELL_NO_PAGE = 1150,
    PDF_SITE_CELL_NO_FONT = 1151,
    PDF_SITE_SAVE_CREATE = 1187,
    PDF_SITE_SAVE = 1212,
    PDF_SITE_CREATE_XREF_LIST = 1288,
    PDF_SITE_CREATE_PAGE_LIST = 1298,
    PDF_SITE_CREATE_CONTENT_LIST = 1317,
    PDF_SITE_CREATE_IMAGE_LIST = 1323,
    PDF_SITE_IMAGE_NO_PAGE = 1338,
    PDF_SITE_IMAGE_KIND = 1343,
    PDF_SITE_IMAGE_COLOUR = 1350,
    PDF_SITE_IMAGE_PNG_CMYK = 1352,
    PDF_SITE_IMAGE_JPEG_COLOUR = 1354,
    PDF_SITE_IMAGE_ORIENTATION = 1356,
    PDF_SITE_IMAGE_RECORD = 1369,
    PDF_SITE_IMAGE_JPEG_DATA = 1387,
    PDF_SITE_IMAGE_PNG_WALK = 1396,
    PDF_SITE_IMAGE_PNG_DATA = 1401,
    PDF_SITE_IMAGE_PALETTE_RECORD = 1405,
    PDF_SITE_IMAGE_PALETTE_DATA = 1408,
    PDF_SITE_IMAGE_SOFT_MASK = 1410,
    PDF_SITE_IMAGE_SOFT_MASK_MEMORY = 1411,
    PDF_SITE_IMAGE_COLOUR_PROFILE = 1412,
    PDF_SITE_ADD_PAGE_RECORD = 1488,
    PDF_SITE_ADD_PAGE_CONTENT = 1502,
    PDF_SITE_BOOKMARK_NO_PAGE = 1520,
    PDF_SITE_BOOKMARK_MEMORY = 1521,
    PDF_SITE_WORDS_NO_PAGE = 1530,
    PDF_SITE_WORDS_MEMORY = 1531,
};

// The text of an error code; "Unknown error" for codes outside the table.
std::string_view ipf_ErrorText(int64_t code);

// Records an error in the document's sticky error record and returns the code.
// A site of 0 keeps the site stored earlier.
int ipf_SetError(int64_t code, std::string_view operation, int64_t site);
