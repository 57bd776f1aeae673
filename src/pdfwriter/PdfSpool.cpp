#include "pdfwriter/PdfSpool.h"

#include "pdfwriter/PdfFiles.h"

#ifdef DUZERE_PDF_POSIX_FILES
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

#ifndef DUZERE_PDF_POSIX_FILES

PdfSpool::~PdfSpool() = default;

bool PdfSpool::open(const std::string&) {
    return false;
}

bool PdfSpool::append(const void*, int64_t) {
    return false;
}

bool PdfSpool::appendFrom(int, int64_t, int64_t) {
    return false;
}

void PdfSpool::release(int64_t, int64_t) {}

bool PdfSpool::grownBy(int64_t) {
    return false;
}

#else

namespace {

constexpr int kCreateAttempts = 100;

} // namespace

PdfSpool::~PdfSpool() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

bool PdfSpool::open(const std::string& folder) {
    if (m_descriptor >= 0) {
        return true;
    }
    m_descriptor = ipf_OpenUnnamedFile(folder, false, 0600);
    // Without files that have no name, the name goes the moment the file is
    // made; the signal handler knows it for that moment.
    for (int attempt = 0; m_descriptor < 0 && attempt < kCreateAttempts; ++attempt) {
        const std::string name = ipf_TemporaryName(folder, ipf_SpoolNamePart());
        const int descriptor = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        ipf_RememberTemporaryName(PdfTemporarySlot::Spool, name);
        ::unlink(name.c_str());
        ipf_ForgetTemporaryName(PdfTemporarySlot::Spool);
        m_descriptor = descriptor;
    }
    m_size = 0;
    return m_descriptor >= 0;
}

bool PdfSpool::grownBy(int64_t count) {
    if (ipf_FileLength(m_descriptor) == m_size + count) {
        m_size += count;
        return true;
    }
    // A piece written in part is cut off, so that the next one starts where
    // the spool's size says.
    if (::ftruncate(m_descriptor, static_cast<off_t>(m_size)) != 0 ||
        ::lseek(m_descriptor, static_cast<off_t>(m_size), SEEK_SET) < 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
    return false;
}

bool PdfSpool::append(const void* bytes, int64_t count) {
    if (m_descriptor < 0) {
        return false;
    }
    const bool written = ipf_WriteAll(m_descriptor, bytes, count);
    return grownBy(count) && written;
}

bool PdfSpool::appendFrom(int from, int64_t offset, int64_t count) {
    if (m_descriptor < 0) {
        return false;
    }
    const bool copied = ipf_CopyRange(from, offset, m_descriptor, count);
    return grownBy(count) && copied;
}

void PdfSpool::release(int64_t offset, int64_t count) {
#if defined(FALLOC_FL_PUNCH_HOLE) && defined(FALLOC_FL_KEEP_SIZE)
    if (m_descriptor >= 0 && count > 0) {
        // Where the file system cannot punch holes the space comes back at the
        // end of the save instead.
        (void)::fallocate(m_descriptor, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                          static_cast<off_t>(offset), static_cast<off_t>(count));
    }
#else
    (void)offset;
    (void)count;
#endif
}

#endif
