#pragma once

#include "core/platform/provider_container.h"
#include "features/nutrition/diet_host.h"
#include "features/nutrition/food_catalogue.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class ArmedTimer;
class FoodSearchRun;
class PrimaryButton;
class ProgressRing;
class QLabel;
class QLineEdit;
class QListView;
class QToolButton;
class TimerSource;

// Where the food sheets' debounce timers come from (Qt timers; tests move a manual clock).
extern const Provider<TimerSource> foodSearchTimersProvider;

// The search the food sheets run: built-in foods and the client's backend (may throw when the
// search cannot start at all).
struct FoodSearchService {
    std::function<QCoro::Task<QList<OffFood>>(QString query)> search;
};
extern const Provider<FoodSearchService> foodSearchServiceProvider;

// A search through foodSearchServiceProvider, read at each search.
std::function<QCoro::Task<QList<OffFood>>(QString query)>
foodServiceSearch(ProviderContainer& container);

// One picked food; the recap edits it in place.
struct SelectedFoodEntry {
    OffFood food;
    int grams = 100;
    QString mealType = QStringLiteral("pranzo");
};

// The picked foods in picking order, shared by the search sheet and its recap.
struct FoodSelection {
    QList<std::shared_ptr<SelectedFoodEntry>> entries;
    // What the last batch logged and could not log.
    int lastLogged = 0;
    int lastFailed = 0;
    int indexOf(const OffFood& food) const;
};

// The result rows of a food search, with their thumbnails (loaded on demand).
class FoodResultModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { FoodNameRole = Qt::UserRole + 1, BrandRole, MacroLineRole, SelectedRole, ThumbRole };

    explicit FoodResultModel(QObject* parent = nullptr);
    void setFoods(QList<OffFood> foods);
    const QList<OffFood>& foods() const { return m_foods; }
    // Which rows count as selected (re-asked on selectionChanged()).
    void setSelectedTest(std::function<bool(const OffFood&)> test);
    void selectionChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<OffFood> m_foods;
    std::function<bool(const OffFood&)> m_selected;
    mutable QSet<QString> m_requested;
};

// Paints a result as a card: thumbnail, name, brand, the kcal and macro line and, in the search
// sheet, the selection icon (in the picker, a chevron).
class FoodResultDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Style { selectable, chevron };
    explicit FoodResultDelegate(Style style, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The selection icon's area inside a row's rectangle.
    static QRect toggleRect(const QRect& row);

private:
    Style m_style;
};

// "—" or the value with one decimal below 10, none from 10 up, and " g".
QString formatFoodGrams(std::optional<double> value);
// "—" or value × 1000 rounded (halves away from zero) and " mg".
QString formatFoodMilligrams(std::optional<double> value);

// The facts of one food per 100 g; its button toggles the food's selection.
class FoodDetailSheet : public QWidget {
    Q_OBJECT
public:
    FoodDetailSheet(OffFood food, bool selected, std::function<void()> onToggle,
                    QWidget* parent = nullptr);
    PrimaryButton* toggleButton() const { return m_toggle; }
    // Label → value text of every row shown, in order; section titles as they read.
    QList<QPair<QString, QString>> rows() const { return m_rows; }
    QStringList sectionTitles() const { return m_sections; }

private:
    QWidget* detailSection(const QString& title, const QList<QWidget*>& rows);
    QWidget* detailRow(const QString& label, const QString& value, const QColor& color,
                       bool bold = false);

    OffFood m_food;
    std::function<void()> m_onToggle;
    PrimaryButton* m_toggle;
    QList<QPair<QString, QString>> m_rows;
    QStringList m_sections;
};

// Finds foods by name, shows their facts, collects several and hands them to the recap, which
// logs them to today's diary.
class FoodSearchSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{400};

    // Foods picked go under mealType ("pranzo" when empty) until the recap changes it.
    FoodSearchSheet(ProviderContainer& container, DietHost host, QWidget* parent = nullptr,
                    QString mealType = {});
    ~FoodSearchSheet() override;

    QLineEdit* searchField() const { return m_field; }
    QListView* resultList() const { return m_list; }
    FoodResultModel* results() const { return m_model; }
    PrimaryButton* continueButton() const { return m_continue; }
    bool isLoading() const;
    QString message() const;
    // The note on foods a batch did not log ("2 alimenti non registrati"), empty otherwise.
    QString unloggedText() const;
    const std::shared_ptr<FoodSelection>& selection() const { return m_selection; }
    // Answers taken and answers dropped as older than the newest search.
    int answersApplied() const;
    int answersDropped() const;

    void onChanged(const QString& text);
    bool isSelected(const OffFood& food) const;
    void toggleSelect(const OffFood& food);
    QCoro::Task<> openFoodDetail(OffFood food);
    QCoro::Task<> openRecap();

Q_SIGNALS:
    void searchFinished();
    void recapFinished();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();

    ProviderContainer& m_container;
    DietHost m_host;
    QString m_mealType;
    FoodSearchRun* m_search;
    int m_unlogged = 0;
    bool m_focused = false;
    std::shared_ptr<FoodSelection> m_selection;

    QLineEdit* m_field;
    QToolButton* m_clear;
    ProgressRing* m_spinner;
    QLabel* m_messageLabel;
    QListView* m_list;
    FoodResultModel* m_model;
    QLabel* m_unloggedLabel;
    PrimaryButton* m_continue;
};

// Opens the food search over context as a diet sheet; ends when it closes.
QCoro::Task<> showFoodSearchSheet(QWidget* context, ProviderContainer& container, DietHost host,
                                  QString mealType = {});
