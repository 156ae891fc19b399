/*
 * Keeps the planner's data in QSettings under fixed keys that belong to one account at a time.
 * claimFor swaps the content of those keys between accounts through per-account groups, so it has
 * to run before load for the data read to be that account's. load turns the stored texts and lists
 * into a PlannerData and copies damaged values to backup keys, while save writes one key back in
 * the form load expects. Backup keys are swapped together with the main ones, so they follow their
 * account.
 */
#include "workspaces/nutritionist/planner/nutritionist_planner_store.h"

namespace {

// The list keys: a list of texts, or one text (an INI file gives one item back as a text).
std::optional<QStringList> plannerTextList(const QVariant& v)
{
    // A key that was never written is an empty list, not damage.
    if (!v.isValid())
        return QStringList();
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() == QMetaType::QString)
        return v.toString().isEmpty() ? QStringList() : QStringList{v.toString()};
    if (v.typeId() == QMetaType::QVariantList) {
        QStringList out;
        // One item that is not a text rejects the whole list, so load reports the key instead of
        // dropping the item quietly.
        for (const QVariant& item : v.toList()) {
            if (item.typeId() != QMetaType::QString)
                return std::nullopt;
            out << item.toString();
        }
        return out;
    }
    return std::nullopt;
}

} // namespace

NutritionistPlannerStore::NutritionistPlannerStore(QSettings& prefs)
    : m_prefs(prefs)
{
}

const QStringList& NutritionistPlannerStore::keys()
{
    // claimFor moves exactly these keys, so a key handled by load and save but absent here would
    // stay behind when the account changes.
    static const QStringList all{kCustomFoods,   kHiddenFoods,   kMealsPerDay,         kDietTemplates,
                                 kClientDrafts,  kTemplateAssignments, kCommittedClients, kPinnedFoods};
    return all;
}

QString NutritionistPlannerStore::accountGroup(const QString& accountId)
{
    // Ids are the backend's; a slash would open a sub-group.
    QString id = accountId;
    id.replace(QLatin1Char('/'), QLatin1Char('_'));
    // Id "a/b" gives "nutritionist_planner_accounts/a_b".
    return QStringLiteral("nutritionist_planner_accounts/") + id;
}

void NutritionistPlannerStore::claimFor(const QString& accountId)
{
    const QString owner = m_prefs.value(QLatin1String(kOwner)).toString();
    if (owner == accountId)
        return;
    // Each key is joined by its backup name. The loop walks keys() and not the list it is growing.
    QStringList moved = keys();
    for (const QString& k : keys())
        moved << k + QLatin1String(kBackupSuffix);
    // With no owner recorded there is nobody to park values for: what the keys hold stays and
    // passes to the claiming account, except where its own group has a value.
    if (!owner.isEmpty()) {
        const QString group = accountGroup(owner) + QLatin1Char('/');
        for (const QString& k : moved) {
            const QVariant v = m_prefs.value(k);
            // A key the owner no longer has is also removed from his group, so an older parked
            // value can't come back later.
            if (v.isValid())
                m_prefs.setValue(group + k, v);
            else
                m_prefs.remove(group + k);
            m_prefs.remove(k);
        }
    }
    const QString mine = accountGroup(accountId) + QLatin1Char('/');
    for (const QString& k : moved) {
        const QVariant v = m_prefs.value(mine + k);
        if (v.isValid())
            m_prefs.setValue(k, v);
        else if (!owner.isEmpty())
            m_prefs.remove(k);
    }
    // Removing a group name removes everything under it, so this must follow the copy above.
    m_prefs.remove(accountGroup(accountId));
    m_prefs.setValue(QLatin1String(kOwner), accountId);
    m_prefs.sync();
}

PlannerData NutritionistPlannerStore::load(QStringList* damagedKeys)
{
    PlannerData d;
    auto text = [this](const char* key) { return m_prefs.value(QLatin1String(key)).toString().toUtf8(); };
    auto note = [&](const char* key, int skipped) {
        if (skipped <= 0)
            return;
        if (damagedKeys)
            *damagedKeys << QLatin1String(key);
        m_prefs.setValue(QLatin1String(key) + QLatin1String(kBackupSuffix), m_prefs.value(QLatin1String(key)));
    };
    auto textKey = [&](const char* key, auto read) {
        const QByteArray raw = text(key);
        int skipped = 0;
        // An absent or empty text leaves the field at its default and doesn't count as damage.
        if (!raw.isEmpty())
            read(raw, &skipped);
        note(key, skipped);
    };
    auto listKey = [&](const char* key, QStringList& field) {
        const auto list = plannerTextList(m_prefs.value(QLatin1String(key)));
        // An unreadable list leaves the field empty and counts as one skipped entry, which
        // triggers the backup.
        if (list)
            field = *list;
        note(key, list ? 0 : 1);
    };
    textKey(kCustomFoods, [&](const QByteArray& t, int* s) { d.customFoods = plannerjson::readFoods(t, s); });
    listKey(kHiddenFoods, d.hiddenFoodIds);
    textKey(kMealsPerDay, [&](const QByteArray& t, int* s) { d.clientMealsPerDay = plannerjson::readCounts(t, s); });
    textKey(kDietTemplates, [&](const QByteArray& t, int* s) { d.dietTemplates = plannerjson::readTemplates(t, s); });
    textKey(kClientDrafts, [&](const QByteArray& t, int* s) { d.clientDrafts = plannerjson::readDrafts(t, s); });
    textKey(kTemplateAssignments,
            [&](const QByteArray& t, int* s) { d.templateAssignments = plannerjson::readIdLists(t, s); });
    listKey(kCommittedClients, d.committedClientIds);
    textKey(kPinnedFoods, [&](const QByteArray& t, int* s) { d.pinnedFoodIds = plannerjson::readIdLists(t, s); });
    if (damagedKeys && !damagedKeys->isEmpty())
        m_prefs.sync();
    return d;
}

bool NutritionistPlannerStore::save(const QString& key, const PlannerData& d)
{
    // Stored as a string because load reads it with toString() and converts it back to UTF-8.
    auto put = [&](const QByteArray& text) { m_prefs.setValue(key, QString::fromUtf8(text)); };
    if (key == QLatin1String(kCustomFoods))
        put(plannerjson::foodsText(d.customFoods));
    else if (key == QLatin1String(kHiddenFoods))
        m_prefs.setValue(key, d.hiddenFoodIds);
    else if (key == QLatin1String(kPinnedFoods))
        put(plannerjson::idListsText(d.pinnedFoodIds));
    else if (key == QLatin1String(kMealsPerDay))
        put(plannerjson::countsText(d.clientMealsPerDay));
    else if (key == QLatin1String(kDietTemplates))
        put(plannerjson::templatesText(d.dietTemplates));
    else if (key == QLatin1String(kClientDrafts))
        put(plannerjson::draftsText(d.clientDrafts));
    else if (key == QLatin1String(kTemplateAssignments))
        put(plannerjson::idListsText(d.templateAssignments));
    else if (key == QLatin1String(kCommittedClients))
        m_prefs.setValue(key, d.committedClientIds);
    else
        return false;
    return synced();
}

bool NutritionistPlannerStore::synced()
{
    // setValue only buffers, so the status is read after the sync that does the writing.
    m_prefs.sync();
    return m_prefs.status() == QSettings::NoError;
}
