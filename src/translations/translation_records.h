#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Where downloaded translations are kept: the settings file, through StorageHelper, which
// implements this so that translations never include the helpers above them.
class TranslationRecords
{
public:
    virtual std::optional<QJsonObject> getTranslation(const QString &key) const = 0;
    virtual void setTranslation(const QString &key, const QJsonObject &record) = 0;
    virtual void setTranslateVersion(const QString &value) = 0;
    virtual void setLanguages(const QJsonArray &value) = 0;

protected:
    ~TranslationRecords() = default;
};
