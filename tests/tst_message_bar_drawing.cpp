// The message bar as the software renderer draws it, the renderer of a kitchen PC without a
// graphics card: a table move or a recall must show there too, not only where shaders run.

#include "helper/storage_helper.h"
#include "messanger/messanger.h"
#include "messanger/snack_bar_queue.h"
#include "notifiers/main/my_app_state.h"

#include <QColor>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(KdsPlugin)

class TestMessageBarDrawing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void barIsDrawnBySoftwareRenderer_data();
    void barIsDrawnBySoftwareRenderer();
    void cleanupTestCase();

private:
    QTemporaryDir m_dir;
    // The root state objects the bar reads its theme and text size from.
    std::unique_ptr<MyAppState> m_state;
};

void TestMessageBarDrawing::initTestCase()
{
    // Chosen before the first window is made, as QT_QUICK_BACKEND=software does.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QVERIFY(m_dir.isValid());
    QVERIFY(StorageHelper::instance()->open(m_dir.path()));
    m_state = std::make_unique<MyAppState>();
}

void TestMessageBarDrawing::cleanupTestCase()
{
    m_state.reset();
    StorageHelper::instance()->close();
}

void TestMessageBarDrawing::barIsDrawnBySoftwareRenderer_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::newRow("table move") << QStringLiteral("Table changed")
                                << QStringLiteral("Order 19404 moved to table Terrace 4");
    QTest::newRow("recall, no title") << QString()
                                      << QStringLiteral("Order 19404, Grill: back to in progress");
}

void TestMessageBarDrawing::barIsDrawnBySoftwareRenderer()
{
    QFETCH(QString, title);
    QFETCH(QString, message);

    SnackBarQueue queue;
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.setInitialProperties({ { QStringLiteral("queue"), QVariant::fromValue(&queue) } });
    engine.loadData(QByteArrayLiteral(
            "import QtQuick\nimport Kds\n"
            "Window { width: 1024; height: 240; visible: true; color: \"#10243C\"\n"
            "    property alias queue: bar.queue\n"
            "    StyledSnackBar { id: bar } }"),
                    // Beside the widgets, as the pages that hold the bar are.
                    QUrl(QStringLiteral("qrc:/qt/qml/Kds/qml/widgets/BarHost.qml")));
    QCOMPARE(engine.rootObjects().size(), 1);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);

    showStyledSnackBar(&queue, message, title);
    auto *bar = window->findChild<QQuickItem *>(QStringLiteral("styledSnackBar"));
    QVERIFY(bar);
    QTRY_VERIFY(bar->isVisible());
    QTest::qWait(400); // the slide in

    auto *box = bar->findChild<QQuickItem *>(QStringLiteral("snackBox"));
    QVERIFY(box);
    const QImage shot = window->grabWindow();
    const qreal ratio = shot.devicePixelRatio();
    // The right end of the bar holds no text: the white face, where the board shows through
    // when the bar is not drawn.
    const QPointF face = box->mapToScene(QPointF(box->width() - 20, box->height() / 2));
    const QColor seen = shot.pixelColor((face * ratio).toPoint());
    QVERIFY2(seen.lightness() > 240, qPrintable(seen.name()));
    // The info sign beside the text, in the accent colour.
    const QPointF sign = box->mapToScene(QPointF(12 + 15, box->height() / 2));
    int accent = 0;
    for (int dx = -12; dx <= 12; ++dx) {
        for (int dy = -12; dy <= 12; ++dy) {
            const QColor c = shot.pixelColor(((sign + QPointF(dx, dy)) * ratio).toPoint());
            if (c.blue() > 200 && c.red() < 180)
                ++accent;
        }
    }
    QVERIFY2(accent > 10, qPrintable(QString::number(accent)));
}

QTEST_MAIN(TestMessageBarDrawing)
#include "tst_message_bar_drawing.moc"
