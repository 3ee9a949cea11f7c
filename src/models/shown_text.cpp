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

bool ShownText::sameShown(const QString &a, const QString &b)
{
    // Both cut or both whole; where the cut falls depends only on the first MaxLength units.
    return (a.size() > MaxLength) == (b.size() > MaxLength)
            && QStringView(a).left(MaxLength) == QStringView(b).left(MaxLength);
}
