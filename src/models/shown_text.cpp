#include "shown_text.h"

QString ShownText::bounded(const QString &text)
{
    if (text.size() <= MaxLength)
        return text;
    qsizetype kept = MaxLength - 1;
    // Never half a surrogate pair.
    if (text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.left(kept) + QChar(0x2026);
}
