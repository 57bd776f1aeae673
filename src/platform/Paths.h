#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

// Each path has no trailing separator; empty when the system cannot tell.
QString DesktopFolder();
QString ProgramFolder();
QString UserConfigFolder();

// The system's identity of the file at path (its device and file number, as
// links to it share them), without resolving the path; nullopt when the file
// is not there or the system has no such numbers.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> FileIdentityOf(const QString& path);

} // namespace platform
