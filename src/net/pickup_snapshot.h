#pragma once

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>

// What the pickup page shows, as the JSON document its page reads: the UI thread replaces it
// when the orders change and the pickup server's thread reads it, so the server never touches
// the order store. The revision grows with every document that differs from the last.
class PickupSnapshot
{
public:
    struct Document
    {
        QByteArray json;
        quint64 revision = 0;
    };

    Document document() const
    {
        const QMutexLocker locker(&m_mutex);
        return m_document;
    }

    // False, keeping the revision, when the document is the one already held.
    bool setJson(const QByteArray &json)
    {
        const QMutexLocker locker(&m_mutex);
        if (json == m_document.json)
            return false;
        m_document.json = json;
        ++m_document.revision;
        return true;
    }

private:
    mutable QMutex m_mutex;
    Document m_document;
};
