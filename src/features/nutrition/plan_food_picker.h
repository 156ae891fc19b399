/*
 * Declares a sheet widget that settles on one food and a whole number of grams, and a coroutine
 * that opens it and hands back the pair. The widget keeps two pieces of state, the selected food
 * and the grams, which the search view, portion editor and summary labels work around. Its
 * accessors return live child widgets, so a caller can read or drive the sheet without a second
 * copy of its state.
 */
#pragma once

#include "core/platform/provider_container.h"
#include "features/nutrition/food_catalogue.h"

#include <QCoroTask>
#include <QMetaType>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

// Forward declarations are enough here because the header holds these types by pointer; OffFood
// needs its full definition, since it sits inside a std::optional.
class ArmedTimer;
class FoodSearchRun;
class FoodResultModel;
class PrimaryButton;
class ProgressRing;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TimerSource;

// The picker's answer: a food and its whole grams.
struct PickedPlanFood {
    OffFood food;
    int grams = 100;
};
// Lets the answer travel inside a QVariant; the macro needs the complete type and has to stand at
// global scope.
Q_DECLARE_METATYPE(PickedPlanFood)

// How many grams of a food go into a planned meal; a search for another food first, if wanted.
class PlanFoodPickerSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{350};
    static constexpr int kPresets[] = {50, 80, 100, 150, 200, 250};

    PlanFoodPickerSheet(ProviderContainer& container, std::optional<OffFood> food, int initialGrams,
                        QWidget* parent = nullptr);
    ~PlanFoodPickerSheet() override;

    // Returns a reference into the sheet, so copy the food if it must outlive the widget or a
    // later selection.
    const std::optional<OffFood>& selectedFood() const { return m_selected; }
    int grams() const { return m_grams; }
    QString title() const;
    bool isSearching() const;
    std::optional<QString> message() const;
    // What the search view's body shows: "spinner", "message", "results" or "hint".
    QString bodyShown() const;
    QString hintText() const;

    QLineEdit* searchField() const { return m_field; }
    QListView* resultList() const { return m_list; }
    FoodResultModel* results() const { return m_model; }
    QToolButton* headerButton() const { return m_headerButton; }
    QLineEdit* gramsField() const { return m_gramsField; }
    // The list is a copy, but its pointers lead to the sheet's own buttons.
    QList<QPushButton*> presetChips() const { return m_chips; }
    QLabel* summaryGrams() const { return m_summaryGrams; }
    QLabel* summaryKcal() const { return m_summaryKcal; }
    // "P 0g", "C 11g", "G 0g".
    QStringList miniMacroTexts() const;
    PrimaryButton* addButton() const { return m_add; }

    void onChanged(const QString& text);
    void selectFood(const OffFood& food);
    void backToSearch();
    void setGrams(int grams);

Q_SIGNALS:
    void searchFinished();

protected:
    // Sees a widget's events only after installEventFilter() on that widget; returning true stops
    // the event there.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildSearchView();
    QWidget* buildPortionEditor();
    QWidget* miniMacro(const QString& letter, int value, const QColor& color);
    void buildBody();
    void renderEditor();
    void render();

    // Held by reference, so the container must outlive the sheet.
    ProviderContainer& m_container;
    FoodSearchRun* m_search;
    std::optional<OffFood> m_selected;
    int m_grams = 100;

    QToolButton* m_headerButton = nullptr;
    QLabel* m_title = nullptr;
    QStackedWidget* m_views = nullptr;
    QLineEdit* m_field = nullptr;
    QStackedWidget* m_body = nullptr;
    ProgressRing* m_spinner = nullptr;
    QLabel* m_messageLabel = nullptr;
    QListView* m_list = nullptr;
    FoodResultModel* m_model = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_foodName = nullptr;
    QLabel* m_foodBrand = nullptr;
    QLineEdit* m_gramsField = nullptr;
    QList<QPushButton*> m_chips;
    QLabel* m_summaryGrams = nullptr;
    QLabel* m_summaryKcal = nullptr;
    QWidget* m_miniRow = nullptr;
    QList<QLabel*> m_miniLabels;
    PrimaryButton* m_add = nullptr;
};

// Opens the picker over context; the food and grams, or nothing when the client backs out.
QCoro::Task<std::optional<PickedPlanFood>> showPlanFoodPicker(QWidget* context, ProviderContainer& container,
                                                              std::optional<OffFood> food, int initialGrams);
