#include "pdfwriter/PdfOutputFile.h"

#include <new>

#ifdef DUZERE_PDF_POSIX_FILES
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <filesystem>
#include <random>
#include <system_error>
#endif

namespace {

constexpr int kCreateAttempts = 100;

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

#ifdef DUZERE_PDF_POSIX_FILES

int PdfOutputFile::create(const std::string& target, bool replace) {
    discard();
    struct stat existing {};
    const bool targetFound = ::stat(target.c_str(), &existing) == 0;
    if (targetFound && !replace) {
        return targetExists;
    }
    // A folder, or a file we may not write, is not ours to replace.
    if (targetFound && (S_ISDIR(existing.st_mode) || ::access(target.c_str(), W_OK) != 0)) {
        if (S_ISDIR(existing.st_mode)) {
            errno = EISDIR;
        }
        return 3;
    }
    try {
        m_buffer.reserve(bufferCapacity);
    } catch (const std::bad_alloc&) {
        return 3;
    }
    const std::string folder = ipf_FolderOf(target);
    // Where files without a name are missing, a run ended by force leaves its
    // hidden file; the next run in the folder clears it.
    ipf_RemoveAbandonedTemporaries(folder);
    int descriptor = ipf_OpenUnnamedFile(folder, true, 0666);
    std::string temporary;
    for (int attempt = 0; descriptor < 0 && attempt < kCreateAttempts; ++attempt) {
        temporary = ipf_TemporaryName(folder, ipf_NameOf(target));
        descriptor = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST) {
            break;
        }
    }
    if (descriptor < 0) {
        m_buffer = std::string();
        return 3;
    }
    // Before its first byte, so that no other run takes it for abandoned.
    ipf_MarkTemporaryInUse(descriptor);
    if (!temporary.empty()) {
        ipf_RememberTemporaryName(PdfTemporarySlot::Output, temporary);
    }
    if (targetFound) {
        // The replacement keeps the permissions the user gave the file.
        (void)::fchmod(descriptor, existing.st_mode & 07777);
    }
    m_descriptor = descriptor;
    m_target = target;
    m_temporary = std::move(temporary);
    m_replace = replace;
    m_replacesFile = targetFound;
    m_length = 0;
    return 0;
}

bool PdfOutputFile::isOpen() const {
    return m_descriptor >= 0;
}

bool PdfOutputFile::grownBy(int64_t count) {
    // The written bytes count only once the file's length shows them.
    const int64_t length = ipf_FileLength(m_descriptor);
    if (length < 0) {
        return false;
    }
    const int64_t grown = length - m_length;
    m_length = length;
    return grown == count;
}

int PdfOutputFile::writeThrough(const void* bytes, int64_t count) {
    const bool written = ipf_WriteAll(m_descriptor, bytes, count);
    return grownBy(count) && written ? 0 : 4;
}

int PdfOutputFile::copyFrom(int from, int64_t offset, int64_t count) {
    if (!isOpen()) {
        return 2;
    }
    if (int code = flushBuffer(); code != 0) {
        return code;
    }
    if (count <= 0) {
        return 0;
    }
    const bool copied = ipf_CopyRange(from, offset, m_descriptor, count);
    return grownBy(count) && copied ? 0 : 4;
}

// Gives the complete file the target's name: 0, 4 or targetExists.
int PdfOutputFile::nameFile() {
    if (m_temporary.empty()) {
        if (!m_replace) {
            if (ipf_LinkUnnamedFile(m_descriptor, m_target)) {
                return 0;
            }
            return errno == EEXIST ? targetExists : 4;
        }
        // No name can replace another at once: the file takes a hidden name
        // for the moment of the rename.
        const std::string folder = ipf_FolderOf(m_target);
        for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
            const std::string name = ipf_TemporaryName(folder, ipf_NameOf(m_target));
            ipf_RememberTemporaryName(PdfTemporarySlot::Output, name);
            if (!ipf_LinkUnnamedFile(m_descriptor, name)) {
                ipf_ForgetTemporaryName(PdfTemporarySlot::Output);
                if (errno == EEXIST) {
                    continue;
                }
                return 4;
            }
            const bool renamed = ::rename(name.c_str(), m_target.c_str()) == 0;
            if (!renamed) {
                ::unlink(name.c_str());
            }
            ipf_ForgetTemporaryName(PdfTemporarySlot::Output);
            return renamed ? 0 : 4;
        }
        return 4;
    }
    if (m_replace) {
        return ::rename(m_temporary.c_str(), m_target.c_str()) == 0 ? 0 : 4;
    }
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_target.c_str(), RENAME_NOREPLACE) ==
        0) {
        return 0;
    }
    if (errno == EEXIST) {
        return targetExists;
    }
#endif
    // A second name that cannot exist already, then the hidden one goes.
    if (::link(m_temporary.c_str(), m_target.c_str()) == 0) {
        ::unlink(m_temporary.c_str());
        return 0;
    }
    return errno == EEXIST ? targetExists : 4;
}

int PdfOutputFile::commit() {
    if (!isOpen()) {
        return 2;
    }
    if (int code = flushBuffer(); code != 0) {
        discard();
        return code;
    }
    // Where the name is another file's, one sync before the file takes it, so
    // that a crash of the system cannot leave the name on a file whose data
    // never reached the disk in place of the previous PDF. A new name has no
    // previous file to lose, and waiting for the disk would take longer than
    // the rest of a pass-through build.
    if (m_replacesFile && ::fsync(m_descriptor) != 0) {
        discard();
        return 4;
    }
    const int result = nameFile();
    if (result == 0) {
        ipf_ForgetTemporaryName(PdfTemporarySlot::Output);
        m_temporary.clear();
    }
    // The data reached the disk with the sync, or is the system's to write.
    ::close(m_descriptor);
    m_descriptor = -1;
    discard();
    return result;
}

void PdfOutputFile::discard() {
    m_buffer.clear();
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        ipf_ForgetTemporaryName(PdfTemporarySlot::Output);
        m_temporary.clear();
    }
}

#else

namespace {

// target + "." + six random letters or digits.
std::string TemporaryName(const std::string& target) {
    static constexpr char kAlphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
    std::string name = target + ".";
    for (int i = 0; i < 6; ++i) {
        name += kAlphabet[pick(generator)];
    }
    return name;
}

} // namespace

int PdfOutputFile::create(const std::string& target, bool replace) {
    discard();
    std::error_code error;
    const std::filesystem::path targetPath = std::filesystem::u8path(target);
    if (!replace && std::filesystem::exists(targetPath, error)) {
        return targetExists;
    }
    if (std::filesystem::is_directory(targetPath, error)) {
        return 3;
    }
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::string name = TemporaryName(target);
        const std::filesystem::path path = std::filesystem::u8path(name);
        if (std::filesystem::exists(path, error)) {
            continue;
        }
        std::FILE* stream = std::fopen(name.c_str(), "wb");
        if (stream == nullptr) {
            return 3;
        }
        try {
            m_buffer.reserve(bufferCapacity);
        } catch (const std::bad_alloc&) {
            std::fclose(stream);
            std::filesystem::remove(path, error);
            return 3;
        }
        m_stream = stream;
        m_target = target;
        m_temporary = std::move(name);
        m_replace = replace;
        m_length = 0;
        return 0;
    }
    return 3;
}

bool PdfOutputFile::isOpen() const {
    return m_stream != nullptr;
}

bool PdfOutputFile::grownBy(int64_t count) {
    std::error_code error;
    const auto size = std::filesystem::file_size(std::filesystem::u8path(m_temporary), error);
    if (error) {
        return false;
    }
    const int64_t grown = static_cast<int64_t>(size) - m_length;
    m_length = static_cast<int64_t>(size);
    return grown == count;
}

int PdfOutputFile::writeThrough(const void* bytes, int64_t count) {
    std::fwrite(bytes, 1, static_cast<size_t>(count), m_stream);
    std::fflush(m_stream);
    return grownBy(count) ? 0 : 4;
}

// Nothing is spooled where files cannot be copied into one another.
int PdfOutputFile::copyFrom(int, int64_t, int64_t) {
    return isOpen() ? 4 : 2;
}

int PdfOutputFile::nameFile() {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::u8path(m_target);
    if (!m_replace && std::filesystem::exists(target, error)) {
        return targetExists;
    }
    std::filesystem::rename(std::filesystem::u8path(m_temporary), target, error);
    return error ? 4 : 0;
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
    const int result = closed ? nameFile() : 4;
    if (result == 0) {
        m_temporary.clear();
    }
    discard();
    return result;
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
