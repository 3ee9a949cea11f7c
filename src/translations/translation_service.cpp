/*
 * Looks up user texts by key in two constant tables built on first use. translate() tries a chain
 * of tables from the exact locale down to the fallback, moving on whenever a table or the key is
 * missing, and keys() supplies those tables to every lookup. The locale is the only state of an
 * object; the tables are shared by all of them.
 */
#include "translation_service.h"

namespace {

TranslationService::Tables buildTables()
{
    using Table = TranslationService::Table;
    // A key added here belongs in the table below as well: a key missing there falls back to this
    // text, while one held only there comes out as the bare key on a device in another language.
    const Table english = {
        {QStringLiteral("kds_please_wait"), QStringLiteral("Please, wait")},
        {QStringLiteral("kds_translated_files_updated"),
         QStringLiteral("Translated words are updated")},
        {QStringLiteral("kds_retry"), QStringLiteral("Retry")},
        {QStringLiteral("kds_kit_details"), QStringLiteral("Kit details")},
        {QStringLiteral("kds_kit_name"), QStringLiteral("Kit name")},
        {QStringLiteral("kds_choose_language"), QStringLiteral("Choose language")},
        {QStringLiteral("kds_save"), QStringLiteral("Save")},
        {QStringLiteral("kds_please_choose_kit_language"),
         QStringLiteral("Please, choose language")},
        {QStringLiteral("kds_please_write_kit_name"), QStringLiteral("Please, write name")},
        {QStringLiteral("kds_continue"), QStringLiteral("Continue")},
    };
    const Table azerbaijani = {
        {QStringLiteral("kds_please_wait"), QStringLiteral("Zəhmət olmazsa, gözləyin")},
        {QStringLiteral("kds_translated_files_updated"),
         QStringLiteral("Tərcümə edilən sözlər yenilənir")},
        {QStringLiteral("kds_retry"), QStringLiteral("Yenidən yoxla")},
        {QStringLiteral("kds_kit_details"), QStringLiteral("Kit məlumatları")},
        {QStringLiteral("kds_kit_name"), QStringLiteral("Kit adı")},
        {QStringLiteral("kds_choose_language"), QStringLiteral("Dili seç")},
        {QStringLiteral("kds_save"), QStringLiteral("Yadda saxla")},
        {QStringLiteral("kds_please_choose_kit_language"),
         QStringLiteral("Xahiş olunur dili seçin")},
        {QStringLiteral("kds_please_write_kit_name"), QStringLiteral("Xahiş olunur adı yazın")},
        {QStringLiteral("kds_continue"), QStringLiteral("Davam et")},
    };
    return {{QStringLiteral("us_US"), english}, {QStringLiteral("az_AZ"), azerbaijani}};
}

// The pointer leads into the table passed in, so that table must outlive it; the callers here pass
// the static ones.
const QString *find(const TranslationService::Table &table, const QString &key)
{
    for (const auto &entry : table) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

} // namespace

TranslationService::TranslationService(const QLocale &locale) : m_locale(locale) { }

const TranslationService::Tables &TranslationService::keys()
{
    // Built once and never changed, so pointers into it stay valid until the program ends.
    static const Tables tables = buildTables();
    return tables;
}

const TranslationService::Table *TranslationService::table(const QString &localeName)
{
    for (const auto &entry : keys()) {
        if (entry.first == localeName)
            return &entry.second;
    }
    return nullptr;
}

QString TranslationService::translate(const QString &key) const
{
    // QLocale::name() is "language_TERRITORY", e.g. "az_AZ"; "C" for the C locale.
    const QString name = m_locale.name();
    if (const Table *exact = table(name)) {
        if (const QString *text = find(*exact, key))
            return *text;
    }
    // "az_IR" has no table, but its "az" matches "az_AZ". "en_US" matches nothing, since "us_US"
    // starts with "us", and ends at the fallback; so does "C", which has no underscore and stays
    // whole.
    const QString language = name.section(QLatin1Char('_'), 0, 0);
    for (const auto &entry : keys()) {
        if (entry.first.section(QLatin1Char('_'), 0, 0) != language)
            continue;
        if (const QString *text = find(entry.second, key))
            return *text;
    }
    if (const Table *fallback = table(fallbackLocaleName())) {
        if (const QString *text = find(*fallback, key))
            return *text;
    }
    return key;
}

bool TranslationService::contains(const QString &key)
{
    for (const auto &entry : keys()) {
        if (find(entry.second, key))
            return true;
    }
    return false;
}
