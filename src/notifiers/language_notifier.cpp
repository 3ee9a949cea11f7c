/*
 * Holds the language in memory: read from storage at construction, then replaced by change().
 */
#include "language_notifier.h"

#include "helper/storage_helper.h"

LanguageNotifier::LanguageNotifier(QObject *parent)
    : QObject(parent), m_language(StorageHelper::instance()->getKitLanguage())
{
}

void LanguageNotifier::change(const QString &value)
{
    m_language = value;
    emit languageChanged();
}
