#pragma once

#include <QString>

// One entry of the text-size choice: `name` is a translation key, `value` the points added
// to every base font size (stored as its decimal text under "textSize").
struct TextSize
{
    QString name;
    int value = 0;

    friend bool operator==(const TextSize &, const TextSize &) = default;
};
