#pragma once

#include <QMetaType>
#include <QString>

// One entry of a single-choice list: `value` is the member name the entry stands for,
// `title` its label, already translated.
struct RadioModel
{
    Q_GADGET
    Q_PROPERTY(bool isSelected MEMBER isSelected)
    Q_PROPERTY(QString value MEMBER value)
    Q_PROPERTY(QString title MEMBER title)
public:
    bool isSelected = false;
    QString value;
    QString title;

    friend bool operator==(const RadioModel &, const RadioModel &) = default;
};

Q_DECLARE_METATYPE(RadioModel)
