#pragma once

#include "imaging/CheckedImageFile.h"

#include <QImage>
#include <QString>
#include <cstdint>

// Flags of FileItem::rowState.
enum RowStateFlag : int {
    RowStateCurrent = 1,
    RowStateChecked = 2,
};

// One image file of the list: one page of the PDF, or one per page of a
// multi-page TIFF.
struct FileItem {
    int64_t id = 0;
    QString path;
    QString name;
    int64_t width = 0; // 0 when the file was added without probing
    int64_t height = 0;
    int64_t size = -1; // bytes; -1 when the file was not found when added
    // The pages of a multi-page TIFF as found when it was added (width and
    // height are the first page's); 1 for other files.
    int pageCount = 1;
    QImage preview;   // null when the file was added without probing
    int rowState = 0; // RowStateFlag bits
    // How the user turned the picture: first mirrored left to right when
    // mirrored, then turned clockwise by turn degrees (0, 90, 180 or 270), on
    // top of the file's own orientation. width, height and preview stay the
    // picture's as the file shows it.
    int turn = 0;
    bool mirrored = false;
    // What the probe found of the file (its identity unknown when the file
    // was added without probing): the build takes a file still in that state
    // as it was found.
    imaging::CheckedImageFile checked;
};

// The item's own turn and mirror as one orientation (imaging/ExifOrientation.h).
int EditOrientationOf(const FileItem& item);

// The file-name part of a path: the text after its last folder separator
// ("/", and on Windows also "\").
QString FileNamePart(const QString& path);
