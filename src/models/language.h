#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One user-interface language of the translation server's list.
struct Language
{
    QString name;  // language code, e.g. "en"
    QString title; // shown to the user
    bool active = false;

    // std::nullopt when "active" is not a boolean.
    static std::optional<Language> fromJson(const QJsonObject &map);

    friend bool operator==(const Language &, const Language &) = default;
};
