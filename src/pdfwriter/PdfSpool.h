#pragma once

#include <cstdint>
#include <string>

// The file in the output's folder that holds the pages' image data from the
// moment each image is added until the save copies it into the PDF, so that
// the writer's memory does not grow with the number of pages. It has no name,
// or loses its name the moment it is made, so nothing of it outlives the
// process, however the process ends.
class PdfSpool {
  public:
    PdfSpool() = default;
    PdfSpool(const PdfSpool&) = delete;
    PdfSpool& operator=(const PdfSpool&) = delete;
    ~PdfSpool();

    // False when no file can be made in folder.
    bool open(const std::string& folder);

    int descriptor() const { return m_descriptor; }
    // Where the next piece goes.
    int64_t size() const { return m_size; }

    // Appends count bytes; false when the file did not grow by them, in
    // which case it is as it was before.
    bool append(const void* bytes, int64_t count);
    // The same with count bytes from offset of the open file from.
    bool appendFrom(int from, int64_t offset, int64_t count);

    // Gives back the disk space of a piece that is in the PDF now.
    void release(int64_t offset, int64_t count);

  private:
    bool grownBy(int64_t count);

    int m_descriptor = -1;
    int64_t m_size = 0;
};
