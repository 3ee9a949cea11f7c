#pragma once

#include <QObject>
#include <QString>

// The general helper: translation lookup, languages, clearing, station colours, the local
// address, format and size helpers. Each concern lives in a small class of its own; this
// facade only forwards to it, so callers keep one familiar entry point.
class Helper : public QObject
{
    Q_OBJECT
public:
    static Helper *instance();

private:
    explicit Helper(QObject *parent = nullptr);
};
