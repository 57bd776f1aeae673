#pragma once

// The system file operations behind the spool and the output file: files
// without a name, short hidden temporary names, whole writes and copies from
// file to file, and the list of temporary names that a signal handler may
// remove. Systems without them keep every page in memory.

#include <cstdint>
#include <memory>
#include <string>

#if defined(__unix__) || defined(__APPLE__)
#define DUZERE_PDF_POSIX_FILES 1
#endif

#ifdef DUZERE_PDF_POSIX_FILES

// The folder part of path ("." when it has none) and its last part.
std::string ipf_FolderOf(const std::string& path);
std::string ipf_NameOf(const std::string& path);

// A file without a name in folder, open for reading and writing; -1 when the
// file system cannot make one. linkable: the file may take a name later.
int ipf_OpenUnnamedFile(const std::string& folder, bool linkable, unsigned mode);

// Gives an open file without a name the name path. False with errno set.
bool ipf_LinkUnnamedFile(int descriptor, const std::string& path);

// A hidden name in folder for a file on its way to becoming name: a dot, as
// much of name as fits the folder's limit on name length, a dot and six
// random characters.
std::string ipf_TemporaryName(const std::string& folder, const std::string& name);

// The part of the spool's temporary name.
const char* ipf_SpoolNamePart();

// Marks an open temporary file as in use for as long as this process keeps
// it open (an advisory lock, which the system drops with the process).
void ipf_MarkTemporaryInUse(int descriptor);

// Removes the hidden temporary files in folder that a run ended by force
// left behind: names ipf_TemporaryName gives, files of this user holding the
// start of a PDF (or a spool's pages), that no running process marks in use.
void ipf_RemoveAbandonedTemporaries(const std::string& folder);

// Writes count bytes at the file's position; false on any failure.
bool ipf_WriteAll(int descriptor, const void* bytes, int64_t count);

// Copies count bytes from offset of one file to the position of another,
// inside the system where it can; false when fewer bytes were copied.
bool ipf_CopyRange(int from, int64_t offset, int to, int64_t count);

// The file's length, or -1.
int64_t ipf_FileLength(int descriptor);

// What an open file is like: where it lies and its length and modification
// time, by which a change to it is seen.
struct PdfFileState {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;

    bool operator==(const PdfFileState&) const = default;
};

// The state of the open file; false when it cannot be read.
bool ipf_FileStateOf(int descriptor, PdfFileState& state);
// The state of the file at path (a link followed); false when there is none.
bool ipf_FileStateAt(const std::string& path, PdfFileState& state);

// A file whose bytes go into the PDF straight from it at the save, held open
// from the moment its image is added (or from the moment its bytes were
// checked), so that they are copied once, file to file, and are the bytes
// that were checked. What the file was like when it was taken is kept: a file
// that has changed since is not taken for the data that was checked.
class PdfHeldFile {
  public:
    // Takes over descriptor, an open regular file, as it is now, or as it was
    // when its bytes were checked (checked). Returns nullptr (with the
    // descriptor closed) when its state cannot be read.
    static std::unique_ptr<PdfHeldFile> Take(int descriptor, std::string path,
                                             const PdfFileState* checked = nullptr);
    ~PdfHeldFile();
    PdfHeldFile(const PdfHeldFile&) = delete;
    PdfHeldFile& operator=(const PdfHeldFile&) = delete;

    int descriptor() const { return m_descriptor; }
    const std::string& path() const { return m_path; }
    int64_t size() const { return m_state.size; }
    // The file still has the length and modification time it had when it
    // was taken.
    bool unchanged() const;

    // Whether one more file may be held: enough descriptors stay free for
    // everything else the process opens.
    static bool MayHoldAnother();

  private:
    PdfHeldFile() = default;

    int m_descriptor = -1;
    std::string m_path;
    PdfFileState m_state;
};

// Temporary names that exist while the writer runs. A slot holds one name.
enum class PdfTemporarySlot { Spool = 0, Output = 1 };
void ipf_RememberTemporaryName(PdfTemporarySlot slot, const std::string& path);
void ipf_ForgetTemporaryName(PdfTemporarySlot slot);

#endif
