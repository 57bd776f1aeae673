/*
 * Gives the writer its POSIX file work: files without a name, temporary names and their cleanup,
 * whole writes and copies, and image files held open until the save. On other systems just the
 * test switches and an empty cleanup remain. Two pieces of state are shared: the slots of
 * temporary names, which a signal handler may read at any moment, and the count of held files,
 * which PdfHeldFile raises and lowers and MayHoldAnother compares with the limit. The sweep of a
 * folder relies on the name pattern of ipf_TemporaryName and on the lock of
 * ipf_MarkTemporaryInUse, so these must change together.
 */
#include "pdfwriter/PdfFiles.h"

#include "pdfwriter/PdfTesting.h"
#include "pdfwriter/PdfWriter.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <new>

#ifdef DUZERE_PDF_POSIX_FILES
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool g_unnamedFilesDisabled = false;
bool g_copyOffloadDisabled = false;
// Negative means no override, so that a test can set 0 and forbid held files altogether.
int64_t g_heldFileLimitForTesting = -1;

} // namespace

void pdf_DisableUnnamedFilesForTesting(bool disable) {
    g_unnamedFilesDisabled = disable;
}

void pdf_DisableCopyOffloadForTesting(bool disable) {
    g_copyOffloadDisabled = disable;
}

void pdf_SetHeldFileLimitForTesting(int64_t files) {
    g_heldFileLimitForTesting = files;
}

#ifndef DUZERE_PDF_POSIX_FILES

void pdf_RemoveTemporaryFiles() {}

#else

namespace {

constexpr long kDefaultNameLimit = 255;
constexpr size_t kRandomCharacters = 6;

constexpr size_t kCopyChunk = 256 * 1024;

// Written by the writer, read by a signal handler: a name counts only while
// `used` is set, and it is set only once the name is complete.
struct TemporaryNameSlot {
    volatile std::sig_atomic_t used = 0;
    char path[PATH_MAX] = {};
};

// Indexed by the value of PdfTemporarySlot, so a new enumerator needs a longer array.
TemporaryNameSlot g_temporaryNames[2];

TemporaryNameSlot& SlotFor(PdfTemporarySlot slot) {
    return g_temporaryNames[static_cast<int>(slot)];
}

std::string RandomCharacters() {
    static constexpr char kAlphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 generator{std::random_device{}()};
    // Both bounds are inclusive: 62 characters and the closing null make 63, so the last index is
    // 61.
    std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
    std::string text;
    for (size_t i = 0; i < kRandomCharacters; ++i) {
        text += kAlphabet[pick(generator)];
    }
    return text;
}

bool IsRandomCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A name as ipf_TemporaryName gives it: a dot, a part, a dot and the random
// characters.
bool IsTemporaryName(std::string_view name) {
    // At least 9 characters: two dots, six random ones and a part of one or more, as in
    // ".a.Xy12Zq".
    if (name.size() < 2 + kRandomCharacters + 1 || name.front() != '.' ||
        name[name.size() - kRandomCharacters - 1] != '.') {
        return false;
    }
    for (size_t i = name.size() - kRandomCharacters; i < name.size(); ++i) {
        if (!IsRandomCharacter(name[i])) {
            return false;
        }
    }
    return true;
}

// Whether the open file, found under a temporary name, is one this program
// left: a spool, the start of a PDF, or an empty file on its way to a PDF's
// name (a run ended before its first write).
bool IsAbandonedTemporary(int descriptor, std::string_view name, const struct stat& status) {
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        return false;
    }
    // The lock lasts until the caller closes the descriptor, so it still stands while the file is
    // removed.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        return false; // a running writer has it
    }
    // ".pdf-pages.Ab3dE9" has 17 characters; 17 - 6 - 2 leaves the 9 of "pdf-pages".
    const std::string_view part = name.substr(1, name.size() - kRandomCharacters - 2);
    if (part == ipf_SpoolNamePart()) {
        return true;
    }
    if (status.st_size == 0) {
        constexpr std::string_view extension = ".pdf";
        // The extension must follow at least one character, in either case of letters. An empty
        // file whose name was cut before its extension is left alone.
        return part.size() > extension.size() &&
               std::equal(
                   extension.begin(), extension.end(), part.end() - extension.size(),
                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    }
    char head[5] = {};
    return ::pread(descriptor, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
           std::memcmp(head, "%PDF-", sizeof head) == 0;
}

bool IsContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Errors after which a copy inside the system cannot work for these files, but
// reading and writing can.
bool CopyOffloadUnsupported(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
           error == EBADF || error == EPERM || error == ETXTBSY;
}

} // namespace

std::string ipf_FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // "/tmp/a.pdf" gives "/tmp", but cutting "/a.pdf" at its slash would leave an empty path, not
    // the root.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string ipf_NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int ipf_OpenUnnamedFile(const std::string& folder, bool linkable, unsigned mode) {
#ifdef O_TMPFILE
    if (g_unnamedFilesDisabled) {
        return -1;
    }
    // A name is given through the descriptor's entry in /proc.
    if (linkable && ::access("/proc/self/fd", X_OK) != 0) {
        return -1;
    }
    // With O_TMPFILE, O_EXCL bars the file from being given a name later, so it is set just when
    // none is to follow.
    const int flags = O_TMPFILE | O_RDWR | O_CLOEXEC | (linkable ? 0 : O_EXCL);
    return ::open(folder.c_str(), flags, static_cast<mode_t>(mode));
#else
    (void)folder;
    (void)linkable;
    (void)mode;
    return -1;
#endif
}

bool ipf_LinkUnnamedFile(int descriptor, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    // The /proc entry is a symbolic link, which linkat must follow to reach the open file. An
    // existing file at path is not replaced: the call fails with EEXIST.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
#ifdef AT_EMPTY_PATH
    // The way through /proc can be absent or barred, so the descriptor itself is tried next. That
    // may need a privilege, and its failure would then hide the first error, which is why that one
    // is put back.
    if (errno == ENOENT || errno == EPERM) {
        const int firstError = errno;
        if (::linkat(descriptor, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) {
            return true;
        }
        // An existing name is the answer that matters; keep it.
        if (errno != EEXIST) {
            errno = firstError;
        }
    }
#endif
    return false;
}

std::string ipf_TemporaryName(const std::string& folder, const std::string& name) {
    long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0) {
        limit = kDefaultNameLimit;
    }
    // A limit of 255 leaves 247 bytes for the name after two dots and six random characters. The
    // subtraction is unsigned: a limit below 8 wraps, turns negative as a long and ends as 0.
    const size_t room = static_cast<size_t>(std::max<long>(limit - 2 - kRandomCharacters, 0));
    size_t cut = std::min(name.size(), room);
    // Never half a character: some file systems refuse names that are not UTF-8.
    while (cut > 0 && cut < name.size() && IsContinuationByte(name[cut])) {
        --cut;
    }
    std::string path = folder;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += '.';
    path.append(name, 0, cut);
    path += '.';
    path += RandomCharacters();
    return path;
}

const char* ipf_SpoolNamePart() {
    return "pdf-pages";
}

void ipf_MarkTemporaryInUse(int descriptor) {
    // Without the lock the file is merely unprotected from a sweep; the save
    // goes on.
    (void)::flock(descriptor, LOCK_EX | LOCK_NB);
}

void ipf_RemoveAbandonedTemporaries(const std::string& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return;
    }
    // Files are opened, compared and removed relative to this descriptor, so a folder renamed
    // meanwhile is still the one swept. It belongs to the listing, and closedir closes it.
    const int folderDescriptor = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (!IsTemporaryName(name)) {
            continue;
        }
        // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO with a matching name
        // from stalling the sweep.
        const int descriptor = ::openat(folderDescriptor, entry->d_name,
                                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0) {
            continue;
        }
        struct stat status {};
        struct stat named {};
        // Removed only while the name is still that file's.
        if (::fstat(descriptor, &status) == 0 && IsAbandonedTemporary(descriptor, name, status) &&
            ::fstatat(folderDescriptor, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == status.st_dev && named.st_ino == status.st_ino) {
            (void)::unlinkat(folderDescriptor, entry->d_name, 0);
        }
        ::close(descriptor);
    }
    ::closedir(listing);
}

// A write may take fewer bytes than asked, so the loop goes on from where it stopped. A result of
// 0 counts as a failure, or the loop might not end.
bool ipf_WriteAll(int descriptor, const void* bytes, int64_t count) {
    const auto* next = static_cast<const char*>(bytes);
    int64_t left = count;
    while (left > 0) {
        const ssize_t written = ::write(descriptor, next, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}

// Both stages share done: if the copy inside the system proves unsupported after 300 of 1000
// bytes, reading and writing go on from offset + 300. On failure the bytes already copied stay in
// the target.
bool ipf_CopyRange(int from, int64_t offset, int to, int64_t count) {
    int64_t done = 0;
#ifdef __linux__
    while (!g_copyOffloadDisabled && done < count) {
        // An explicit position leaves the source's own file position alone, while the null target
        // offset makes the target's advance.
        off64_t position = static_cast<off64_t>(offset + done);
        const ssize_t copied =
            ::copy_file_range(from, &position, to, nullptr, static_cast<size_t>(count - done), 0);
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        if (copied < 0 && CopyOffloadUnsupported(errno)) {
            break;
        }
        // A result of 0 means the source ended before count bytes, which is a failure here.
        if (copied <= 0) {
            return false;
        }
        done += copied;
    }
#endif
    std::unique_ptr<char[]> buffer;
    while (done < count) {
        if (!buffer) {
            buffer.reset(new (std::nothrow) char[kCopyChunk]);
            if (!buffer) {
                return false;
            }
        }
        const size_t want = static_cast<size_t>(std::min<int64_t>(count - done, kCopyChunk));
        const ssize_t got = ::pread(from, buffer.get(), want, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || !ipf_WriteAll(to, buffer.get(), got)) {
            return false;
        }
        done += got;
    }
    return true;
}

int64_t ipf_FileLength(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return -1;
    }
    return static_cast<int64_t>(status.st_size);
}

namespace {

// Descriptors kept free for what else the process opens, and the most files
// held however high the system's limit.
constexpr int64_t kDescriptorsKeptFree = 256;
constexpr int64_t kMostHeldFiles = 16384;

// Files are taken on the threads that check them, ahead of the page that
// adds them.
std::atomic<int64_t> g_heldFiles = 0;

} // namespace

namespace {

void TakeState(const struct stat& status, PdfFileState& state) {
    state.device = static_cast<uint64_t>(status.st_dev);
    state.inode = static_cast<uint64_t>(status.st_ino);
    state.size = static_cast<int64_t>(status.st_size);
    state.modifiedSeconds = static_cast<int64_t>(status.st_mtim.tv_sec);
    state.modifiedNanoseconds = static_cast<int64_t>(status.st_mtim.tv_nsec);
}

} // namespace

bool ipf_FileStateAt(const std::string& path, PdfFileState& state) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return false;
    }
    TakeState(status, state);
    return true;
}

bool ipf_FileStateOf(int descriptor, PdfFileState& state) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return false;
    }
    TakeState(status, state);
    return true;
}

std::unique_ptr<PdfHeldFile> PdfHeldFile::Take(int descriptor, std::string path,
                                               const PdfFileState* checked) {
    std::unique_ptr<PdfHeldFile> held(new (std::nothrow) PdfHeldFile);
    if (!held) {
        ::close(descriptor);
        return nullptr;
    }
    // From here the object owns the descriptor and is counted, so if the state cannot be read
    // below, the destructor undoes both.
    held->m_descriptor = descriptor;
    ++g_heldFiles;
    if (checked != nullptr) {
        // The earlier state is kept without a new look at the file, so unchanged() also shows a
        // change made between the check and this call.
        held->m_state = *checked;
    } else if (!ipf_FileStateOf(descriptor, held->m_state)) {
        return nullptr;
    }
    held->m_path = std::move(path);
    return held;
}

PdfHeldFile::~PdfHeldFile() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        --g_heldFiles;
    }
}

bool PdfHeldFile::unchanged() const {
    PdfFileState now;
    return ipf_FileStateOf(m_descriptor, now) && now == m_state;
}

bool PdfHeldFile::MayHoldAnother() {
    int64_t limit = kMostHeldFiles;
    if (g_heldFileLimitForTesting >= 0) {
        limit = g_heldFileLimitForTesting;
    } else if (struct rlimit files{};
               ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        // A soft limit of 1024 allows (1024 - 256) / 2 = 384 held files; at 256 or less the result
        // is 0 or negative and none may be held.
        limit = std::min<int64_t>(
            limit, (static_cast<int64_t>(files.rlim_cur) - kDescriptorsKeptFree) / 2);
    }
    return g_heldFiles < limit;
}

void ipf_RememberTemporaryName(PdfTemporarySlot slot, const std::string& path) {
    TemporaryNameSlot& entry = SlotFor(slot);
    // Cleared before the path is touched, so that a handler arriving in mid-copy skips the slot.
    // The fences keep the compiler from moving the copy across the flag.
    entry.used = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    // A path that does not fit with its closing null leaves the slot empty, so
    // pdf_RemoveTemporaryFiles will not remove that file.
    if (path.size() >= sizeof entry.path) {
        return;
    }
    std::memcpy(entry.path, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    entry.used = 1;
}

void ipf_ForgetTemporaryName(PdfTemporarySlot slot) {
    SlotFor(slot).used = 0;
}

// Fit for a signal handler: it touches fixed memory and calls unlink, which POSIX lists as
// async-signal-safe. Allocating or locking here would break that.
void pdf_RemoveTemporaryFiles() {
    for (TemporaryNameSlot& entry : g_temporaryNames) {
        if (entry.used != 0) {
            ::unlink(entry.path);
            entry.used = 0;
        }
    }
}

#endif
