#pragma once

#include <QObject>
#include <QString>

// The display language of the board: the kit language, changed by the settings screen
// (which stores it itself).
class LanguageNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
public:
    explicit LanguageNotifier(QObject *parent = nullptr);

    QString language() const { return m_language; }
    Q_INVOKABLE void change(const QString &value);

signals:
    void languageChanged();

private:
    QString m_language;
};
