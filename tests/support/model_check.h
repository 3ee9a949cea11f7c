#pragma once

#include "model_step.h"

#include <QList>
#include <QString>
#include <QStringList>

class KitchenModel;
class StoreRig;

// The comparison at the heart of the store's model check, shared by the random hunt and the
// table of the counterexamples it found.
namespace ModelCheck {

// What the store shows and posted after a step, set against what the model says: the board
// (receipts, tables, lines with their quantities, statuses, delay marks and time left), every
// tab, the four counts (against the model and a recount of the store's own views), the
// quantities still to cook, and the status updates of a cook's action with their recipients.
QStringList differences(const KitchenModel &model, StoreRig &rig);

// Plays the steps on a fresh store, from an empty model, checking after each one; a step the
// model does not allow is an error of the sequence. Returns what went wrong, step included,
// or an empty text.
QString play(const QList<ModelStep> &steps);

} // namespace ModelCheck
