#pragma once

#include <QtGlobal>

// A TCP port on 127.0.0.1 that nothing listened on a moment ago (0 when none could be had),
// for a server a test is about to start.
quint16 freePort();
