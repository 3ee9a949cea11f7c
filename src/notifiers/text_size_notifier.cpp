/*
 * Holds the text size in memory, read from storage at construction and replaced by change().
 */
#include "text_size_notifier.h"

#include "helper/storage_helper.h"

TextSizeNotifier::TextSizeNotifier(QObject *parent)
    : QObject(parent), m_textSize(StorageHelper::instance()->getTextSize())
{
}

void TextSizeNotifier::change(const QString &value)
{
    m_textSize = value;
    emit textSizeChanged();
}
