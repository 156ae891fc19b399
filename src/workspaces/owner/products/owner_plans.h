#pragma once

#include "workspaces/owner/products/owner_plan_record.h"
#include "workspaces/owner/products/owner_zone_context.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class OwnerProductsZone;
class OwnerStatusPill;
class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// A plan's card, 168 wide: status pill and delete, name, price with its period, IVA line and
// subscribers; an inactive plan at 55 %. Without actions it is the editor's preview. The actions
// get the plan the card shows when tapped.
class OwnerPlanCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 168;
    using Action = std::function<void(const QVariantMap& plan)>;
    OwnerPlanCard(const QVariantMap& plan, std::optional<int> defaultIva, bool pricesIncludeIva,
                  Action onTap, Action onDelete, QWidget* parent = nullptr);
    // Shows another plan, or the same plan's new figures, in place.
    void setPlan(const QVariantMap& plan, std::optional<int> defaultIva, bool pricesIncludeIva);
    QVariantMap plan() const { return m_plan; }
    QString nameText() const;
    QString priceText() const;
    QString suffixText() const;
    // Empty when the card has no IVA line.
    QString ivaText() const;
    QString subscribersText() const;
    QString statusText() const;
    QPushButton* deleteButton() const { return m_delete; }
    void tap();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QVariantMap m_plan;
    Action m_onTap;
    OwnerStatusPill* m_pill;
    QLabel* m_name;
    QBoxLayout* m_priceRow;
    QLabel* m_price;
    QLabel* m_suffix;
    QLabel* m_iva;
    QLabel* m_subscribers;
    QString m_status;
    QPushButton* m_delete;
};

// The plan editor, the content of its sheet: "Anteprima", the fields and the save button.
class OwnerPlanEditor : public QWidget {
    Q_OBJECT
public:
    using SaveAction = std::function<QCoro::Task<bool>(const OJson& body)>;
    OwnerPlanEditor(const std::optional<QVariantMap>& plan, std::optional<int> defaultIva,
                    bool pricesIncludeIva, SaveAction save, QWidget* parent = nullptr);

    bool isEditing() const { return m_plan.has_value(); }
    PlanEditorValues values() const;
    OwnerPlanCard* preview() const { return m_preview; }
    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QComboBox* durationBox() const { return m_duration; }
    QLineEdit* monthlyField() const { return m_monthly; }
    QLineEdit* quarterField() const { return m_quarter; }
    QLineEdit* semesterField() const { return m_semester; }
    QLineEdit* annualField() const { return m_annual; }
    QComboBox* installmentsBox() const { return m_installments; }
    QLineEdit* trialField() const { return m_trial; }
    QPlainTextEdit* featuresField() const { return m_features; }
    QComboBox* ivaBox() const { return m_iva; }
    QLineEdit* categoryField() const { return m_category; }
    QLabel* nameError() const { return m_nameError; }
    QLabel* priceError() const { return m_priceError; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* closeButton() const { return m_close; }
    // The price field shown for the chosen duration.
    QLineEdit* shownPriceField() const;
    QString titleText() const;
    // The whole form's height, so the sheet grows to it (up to its limit) before scrolling.
    QSize sizeHint() const override;

    // Checks the fields and sends the body; nothing is sent while a field is wrong.
    QCoro::Task<> save();

private:
    void refresh();

    std::optional<QVariantMap> m_plan;
    std::optional<int> m_defaultIva;
    bool m_pricesIncludeIva;
    SaveAction m_save;
    QLabel* m_title;
    QWidget* m_body;
    QPushButton* m_close;
    QVBoxLayout* m_previewHost;
    OwnerPlanCard* m_preview = nullptr;
    QLineEdit* m_name;
    QLabel* m_nameError;
    QPlainTextEdit* m_description;
    QComboBox* m_duration;
    int m_unlistedDuration = 0;
    QWidget* m_monthlyRow;
    QWidget* m_quarterRow;
    QWidget* m_semesterRow;
    QWidget* m_annualRow;
    QLineEdit* m_monthly;
    QLineEdit* m_quarter;
    QLineEdit* m_semester;
    QLineEdit* m_annual;
    QComboBox* m_installments;
    QLabel* m_priceError;
    QLineEdit* m_trial;
    QPlainTextEdit* m_features;
    QComboBox* m_iva;
    QLineEdit* m_category;
    QPushButton* m_saveButton;
    bool m_saving = false;
};

// The plans of the products zone: their cards and add card in the zone's plans section, the
// editor sheet, the deletion.
class OwnerPlans : public QObject {
    Q_OBJECT
public:
    OwnerPlans(OwnerProductsZone* zone, OwnerZoneContext context);

    void setPlans(const QList<QVariantMap>& plans, std::optional<int> defaultIva, bool pricesIncludeIva);
    QList<OwnerPlanCard*> cards() const;
    QString addCardLabel() const;
    // Opens the editor sheet on a plan, or for a new plan.
    void showPlanModal(const std::optional<QVariantMap>& plan = std::nullopt);
    OwnerPlanEditor* editor() const { return m_editor; }
    // Confirmation, DELETE, forced reload.
    QCoro::Task<> deletePlan(QVariantMap plan);

private:
    QCoro::Task<bool> sendPlan(std::optional<QString> id, OJson body);

    QPointer<OwnerProductsZone> m_zone;
    OwnerZoneContext m_context;
    QList<QVariantMap> m_plans;
    std::optional<int> m_defaultIva;
    bool m_pricesIncludeIva = true;
    QPointer<OwnerPlanEditor> m_editor;
};
