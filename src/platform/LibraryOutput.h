#pragma once

#include <cstdio>

namespace platform {

// Some libraries print to the C library's stderr stream on their own: libpng's
// error handler, which Qt's PNG reader leaves in place, writes "libpng error:
// Read Error" there. While an object of this class lives, every line written
// to that stream becomes a Qt warning on the thread that wrote it, so that the
// program's message handler decides where it goes and the build log can hold
// it. Where the C library cannot swap the stream (outside glibc) it does
// nothing. Install the program's message handler, if it has one, first: a
// handler that prints to stderr itself is served by the original stream.
class LibraryOutputToMessages {
  public:
    LibraryOutputToMessages();
    ~LibraryOutputToMessages();
    LibraryOutputToMessages(const LibraryOutputToMessages&) = delete;
    LibraryOutputToMessages& operator=(const LibraryOutputToMessages&) = delete;

    // The stream that stderr was before; the program's own output goes there.
    std::FILE* originalStream() const { return m_original; }

  private:
    std::FILE* m_original;
    std::FILE* m_replacement = nullptr;
};

} // namespace platform
