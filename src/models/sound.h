#pragma once

#include <QString>

// One entry of a sound choice: `name` is a translation key (or a plain title), `value` the
// asset path of the sound, "" for silence.
struct Sound
{
    QString name;
    QString value;

    friend bool operator==(const Sound &, const Sound &) = default;
};
