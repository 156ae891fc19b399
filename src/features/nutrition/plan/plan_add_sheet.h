/*
 * Declares an add sheet with a single list view, and the model whose rows mix headings, recipes
 * and foods. The sheet keeps the query, the suggestions switch and the active filters as its own
 * state beside a food search object. Its longer flows (tapping an item, asking for a slot, saving,
 * scanning) are coroutines, with two signals to announce that a search or a flow has ended.
 */
#pragma once

#include "core/platform/provider_container.h"
#include "features/nutrition/diet_host.h"
#include "features/nutrition/food_catalogue.h"
#include "features/nutrition/recipes.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class ArmedTimer;
class FoodSearchRun;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;
class TimerSource;

// The add sheet's rows: section headers, recipes and foods, painted by one delegate.
class PlanAddRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Kind { Header, Recipe, Food };
    // Starting one above Qt::UserRole keeps these roles clear of the ones Qt itself asks for, such
    // as DisplayRole.
    enum Role { KindRole = Qt::UserRole + 1, TitleRole, SubtitleRole, FiguresRole, EmojiRole };
    struct Row {
        Kind kind;
        QString title;
        QString subtitle;
        QString figures;
        QString emoji;
        // Borrowed pointer, null by default; the suggestion it points at has to outlive the row.
        const RecipeSuggestion* recipe = nullptr;
        // The default -1 stands for no food, since 0 is a valid list position.
        int food = -1;
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void setRows(QList<Row> rows);
    // The reference points into m_rows, so it must not be kept across a change of the rows; i has
    // to be within range.
    const Row& rowAt(int i) const { return m_rows.at(i); }

private:
    QList<Row> m_rows;
};

// Adds one item to one weekday of the plan: a catalogue food with a portion, a suggested
// recipe, or a meal the camera read.
class PlanAddSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{350};

    PlanAddSheet(ProviderContainer& container, DietHost host, int dayIndex, QString dayName,
                 QWidget* parent = nullptr);
    ~PlanAddSheet() override;

    // Opens the sheet over context, not awaited.
    static void open(QWidget* context, ProviderContainer& container, DietHost host, int dayIndex,
                     QString dayName);

    QString title() const;
    // The sheet asks for its full height (set when opened).
    QSize sizeHint() const override;
    // Only stores the number and triggers no new layout, so set it before the sheet is measured.
    void setTallHeight(int h) { m_tall = h; }
    QLineEdit* searchField() const { return m_field; }
    QCheckBox* suggestionsSwitch() const { return m_switch; }
    QListView* list() const { return m_list; }
    PlanAddRowsModel* rows() const { return m_model; }
    // "spinner", "hint", "list" or "message"; the message's text.
    QString bodyShown() const;
    QString messageText() const;
    QList<const RecipeSuggestion*> filteredRecipes() const;
    const QList<OffFood>& foodResults() const;
    QStringList activeFilters() const { return m_filters; }

    void onSearchChanged(const QString& text);
    void toggleFilter(const QString& label);
    // The arguments are taken by value because a coroutine can outlive its caller's temporaries; a
    // reference could dangle after the first suspension.
    QCoro::Task<> onFoodTap(OffFood food, int initialGrams = 100);
    QCoro::Task<> onRecipeTap(RecipeSuggestion recipe);
    // The optional keeps an absent answer distinct from an empty string.
    QCoro::Task<std::optional<QString>> askMealSlot();
    QCoro::Task<> saveAndClose(QString name, int calories, int protein, int carbs, int fat, QString slot);
    QCoro::Task<> openScanner();
    QCoro::Task<> handlePhotoResult(QByteArray bytes);
    QCoro::Task<> handleBarcodeResult(QString code);

Q_SIGNALS:
    void searchFinished();
    void flowFinished();

private:
    void render();
    void activate(const QModelIndex& index);

    // Held by reference, so the container must outlive the sheet.
    ProviderContainer& m_container;
    DietHost m_host;
    int m_dayIndex;
    QString m_dayName;
    FoodSearchRun* m_search;
    QString m_query;
    bool m_suggestions = true;
    QStringList m_filters;
    int m_tall = 0;

    QLineEdit* m_field;
    QCheckBox* m_switch;
    QWidget* m_pillRow;
    QList<QAbstractButton*> m_pills;
    QStackedWidget* m_body;
    QLabel* m_message;
    QListView* m_list;
    PlanAddRowsModel* m_model;
};
