/*
 * Measures the settings storage from both sides: a burst of small writes forced to disk, and reads
 * of one translated text. The write benchmark opens a SettingsStore of its own, while the lookup
 * goes through the shared StorageHelper, which it opens and closes itself. Both work in a
 * temporary folder and fill in their translation records before the timed loop, so that setup
 * stays out of the figures.
 */
#include "helper/storage_helper.h"
#include "storage/settings_store.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The store's write timer needs an event dispatcher; Google Benchmark owns main().
void ensureSettingsApplication()
{
    // QCoreApplication keeps references to argc and argv, so they are static to outlive this call.
    static int argc = 1;
    static char name[] = "kds_bench";
    static char *argv[] = { name, nullptr };
    static std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);
}

// A downloaded translation file's worth of records, as the store holds after a start.
void addTranslations(SettingsStore &store, int count)
{
    for (int i = 0; i < count; ++i) {
        store.setValue(SettingsStore::Space::Translations, QStringLiteral("kds_key_%1").arg(i),
                       QJsonObject{ { QStringLiteral("en"), QStringLiteral("Text number %1").arg(i) },
                                    { QStringLiteral("az"), QStringLiteral("Mətn %1").arg(i) },
                                    { QStringLiteral("ru"), QStringLiteral("Текст %1").arg(i) } });
    }
}

// 10,000 setting writes followed by a flush; range(0) translation records sit in the file.
void BM_SettingsWritesThenFlush(benchmark::State &state)
{
    ensureSettingsApplication();
    QTemporaryDir dir;
    SettingsStore store;
    if (!store.open(dir.filePath(QStringLiteral("settings.json")))) {
        state.SkipWithError("cannot open the settings file");
        return;
    }
    addTranslations(store, static_cast<int>(state.range(0)));
    // Flushed before writesBefore is read, so the setup's own write is not counted.
    store.flush();

    QStringList keys;
    for (int k = 0; k < 20; ++k)
        keys << QStringLiteral("setting%1").arg(k);
    const int writesBefore = store.writeCount();
    qint64 round = 0;
    for (auto _ : state) {
        // Each key gets 500 new values a round, never the one it already holds: in round 2, i = 37
        // writes "20037" to setting17.
        for (int i = 0; i < 10000; ++i)
            store.setValue(SettingsStore::Space::Settings, keys.at(i % keys.size()),
                           QString::number(round * 10000 + i));
        if (!store.flush()) {
            state.SkipWithError("flush failed");
            break;
        }
        ++round;
    }
    // A failed first flush leaves round at 0; qMax then keeps the divisor at 1.
    state.counters["fileWritesPerIteration"] = benchmark::Counter(
            double(store.writeCount() - writesBefore) / double(qMax<qint64>(1, round)));
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_SettingsWritesThenFlush)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond);

// The lookup every translated text makes: the kit language, then the record.
void BM_SettingsTranslatedTextLookup(benchmark::State &state)
{
    ensureSettingsApplication();
    QTemporaryDir dir;
    StorageHelper *storage = StorageHelper::instance();
    if (!storage->open(dir.path())) {
        state.SkipWithError("cannot open the data folder");
        return;
    }
    addTranslations(*storage->settings(), 2000);
    storage->setKitLanguage(QStringLiteral("az"));
    // Must lie within the 2000 records added above, or the loop would time the fallback to the
    // key.
    const QString key = QStringLiteral("kds_key_1234");
    for (auto _ : state) {
        const QString language = storage->getKitLanguage();
        const std::optional<QJsonObject> record = storage->getTranslation(key);
        QString text = record ? record->value(language).toString() : key;
        benchmark::DoNotOptimize(text);
    }
    // The helper outlives this function, so it is closed before dir removes the folder.
    storage->close();
}
BENCHMARK(BM_SettingsTranslatedTextLookup);

} // namespace
