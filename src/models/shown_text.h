#pragma once

#include <QString>

// The bound on every text the board draws from what a POS sent. The stored order keeps the
// whole text (export and status updates use it); only the copy handed to the screen is cut,
// so a peer's megabyte name never reaches the text layout.
class ShownText
{
public:
    // Characters (UTF-16 code units) a drawn text keeps before it ends in "…".
    static constexpr qsizetype MaxLength = 200;

    // text when it is at most MaxLength long; otherwise its first MaxLength - 1 code units
    // (one fewer when that would split a surrogate pair) followed by "…".
    static QString bounded(const QString &text);
    // bounded(a) == bounded(b), reading no further than the bound.
    static bool sameShown(const QString &a, const QString &b);
};
