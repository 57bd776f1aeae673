#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The file a document is saved to. It is written under a temporary name in
// the target's folder and takes the target's name only once every write
// succeeded, so a failed save leaves the previous file as it was.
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

    // Writes count bytes and verifies that the file grew by exactly count.
    // Returns 0, 2 when the file is not open, or 4 when it did not grow so.
    int write(const void* bytes, int64_t count);

    // Makes the written file durable and gives it the target's name; false
    // when that fails, in which case the temporary file is removed.
    bool commit();

    // Closes and removes the temporary file.
    void discard();

  private:
    std::string target_;
    std::string temporary_;
    int64_t length_ = 0;
#if defined(__unix__) || defined(__APPLE__)
    int descriptor_ = -1;
#else
    std::FILE* stream_ = nullptr;
#endif
};
