#pragma once

#include <QString>

namespace platform {

// The system's own wording for an error number (errno), as the C library gives
// it in the user's language: "No such file or directory" for ENOENT. Empty for 0.
QString SystemErrorText(int errorNumber);

// What keeps `path` from being created or written, in the system's words; empty
// when it can be. An existing file is asked whether it may be written; for a
// new one a file of another name is created in its folder and removed again. Links, devices and
// pipes are not opened (opening a pipe would wait for a reader) and pass.
QString FileCreationProblem(const QString& path);

} // namespace platform
