#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The file a document is saved to. It is written under a temporary name in
// the target's folder and takes the target's name only once every write
// succeeded, so a failed save leaves the previous file as it was.
//
// Small pieces are gathered in a buffer so that a document of many small
// pages does not cost a system call per object; pieces as large as the buffer
// go to the file straight from their own block. Every write to the file is
// verified by the file's growth.
class PdfOutputFile {
  public:
    PdfOutputFile() = default;
    PdfOutputFile(const PdfOutputFile&) = delete;
    PdfOutputFile& operator=(const PdfOutputFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~PdfOutputFile();

    // Creates the temporary file beside target. False when the target cannot
    // be replaced or nothing can be created in its folder.
    bool create(const std::string& target);

    bool isOpen() const;

    // Writes count bytes. Returns 0, 2 when the file is not open, or 4 when
    // the file did not grow by what was written to it.
    int write(const void* bytes, int64_t count);

    // Writes what is buffered, makes the file durable and gives it the
    // target's name. Returns 0, 2 or 4; on failure the temporary file is
    // removed.
    int commit();

    // Closes and removes the temporary file.
    void discard();

  private:
    static constexpr size_t bufferCapacity = 1 << 20;

    int flushBuffer();
    // One write to the file, verified by its growth: 0 or 4.
    int writeThrough(const void* bytes, int64_t count);

    std::string m_buffer;
    std::string m_target;
    std::string m_temporary;
    int64_t m_length = 0;
#if defined(__unix__) || defined(__APPLE__)
    int m_descriptor = -1;
#else
    std::FILE* m_stream = nullptr;
#endif
};
