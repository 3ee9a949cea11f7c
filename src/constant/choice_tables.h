#pragma once

#include "models/date_choice.h"
#include "models/sound.h"
#include "models/text_size.h"

#include <QList>

// The fixed choice tables offered by the settings screen, in the order they are shown.
namespace Constant {

const QList<TextSize> &textSizes();
const QList<Sound> &notificationSounds();
const QList<Sound> &abortSounds();
const QList<DateChoice> &dates();

} // namespace Constant
