#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// The paths of one drop: split, and with folders replaced by their files.

// Splits the dropped text at line feeds; empty fields are left out.
QStringList SplitDroppedText(const QString& text);

// The extension of a path's file name: the text after the last point of the
// name; empty (none) when the name has no point or the text holds a blank.
QString FileExtension(const QString& path);

// The file-name part of a path without its extension: every occurrence of a
// point followed by the extension is removed (every point when it has none).
QString FileNameWithoutExtension(const QString& path);

// The PDF name to offer after a drop: only for a single path dropped on a list
// that received nothing since it was last cleared.
QString SuggestedPdfName(const QStringList& droppedPaths, int64_t addedCount);

struct FolderExpansion {
    // The dropped paths with every folder replaced, at its place, by its files
    // in name order (its sub-folders' files where each sub-folder was met).
    QStringList paths;
    // Entries that cannot be used: names the program cannot represent as text
    // (shown as best it can) and folders that cannot be read, so that no file
    // vanishes without a word.
    QStringList unusableNames;
    // Why, for each of unusableNames, in the same order.
    QStringList unusableNotes;
};

// The note of a name that is not valid UTF-8.
QString NotTextNameNote();

FolderExpansion ExpandFolders(const QStringList& droppedPaths, bool includeSubFolders);

// The side of the square preview box for the ThumbSize setting.
int ThumbnailSize(int64_t thumbSize);
