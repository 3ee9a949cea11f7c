#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>

// The settings the intake thread answers from without asking the UI thread: a copy the UI
// thread keeps current.
class IntakeSettings
{
public:
    struct Values
    {
        QString kitName; // trimmed
        QString fullVersion;
        QString receiveType;
    };

    Values values() const
    {
        const QMutexLocker locker(&m_mutex);
        return m_values;
    }

    void setValues(const Values &values)
    {
        const QMutexLocker locker(&m_mutex);
        m_values = values;
    }

private:
    mutable QMutex m_mutex;
    Values m_values;
};
