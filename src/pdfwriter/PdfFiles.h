#pragma once

// The system file operations behind the spool and the output file: files
// without a name, short hidden temporary names, whole writes and copies from
// file to file, and the list of temporary names that a signal handler may
// remove. Systems without them keep every page in memory.

#include <cstdint>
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

// Writes count bytes at the file's position; false on any failure.
bool ipf_WriteAll(int descriptor, const void* bytes, int64_t count);

// Copies count bytes from offset of one file to the position of another,
// inside the system where it can; false when fewer bytes were copied.
bool ipf_CopyRange(int from, int64_t offset, int to, int64_t count);

// The file's length, or -1.
int64_t ipf_FileLength(int descriptor);

// Temporary names that exist while the writer runs. A slot holds one name.
enum class PdfTemporarySlot { Spool = 0, Output = 1 };
void ipf_RememberTemporaryName(PdfTemporarySlot slot, const std::string& path);
void ipf_ForgetTemporaryName(PdfTemporarySlot slot);

#endif
