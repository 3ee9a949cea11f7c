#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Which file a path names now (device and inode): a file deleted or replaced under an open
// connection keeps the connection's writes, but no later open of the path sees them.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;

    // The file now at path; nothing when there is none.
    static std::optional<FileIdentity> of(const QString &path);
    bool operator==(const FileIdentity &) const = default;
};
