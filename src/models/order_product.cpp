/*
 * Builds product lines from two JSON forms and writes them back in one of them. A POS element is
 * read with a path and the notes about its numbers, and a MessageError raised on the way reaches
 * the caller; a stored object is read leniently, with defaults in place of unreadable values.
 * Creation time, status and the delay and tag flags are not taken from the message: they are set
 * on arrival and from then on travel through the stored form.
 */
#include "order_product.h"

#include "json_form.h"

#include <QDateTime>

namespace {

// One set of keys serves both forms, though not every key occurs in both: cookingType, rpmGroups
// and mainRPMNames are read only from messages, while modifiers, isSet, initCookingTime,
// createdAt, status and the delay and tag flags belong to the stored form. Changing a stored key
// makes fields saved under the old one read as their defaults.
const QLatin1String kProductHash("productHash");
const QLatin1String kProductId("product_id");
const QLatin1String kRpCid("rp_cid");
const QLatin1String kCount("count");
const QLatin1String kName("name");
const QLatin1String kPosition("position");
const QLatin1String kCookingTime("cookingTime");
const QLatin1String kInitCookingTime("initCookingTime");
const QLatin1String kCookingNote("cookingNote");
const QLatin1String kCookingType("cookingType");
const QLatin1String kIsAbort("isAbort");
const QLatin1String kPortionSize("portionSize");
const QLatin1String kIsSoldByWeight("isSoldByWeight");
const QLatin1String kCreatedAt("createdAt");
const QLatin1String kStatus("status");
const QLatin1String kIsDelay("isDelay");
const QLatin1String kShowSecondTag("showSecondTag");
const QLatin1String kShowThirdTag("showThirdTag");
const QLatin1String kIsSet("isSet");
const QLatin1String kModifiers("modifiers");
const QLatin1String kRpmGroups("rpmGroups");
const QLatin1String kRpmsGroups("rpmsGroups");
const QLatin1String kMainRpmNames("mainRPMNames");
const QLatin1String kBatchId("batch_id");

qint64 storedInteger(const QJsonObject &map, QLatin1String key, qint64 fallback)
{
    return JsonForm::toInteger(map.value(key)).value_or(fallback);
}

// Only a JSON boolean counts: a missing key, the number 1 or the text "true" all give false.
bool storedBool(const QJsonObject &map, QLatin1String key)
{
    const QJsonValue value = map.value(key);
    return value.isBool() && value.toBool();
}

} // namespace

ProductStatus OrderProduct::getStatus(const QString &receiveType)
{
    return receiveType == QLatin1String("manual") ? ProductStatus::new_ : ProductStatus::inProgress;
}

ProductStatus OrderProduct::getStatusFromString(const QString &name)
{
    if (name == QLatin1String("new_"))
        return ProductStatus::new_;
    if (name == QLatin1String("inProgress"))
        return ProductStatus::inProgress;
    return ProductStatus::ready;
}

// The cooking types have no key of their own here, because reading a message has already folded
// them into the cooking note. The groups received as rpmGroups are written under modifiers in
// their converted form.
QJsonObject OrderProduct::toJson() const
{
    QJsonArray modifierList;
    for (const Modifier &modifier : modifiers)
        modifierList.append(modifier.toJson());
    QJsonArray groupList;
    for (const RpmGroup &group : rpmsGroups)
        groupList.append(group.toJson());

    QJsonObject map;
    map.insert(kProductHash, productHash);
    map.insert(kProductId, productId);
    map.insert(kRpCid, receiptProductCid);
    map.insert(kCount, count);
    map.insert(kName, name);
    map.insert(kPosition, position);
    map.insert(kCookingTime, cookingTime);
    map.insert(kInitCookingTime, initCookingTime);
    map.insert(kCookingNote, cookingNote);
    map.insert(kIsAbort, isAbort);
    map.insert(kPortionSize, portionSize);
    map.insert(kIsSoldByWeight, isSoldByWeight);
    map.insert(kCreatedAt, createdAt);
    map.insert(kStatus, statusName(status));
    map.insert(kIsDelay, isDelay);
    map.insert(kShowSecondTag, showSecondTag);
    map.insert(kShowThirdTag, showThirdTag);
    map.insert(kIsSet, isSet);
    map.insert(kModifiers, modifierList);
    map.insert(kRpmsGroups, groupList);
    map.insert(kBatchId, batchId);
    return map;
}

OrderProductPtr OrderProduct::fromJson(const QJsonObject &map)
{
    auto line = OrderProductPtr::create();
    line->productHash = JsonForm::text(map.value(kProductHash));
    line->productId = storedInteger(map, kProductId, 0);
    line->receiptProductCid = JsonForm::text(map.value(kRpCid));
    // An unreadable stored count becomes 1, not the field's initial 0, so the line still stands
    // for one portion.
    line->count = storedInteger(map, kCount, 1);
    line->name = JsonForm::text(map.value(kName));
    line->position = storedInteger(map, kPosition, 0);

    // Read together: a line never gets a remaining time without the time it started from.
    const std::optional<qint64> cookingTime = JsonForm::toInteger(map.value(kCookingTime));
    const std::optional<qint64> initCookingTime = JsonForm::toInteger(map.value(kInitCookingTime));
    // With a stored cookingTime of 120 and no readable initCookingTime, both fields keep their
    // initial 0.
    if (cookingTime && initCookingTime) {
        line->cookingTime = *cookingTime;
        line->initCookingTime = *initCookingTime;
    }

    line->cookingNote = JsonForm::text(map.value(kCookingNote));
    line->isAbort = storedBool(map, kIsAbort);
    line->portionSize = JsonForm::text(map.value(kPortionSize));
    line->isSoldByWeight = storedBool(map, kIsSoldByWeight);
    line->createdAt = storedInteger(map, kCreatedAt, 0);

    const QJsonValue status = map.value(kStatus);
    // A status that is missing or not a string gives new_, whereas a string that is not a known
    // name gives ready.
    line->status = status.isString() ? getStatusFromString(status.toString()) : ProductStatus::new_;

    line->isDelay = storedBool(map, kIsDelay);
    line->showSecondTag = storedBool(map, kShowSecondTag);
    line->showThirdTag = storedBool(map, kShowThirdTag);
    line->isSet = storedBool(map, kIsSet);

    const QJsonArray modifierList = map.value(kModifiers).toArray();
    line->modifiers.reserve(modifierList.size());
    for (const QJsonValue &element : modifierList) {
        // One foreign element makes the whole list unreadable.
        if (!element.isObject()) {
            // Drops the modifiers appended before the foreign element too; the fields after this
            // loop are still read.
            line->modifiers.clear();
            break;
        }
        line->modifiers.append(Modifier::fromJson(element.toObject()));
    }

    line->rpmsGroups = RpmGroup::listFromJson(map.value(kRpmsGroups));
    line->batchId = JsonForm::text(map.value(kBatchId));
    return line;
}

// Fields are filled on a fresh line that is returned only at the end, so when a reader throws, the
// caller never sees a half-built line.
OrderProductPtr OrderProduct::fromMessage(const QJsonObject &object, const QString &receiveType,
                                          const QString &path, const JsonNumbers &numbers)
{
    auto line = OrderProductPtr::create();
    line->productHash = JsonForm::text(object, kProductHash, path, numbers);
    line->productId = JsonForm::integer(object, kProductId, path, numbers);
    line->receiptProductCid = JsonForm::string(object, kRpCid, path);
    // A count below 1 is no quantity a cook can make, nor one a cancellation can take off.
    line->count = JsonForm::integer(object, kCount, path, numbers, 1);
    line->name = JsonForm::cleanText(object, kName, path, numbers);
    line->position = JsonForm::integer(object, kPosition, path, numbers);
    // The limits passed are 0 and 86400 seconds. The planned time is kept twice, since cookingTime
    // later counts down while initCookingTime holds the starting value.
    line->cookingTime = JsonForm::integer(object, kCookingTime, path, numbers, 0, MaxCookingTime);
    line->initCookingTime = line->cookingTime;
    line->isAbort = JsonForm::boolean(object, kIsAbort, path);
    line->portionSize = JsonForm::text(object, kPortionSize, path, numbers);
    // The message carries this flag as an integer, where 1 means true and any other accepted
    // number false; the stored form holds a boolean, so the two readers differ.
    line->isSoldByWeight = JsonForm::integer(object, kIsSoldByWeight, path, numbers) == 1;

    // Cooking types each end with "; "; a note after them is set off by one more space.
    const QJsonArray cookingTypes = JsonForm::array(object, kCookingType, path);
    QString cookingNote;
    // Needed only to look up digits as sent, so the path is built only when such texts exist. It
    // must have the form JsonReader uses for its keys, e.g. "payload[0].list[2].cookingType[0]".
    const QString typesPath = numbers.hasTexts() ? JsonForm::keyPath(path, kCookingType) : QString();
    for (qsizetype i = 0; i < cookingTypes.size(); ++i) {
        const QJsonValue type = cookingTypes.at(i);
        // A number goes through the lookup by path because its QJsonValue may print differently
        // from what was sent; other types need no lookup.
        cookingNote += (type.isDouble() ? JsonForm::textAt(type, JsonForm::indexPath(typesPath, i), numbers)
                                        : JsonForm::text(type))
                + QLatin1String("; ");
    }
    const QString note = JsonForm::cleanText(object, kCookingNote, path, numbers);
    // The literal text "null" counts as no note. Types "Grill" and "Fry" with the note "no salt"
    // give "Grill; Fry;  no salt", with two spaces before the note; without types the note stands
    // alone.
    if (note != QLatin1String("null")) {
        if (!cookingNote.isEmpty())
            cookingNote += QLatin1Char(' ');
        cookingNote += note;
    }
    line->cookingNote = cookingNote;

    const QJsonArray groups = JsonForm::array(object, kRpmGroups, path);
    const QJsonArray mainNames = JsonForm::array(object, kMainRpmNames, path);
    // The main names do double duty: their presence marks the line as a set, and each group below
    // uses them to decide its ingredients' status.
    line->isSet = !mainNames.isEmpty();

    const QString groupsPath = JsonForm::keyPath(path, kRpmGroups);
    bool anyEmpty = false;
    line->modifiers.reserve(groups.size());
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QString groupPath = JsonForm::indexPath(groupsPath, i);
        Modifier modifier =
                Modifier::fromMessage(JsonForm::array(groups.at(i), groupPath), mainNames, groupPath);
        // The loop goes on after an empty group, so a malformed later group still throws instead
        // of being hidden. Of three groups where only the second is empty, none is kept.
        anyEmpty = anyEmpty || modifier.ingredients.isEmpty();
        line->modifiers.append(std::move(modifier));
    }
    // One group without ingredients hides every group of the line.
    if (anyEmpty)
        line->modifiers.clear();

    // The path and the notes matter only when some whole number was written as a decimal, since
    // 1.0 reads as 1 in a QJsonValue. Otherwise the group reader used for stored lines is enough.
    line->rpmsGroups = !numbers.hasDecimals()
            ? RpmGroup::listFromJson(object.value(kRpmsGroups))
            : RpmGroup::listFromJson(object.value(kRpmsGroups), JsonForm::keyPath(path, kRpmsGroups),
                                     numbers);
    line->batchId = JsonForm::text(object, kBatchId, path, numbers);

    // The clock of this machine at the moment of reading, in milliseconds, not a time from the
    // message.
    line->createdAt = QDateTime::currentMSecsSinceEpoch();
    line->status = getStatus(receiveType);
    line->isDelay = false;
    line->showSecondTag = false;
    line->showThirdTag = false;
    return line;
}
