#pragma once

// What reading a file once found out about it, kept with the file's name so
// that a later use of the same file need not read its header or walk its
// structure again. The same file is the one with the same identity.

#include "imaging/ImageFileReader.h"

#include <QFile>
#include <QString>
#include <cstdint>

namespace imaging {

// Where a file lies, its length and its modification time: a file whose
// identity is unchanged is taken to hold the bytes it held.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1; // -1: unknown
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;

    bool known() const { return size >= 0; }
    bool operator==(const FileIdentity&) const = default;
};

// The identity of an open file, and of the file at path (links followed);
// unknown where the system tells none.
FileIdentity FileIdentityOf(const QFile& file);
FileIdentity FileIdentityAt(const QString& path);

// What a walk over the file's structure found.
enum class StructureVerdict {
    Unchecked,
    Whole,
    Incomplete, // it ends early, or its parts run past its end
    Unreadable, // a read failed
};

struct CheckedImageFile {
    FileIdentity identity; // unknown when nothing was checked
    ImageHeader header;
    StructureVerdict structure = StructureVerdict::Unchecked;

    // Whether a file of identity now is still the file that was checked.
    bool holdsFor(const FileIdentity& now) const { return identity.known() && now == identity; }
};

} // namespace imaging
