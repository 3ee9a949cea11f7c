#pragma once

#include <QStringList>

class TerminalFixture;

// The status messages the fake terminals received since their last reset, once every message
// started so far has been answered: "STATUS:hash,hash" each (wire status, product hashes in
// message order), sorted; {"timed out"} when they were not all answered in time.
QStringList statusMessages(TerminalFixture *terminals);
