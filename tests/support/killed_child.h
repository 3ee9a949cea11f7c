#pragma once

#include <QProcess>
#include <QString>

// Runs this test program again as a child with variable=value in its environment, reads the
// numbers it prints, one a line, and kills it (SIGKILL: no destructor, no close) once it has
// printed reportsBeforeKill and extraDelayMs more have passed. Gives the highest number
// printed, or -1 when it never got that far (*problem then says why).
int runAndKillChild(const QString &variable, const QString &value, int reportsBeforeKill,
                    int extraDelayMs, QString *problem);
