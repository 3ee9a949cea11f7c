/*
 * Starts this program again with one extra environment variable, follows the numbers on its
 * standard output and ends it by force. The result counts only if the child was still running when
 * the kill came.
 */
#include "killed_child.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QThread>

#include <algorithm>

int runAndKillChild(const QString &variable, const QString &value, int reportsBeforeKill,
                    int extraDelayMs, QString *problem)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(variable, value);
    child.setProcessEnvironment(environment);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.start();
    if (!child.waitForStarted(5000)) {
        *problem = QStringLiteral("the child did not start");
        return -1;
    }

    int last = 0;
    const auto readReports = [&] {
        // Only whole lines are read, so a number cut off by the kill is not taken; text that is no
        // number counts as 0.
        while (child.canReadLine())
            last = std::max(last, child.readLine().trimmed().toInt());
    };
    // Bounded: a child that stalls is killed after 20 s all the same.
    QElapsedTimer clock;
    clock.start();
    while (last < reportsBeforeKill && clock.elapsed() < 20000
           && child.state() == QProcess::Running) {
        child.waitForReadyRead(100);
        readReports();
    }
    const bool reached = last >= reportsBeforeKill;
    if (!reached)
        *problem = QString::fromLocal8Bit(child.readAllStandardError());
    QThread::msleep(extraDelayMs);
    child.kill();
    // CrashExit tells a killed child from one that ended normally during the delay.
    if (!child.waitForFinished(5000) || child.exitStatus() != QProcess::CrashExit) {
        *problem = QStringLiteral("the child did not end by the kill");
        return -1;
    }
    // Picks up lines printed during the delay: waiting for 3 may return 5.
    readReports();
    return reached ? last : -1;
}
