#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Writes the file through a temporary file in the same folder that replaces
// the old one only when every byte has reached it. False, with a reason in
// errorText, when the file cannot be created or written whole; an old file of
// that name is then left as it was and no temporary file remains.
bool WriteTextFileAtomically(const QString& path, const QByteArray& bytes,
                             QString* errorText = nullptr);

} // namespace platform
