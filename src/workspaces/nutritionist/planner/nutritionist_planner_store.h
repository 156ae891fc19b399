#pragma once

#include "workspaces/nutritionist/planner/nutritionist_planner_records.h"

#include <QSettings>
#include <QStringList>

// Everything the planner keeps on this PC, as its eight preference keys hold it.
struct PlannerData {
    QList<PlannerFoodItem> customFoods;             // oldest first
    QStringList hiddenFoodIds;
    QMap<QString, QStringList> pinnedFoodIds;       // pin scope -> food ids in pinning order
    QMap<QString, int> clientMealsPerDay;           // "<client id>|<day index>" -> 1..8
    QList<PlannerDietTemplate> dietTemplates;       // creation order
    QMap<QString, PlannerWeekPlan> clientDrafts;
    QMap<QString, QStringList> templateAssignments; // standard id -> client ids
    QStringList committedClientIds;

    bool operator==(const PlannerData&) const = default;
};

// The eight keys in the preference store. They keep their names for the account that owns
// them (the owner key); another account's values wait in a group of his id.
class NutritionistPlannerStore {
public:
    explicit NutritionistPlannerStore(QSettings& prefs);

    static const QStringList& keys();
    static constexpr const char* kCustomFoods = "nutritionist_custom_foods";
    static constexpr const char* kHiddenFoods = "nutritionist_hidden_foods";
    static constexpr const char* kPinnedFoods = "nutritionist_pinned_foods";
    static constexpr const char* kMealsPerDay = "nutritionist_meals_per_day";
    static constexpr const char* kDietTemplates = "nutritionist_diet_templates";
    static constexpr const char* kClientDrafts = "nutritionist_client_drafts";
    static constexpr const char* kTemplateAssignments = "nutritionist_template_assignments";
    static constexpr const char* kCommittedClients = "nutritionist_committed_clients";
    static constexpr const char* kOwner = "nutritionist_planner_owner";
    // A key's unreadable value is kept under the key with this after it.
    static constexpr const char* kBackupSuffix = "_backup";
    static QString accountGroup(const QString& accountId);

    // Makes the keys the account's own: a previous owner's values move into his group and the
    // account's own group, if any, comes back. Nothing is lost.
    void claimFor(const QString& accountId);
    // Reads all eight keys. Unreadable entries are skipped and the rest kept; each key that
    // had some is listed in damagedKeys and its raw value copied to its backup key.
    PlannerData load(QStringList* damagedKeys);
    // Rewrites one key from data; false when the store reports an error after writing.
    bool save(const QString& key, const PlannerData& data);

private:
    bool synced();

    QSettings& m_prefs;
};
