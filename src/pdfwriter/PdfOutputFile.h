#pragma once

#include "pdfwriter/PdfFiles.h"

#include <cstdint>
#include <cstdio>
#include <string>

// The file a document is saved to. It is written in the target's folder as a
// file without a name, or, where the file system has no such files, under a
// short hidden name, and takes the target's name only once every write
// succeeded (and, where it replaces a file, the data reached the disk): a
// failed or interrupted save leaves the previous file as it was.
//
// Small pieces are gathered in a buffer so that a document of many small
// pages does not cost a system call per object; pieces as large as the buffer
// go to the file straight from their own block, and pieces in another file
// are copied from file to file. Every write to the file is verified by the
// file's growth.
class PdfOutputFile {
  public:
    // What create and commit return, besides 0 and the writer's codes, when
    // they may not replace a file that has the target's name.
    static constexpr int targetExists = -1;

    PdfOutputFile() = default;
    PdfOutputFile(const PdfOutputFile&) = delete;
    PdfOutputFile& operator=(const PdfOutputFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~PdfOutputFile();

    // Creates the temporary file for target. Returns 0; 3 when the target
    // cannot be replaced or nothing can be created in its folder; or
    // targetExists when replace is false and the target exists.
    int create(const std::string& target, bool replace);

    bool isOpen() const;

    // Writes count bytes. Returns 0, 2 when the file is not open, or 4 when
    // the file did not grow by what was written to it.
    int write(const void* bytes, int64_t count);

    // Writes count bytes from offset of the open file from, copied from file
    // to file. Returns 0, 2 or 4 as write does.
    int copyFrom(int from, int64_t offset, int64_t count);

    // Writes what is buffered, makes the file durable and gives it the
    // target's name. Returns 0, 2, 4 or targetExists; on failure the
    // temporary file is removed.
    int commit();

    // Closes and removes the temporary file.
    void discard();

  private:
    static constexpr size_t bufferCapacity = 1 << 20;

    int flushBuffer();
    // One write to the file, verified by its growth: 0 or 4.
    int writeThrough(const void* bytes, int64_t count);
    // Whether the file grew by count since the last check.
    bool grownBy(int64_t count);
    int nameFile();

    std::string m_buffer;
    std::string m_target;
    std::string m_temporary; // the hidden name, while the file has one
    int64_t m_length = 0;
    bool m_replace = true;
    bool m_replacesFile = false; // a file had the target's name at create
#ifdef DUZERE_PDF_POSIX_FILES
    int m_descriptor = -1;
#else
    std::FILE* m_stream = nullptr;
#endif
};
