#include "pdfwriter/PdfOutputFile.h"

#include <new>
#include <random>

#if defined(__unix__) || defined(__APPLE__)
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <filesystem>
#include <system_error>
#endif

namespace {

constexpr int createAttempts = 100;

// target + "." + six random letters or digits.
std::string temporaryName(const std::string& target) {
    static constexpr char alphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
    std::string name = target + ".";
    for (int i = 0; i < 6; ++i) {
        name += alphabet[pick(generator)];
    }
    return name;
}

} // namespace

PdfOutputFile::~PdfOutputFile() {
    discard();
}

int PdfOutputFile::write(const void* bytes, int64_t count) {
    if (!isOpen()) {
        return 2;
    }
    if (count <= 0) {
        return 0;
    }
    if (m_buffer.size() + static_cast<uint64_t>(count) > bufferCapacity) {
        if (int code = flushBuffer(); code != 0) {
            return code;
        }
    }
    if (static_cast<uint64_t>(count) >= bufferCapacity) {
        return writeThrough(bytes, count);
    }
    m_buffer.append(static_cast<const char*>(bytes), static_cast<size_t>(count));
    return 0;
}

int PdfOutputFile::flushBuffer() {
    if (m_buffer.empty()) {
        return 0;
    }
    const int code = writeThrough(m_buffer.data(), static_cast<int64_t>(m_buffer.size()));
    m_buffer.clear();
    return code;
}

#if defined(__unix__) || defined(__APPLE__)

bool PdfOutputFile::create(const std::string& target) {
    discard();
    struct stat existing {};
    const bool targetExists = ::stat(target.c_str(), &existing) == 0;
    // A folder, or a file we may not write, is not ours to replace.
    if (targetExists && (S_ISDIR(existing.st_mode) || ::access(target.c_str(), W_OK) != 0)) {
        if (S_ISDIR(existing.st_mode)) {
            errno = EISDIR;
        }
        return false;
    }
    for (int attempt = 0; attempt < createAttempts; ++attempt) {
        std::string name = temporaryName(target);
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        if (targetExists) {
            // The replacement keeps the permissions the user gave the file.
            (void)::fchmod(fd, existing.st_mode & 07777);
        }
        try {
            m_buffer.reserve(bufferCapacity);
        } catch (const std::bad_alloc&) {
            ::close(fd);
            ::unlink(name.c_str());
            return false;
        }
        m_descriptor = fd;
        m_target = target;
        m_temporary = std::move(name);
        m_length = 0;
        return true;
    }
    return false;
}

bool PdfOutputFile::isOpen() const {
    return m_descriptor >= 0;
}

int PdfOutputFile::writeThrough(const void* bytes, int64_t count) {
    const auto* next = static_cast<const char*>(bytes);
    int64_t left = count;
    while (left > 0) {
        const ssize_t written = ::write(m_descriptor, next, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            break;
        }
        next += written;
        left -= written;
    }
    // The written bytes count only once the file's length shows them.
    struct stat status {};
    if (::fstat(m_descriptor, &status) != 0) {
        return 4;
    }
    const int64_t grown = static_cast<int64_t>(status.st_size) - m_length;
    m_length = static_cast<int64_t>(status.st_size);
    return grown == count ? 0 : 4;
}

int PdfOutputFile::commit() {
    if (!isOpen()) {
        return 2;
    }
    if (int code = flushBuffer(); code != 0) {
        discard();
        return code;
    }
    // One sync before the rename, so that a crash cannot leave the target
    // name on a file whose data never reached the disk.
    const bool synced = ::fsync(m_descriptor) == 0;
    const bool closed = ::close(m_descriptor) == 0;
    m_descriptor = -1;
    if (synced && closed && ::rename(m_temporary.c_str(), m_target.c_str()) == 0) {
        m_temporary.clear();
        return 0;
    }
    discard();
    return 4;
}

void PdfOutputFile::discard() {
    m_buffer.clear();
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

#else

bool PdfOutputFile::create(const std::string& target) {
    discard();
    std::error_code error;
    const std::filesystem::path targetPath = std::filesystem::u8path(target);
    if (std::filesystem::is_directory(targetPath, error)) {
        return false;
    }
    for (int attempt = 0; attempt < createAttempts; ++attempt) {
        std::string name = temporaryName(target);
        const std::filesystem::path path = std::filesystem::u8path(name);
        if (std::filesystem::exists(path, error)) {
            continue;
        }
        std::FILE* stream = std::fopen(name.c_str(), "wb");
        if (stream == nullptr) {
            return false;
        }
        try {
            m_buffer.reserve(bufferCapacity);
        } catch (const std::bad_alloc&) {
            std::fclose(stream);
            std::filesystem::remove(path, error);
            return false;
        }
        m_stream = stream;
        m_target = target;
        m_temporary = std::move(name);
        m_length = 0;
        return true;
    }
    return false;
}

bool PdfOutputFile::isOpen() const {
    return m_stream != nullptr;
}

int PdfOutputFile::writeThrough(const void* bytes, int64_t count) {
    std::fwrite(bytes, 1, static_cast<size_t>(count), m_stream);
    std::fflush(m_stream);
    std::error_code error;
    const auto size = std::filesystem::file_size(std::filesystem::u8path(m_temporary), error);
    if (error) {
        return 4;
    }
    const int64_t grown = static_cast<int64_t>(size) - m_length;
    m_length = static_cast<int64_t>(size);
    return grown == count ? 0 : 4;
}

int PdfOutputFile::commit() {
    if (!isOpen()) {
        return 2;
    }
    if (int code = flushBuffer(); code != 0) {
        discard();
        return code;
    }
    const bool closed = std::fclose(m_stream) == 0;
    m_stream = nullptr;
    std::error_code error;
    if (closed) {
        std::filesystem::rename(std::filesystem::u8path(m_temporary),
                                std::filesystem::u8path(m_target), error);
        if (!error) {
            m_temporary.clear();
            return 0;
        }
    }
    discard();
    return 4;
}

void PdfOutputFile::discard() {
    m_buffer.clear();
    if (m_stream != nullptr) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
    if (!m_temporary.empty()) {
        std::error_code error;
        std::filesystem::remove(std::filesystem::u8path(m_temporary), error);
        m_temporary.clear();
    }
}

#endif
