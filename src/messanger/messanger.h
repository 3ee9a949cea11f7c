#pragma once

#include <QString>

class QObject;
class SnackBarQueue;
class SoundPlayer;

// The short message sound: "assets/sounds/back.wav" at half volume, repeated for exactly one
// second on a player of its own (never the alert's), which is released once stopped. The
// player is owned by `owner` (the application when none is given); returns it, or nullptr
// when the sound cannot be played.
SoundPlayer *playNotificationSound(QObject *owner = nullptr);

// Starts the message sound and queues the message bar (title over message) on `bar`.
void showStyledSnackBar(SnackBarQueue *bar, const QString &message, const QString &title);
