// The statistics screen's hour chart, drawn two ways, in a window of its own: with plain Qt
// Quick items (what the screen uses) or with the Qt Charts QML module. Prints, for one run,
// the milliseconds from the start of the process to the chart's first frame, from the start
// of loading the chart to that frame, and the resident memory once it has drawn.
// bench/chart_bench.sh runs each several times under Xvfb and takes the medians.
//
//   kds_chart_bench quick|charts|none QML_FOLDER
//
// "none" shows an empty window: the floor the other two add to. Qt Charts needs a
// QApplication (it draws through QGraphicsScene); the other two run with the
// QGuiApplication the program has.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlError>
#include <QQuickView>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (argc < 3) {
        std::fprintf(stderr, "usage: kds_chart_bench quick|charts|none QML_FOLDER\n");
        return 2;
    }
    const QByteArray variant = argv[1];
    const QString folder = QString::fromLocal8Bit(argv[2]);
    std::unique_ptr<QGuiApplication> app;
    if (variant == "charts")
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QGuiApplication>(argc, argv);

    QQuickView window;
    window.resize(1100, 560);
    QElapsedTimer sinceLoad;
    sinceLoad.start();
    if (variant != "none") {
        window.setSource(QUrl::fromLocalFile(
                folder + (variant == "charts" ? QStringLiteral("/ChartsChart.qml")
                                              : QStringLiteral("/QuickChart.qml"))));
        if (window.status() != QQuickView::Ready) {
            for (const QQmlError &error : window.errors())
                std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
            return 1;
        }
    }

    // The first frame, and the last one before the window has been quiet for QuietMs: a chart
    // that draws its content a frame or more late is only done then.
    constexpr int QuietMs = 300;
    QEventLoop loop;
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setInterval(QuietMs);
    QObject::connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
    qint64 startToFrame = -1;
    qint64 loadToFrame = -1;
    qint64 loadToSettled = -1;
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        ++frames;
        loadToSettled = sinceLoad.elapsed();
        if (startToFrame < 0) {
            startToFrame = sinceStart.elapsed();
            loadToFrame = loadToSettled;
        }
        quiet.start();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    window.show();
    loop.exec();
    if (frames == 0) {
        std::fprintf(stderr, "no frame within 10 s\n");
        return 1;
    }
    // Resident memory once the frames are out. KDS_CHART_HOLD_MS keeps the window up longer,
    // to look at it.
    QTimer::singleShot(qMax(1, qEnvironmentVariableIntValue("KDS_CHART_HOLD_MS")), &loop,
                       &QEventLoop::quit);
    loop.exec();
    std::printf("%s start_to_frame_ms=%lld load_to_frame_ms=%lld load_to_settled_ms=%lld "
                "frames=%d rss_kb=%ld\n",
                variant.constData(), static_cast<long long>(startToFrame),
                static_cast<long long>(loadToFrame), static_cast<long long>(loadToSettled), frames,
                residentKb());
    return 0;
}
