/*
 * Identifies a file through stat, so a symbolic link gives its target's identity.
 */
#include "storage/file_identity.h"

#include <QFile>

#include <sys/stat.h>

std::optional<FileIdentity> FileIdentity::of(const QString &path)
{
    struct stat info {};
    // Any stat failure ends here, not only a missing file.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity{ quint64(info.st_dev), quint64(info.st_ino) };
}
