#pragma once

#include "core/utils/ordered_json.h"
#include "workspaces/owner/automation/owner_automation_widgets.h"

#include "kit/in_screen_spotlight.h"

#include <QComboBox>
#include <QCoroTask>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QPointer>
#include <QTime>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class ProviderContainer;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
struct AutomationTrigger;

// The automated-message builder page: a record to edit (none for a new automation) and whether
// its guided tour runs (only for a new one). Three steps: the trigger (or a ready-made model),
// its conditions (name, threshold), the message (placeholders, offer, delivery, send time, on or
// off). A save sends POST (new) or PUT (existing) and closes the page with true; a failure says
// "Errore: …" and stays, nothing typed lost.
class OwnerAutomationBuilderScreen : public QWidget {
    Q_OBJECT
public:
    OwnerAutomationBuilderScreen(ProviderContainer& container, std::optional<QVariantMap> record, bool runTour,
                                 QWidget* parent = nullptr);
    ~OwnerAutomationBuilderScreen() override;
    // A full page: as tall as the area it opens over.
    QSize sizeHint() const override;

    // The state.
    int step() const { return m_step; }
    QString triggerType() const;
    int threshold() const { return m_threshold; }
    bool isEdit() const { return m_record.has_value(); }
    bool isEnabledChoice() const { return m_enabled; }
    QStringList deliveryMethods() const { return m_methods; }
    std::optional<QString> sendHour() const { return m_sendHour; }
    std::optional<QString> linkedOfferId() const { return m_linkedOfferId; }
    bool isSaving() const { return m_saving; }
    int offerCount() const { return int(m_offers.size()); }
    int tourStep() const { return m_tourStep; }
    bool isTourRunning() const { return m_tourStep >= 0; }
    InScreenSpotlight* spotlight() const { return m_spotlight; }

    // The pieces (those of a step not shown are null).
    QPushButton* backButton() const { return m_back; }
    QLabel* titleLabel() const { return m_title; }
    QWidget* triggerChip() const { return m_chip; }
    AutomationStepIndicator* stepIndicator() const { return m_indicator; }
    QList<AutomationPickCard*> recipeCards() const { return m_recipeCards; }
    QList<AutomationPickCard*> triggerCards() const { return m_triggerCards; }
    QLineEdit* nameField() const { return m_name; }
    AutomationMessageField* messageField() const { return m_message; }
    QSlider* thresholdSlider() const { return m_slider; }
    QLabel* thresholdNumber() const { return m_number; }
    QLabel* summaryText() const { return m_summaryText; }
    AutomationActionButton* continueButton() const { return m_continue; }
    QList<AutomationVariableChip*> variableChips() const { return m_chips; }
    QList<AutomationVariableChip*> offerChips() const { return m_offerChips; }
    QComboBox* offerBox() const { return m_offerBox; }
    QList<AutomationDeliveryRow*> deliveryRows() const { return m_deliveryRows; }
    AutomationSwitch* sendHourSwitch() const { return m_hourSwitch; }
    QLabel* sendHourTitle() const { return m_hourTitle; }
    QPushButton* changeHourButton() const { return m_changeHour; }
    AutomationSwitch* enabledSwitch() const { return m_enabledSwitch; }
    AutomationActionButton* saveButton() const { return m_save; }

    // The actions.
    void selectRecipe(int index);
    void selectTrigger(int index);
    void goToStep(int index);
    void goBack();
    // Puts a placeholder in at the caret (the end while the caret is unknown).
    void insertVariable(const QString& placeholder);
    OJson body() const;
    QCoro::Task<> save();

private:
    // Builder (owner_automation_builder.cpp)
    void buildHeader(QVBoxLayout* col);
    void showStep();
    QWidget* buildTriggerStep();
    QWidget* buildConditionsStep();
    QWidget* buildSummaryCard();
    void refreshSummary();
    void refreshHeader();
    void parkFields();
    QCoro::Task<> loadOffers();
    void closePage(const QVariant& result);
    // Message step (owner_automation_message_step.cpp)
    QWidget* buildMessageStep();
    void refreshOffers();
    void refreshOfferChips();
    void refreshDelivery();
    void refreshSendHour();
    void refreshEnabled();
    void toggleMethod(const QString& key);
    QCoro::Task<> pickSendHour(bool change);
    // Tour (owner_automation_builder.cpp)
    void startTour();
    void showTourStep();
    void advanceTour();
    void finishTour();
    void syncTourToStep();
    void snack(const QString& text, int ms);

    QColor accent() const;

    ProviderContainer& m_container;
    std::optional<QVariantMap> m_record;
    int m_step = 0;
    const AutomationTrigger* m_trigger = nullptr;
    int m_threshold = 5;
    bool m_enabled = true;
    bool m_saving = false;
    QStringList m_methods;
    QList<QVariantMap> m_offers;
    std::optional<QString> m_linkedOfferId;
    std::optional<QString> m_sendHour;
    int m_tourStep = -1;
    bool m_pickingHour = false;

    QPushButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_chip = nullptr;
    QLabel* m_chipText = nullptr;
    AutomationStepIndicator* m_indicator = nullptr;
    QVBoxLayout* m_stepHost = nullptr;
    QPointer<QWidget> m_stepPage;
    QLineEdit* m_name = nullptr;
    AutomationMessageField* m_message = nullptr;

    // The pieces of the step shown.
    QPointer<QWidget> m_recipesBlock;
    QPointer<QWidget> m_triggersBlock;
    QList<AutomationPickCard*> m_recipeCards;
    QList<AutomationPickCard*> m_triggerCards;
    QPointer<QWidget> m_summaryCard;
    QPointer<QLabel> m_summaryText;
    QPointer<QSlider> m_slider;
    QPointer<QLabel> m_number;
    QPointer<QLabel> m_valueLabel;
    QPointer<AutomationActionButton> m_continue;
    QPointer<QWidget> m_chipsRow;
    QList<AutomationVariableChip*> m_chips;
    QPointer<QWidget> m_offerBlock;
    QPointer<QComboBox> m_offerBox;
    QPointer<QWidget> m_offerChipsBlock;
    QList<AutomationVariableChip*> m_offerChips;
    QList<AutomationDeliveryRow*> m_deliveryRows;
    QPointer<AutomationSwitch> m_hourSwitch;
    QPointer<QLabel> m_hourIcon;
    QPointer<QLabel> m_hourTitle;
    QPointer<QLabel> m_hourSubtitle;
    QPointer<QPushButton> m_changeHour;
    QPointer<QWidget> m_enabledCard;
    QPointer<AutomationSwitch> m_enabledSwitch;
    QPointer<QLabel> m_enabledIcon;
    QPointer<QLabel> m_enabledTitle;
    QPointer<QLabel> m_enabledSubtitle;
    QPointer<AutomationActionButton> m_save;

    QPointer<InScreenSpotlight> m_spotlight;
};
