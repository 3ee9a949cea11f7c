#pragma once

#include <QString>

// One entry of the automatic clearing choice: `title` is a count, a blank and a unit word
// ("2 week"), `value` the number of days as text ("14").
struct DateChoice
{
    QString title;
    QString value;

    friend bool operator==(const DateChoice &, const DateChoice &) = default;
};
