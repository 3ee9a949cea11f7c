// Runs the QML component tests (tests/qml/tst_*.qml) with the application's root state
// objects registered on a temporary data folder, as the program does at start.
#include "helper/storage_helper.h"
#include "notifiers/main/my_app_state.h"

#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(KdsPlugin)

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(StorageHelper::instance()->open(m_dir.path()));
        m_state = std::make_unique<MyAppState>();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    void cleanupTestCase()
    {
        m_state.reset();
        StorageHelper::instance()->close();
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<MyAppState> m_state;
};

QUICK_TEST_MAIN_WITH_SETUP(qml, Setup)

#include "tst_qml.moc"
