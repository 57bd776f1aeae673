#pragma once

// What the fuzzers that read files share: the Qt application that the image
// plugins need, and the input written to a file of this process's own in
// memory-backed /dev/shm, as a dropped file reaches the program.

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

// Makes the application once, named after the fuzzer.
inline void EnsureFuzzApplication(const char* fuzzerName) {
    static int argc = 1;
    static std::string name = fuzzerName;
    static char* argv[] = {name.data(), nullptr};
    static QCoreApplication app(argc, argv);
}

// The input in its file for as long as the object lives: not left behind when
// a run ends, the replay's included.
class FuzzInputFile {
  public:
    FuzzInputFile(const uint8_t* data, size_t size)
        : m_path("/dev/shm/duzere-fuzz-" + std::to_string(::getpid())) {
        if (std::FILE* file = std::fopen(m_path.c_str(), "wb")) {
            m_written = std::fwrite(data, 1, size, file) == size;
            m_written = std::fclose(file) == 0 && m_written;
        }
    }
    ~FuzzInputFile() { std::remove(m_path.c_str()); }
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    bool written() const { return m_written; }
    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
    bool m_written = false;
};
