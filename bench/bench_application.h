#pragma once

#include <QCoreApplication>

#include <memory>

// Timers, event dispatch and the SQL driver plugins need an application object, and Google
// Benchmark owns main(): every benchmark makes sure one exists before it starts.
inline void ensureBenchApplication()
{
    static int argc = 1;
    static char name[] = "kds_bench";
    static char *argv[] = { name, nullptr };
    static std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);
}
