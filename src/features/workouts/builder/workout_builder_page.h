#pragma once

#include "features/workouts/builder/workout_draft.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class ProviderContainer;
class PrimaryButton;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QVariantAnimation;
class SecondaryButton;
class TintButton;
class BuilderLibraryStep;
class BuilderConfigStep;

// The full-window page in which a client creates or edits a workout: basics, exercise choice
// from the gym's library, configuration, then the save.
class WorkoutBuilderPage : public QWidget {
    Q_OBJECT
public:
    struct Args {
        std::optional<QJsonObject> existing;   // edit mode when present
        std::function<void()> onSaved;         // once, after a successful save
        std::function<void()> close;           // closes this page (and only it)
    };
    static constexpr int kSnackMs = 4000;

    WorkoutBuilderPage(ProviderContainer& container, Args args, QWidget* parent = nullptr);
    ProviderContainer& container() const { return m_container; }
    ~WorkoutBuilderPage() override;

    bool isEditing() const { return m_args.existing.has_value(); }
    int step() const { return m_step; }
    bool isSaving() const { return m_saving; }
    bool titleError() const { return m_titleError; }
    bool exercisesError() const { return m_exercisesError; }
    std::optional<QString> selectedFocus() const { return m_selectedFocus; }
    WorkoutDraft& draft() { return m_draft; }
    const QList<QJsonObject>& library() const { return m_library; }
    bool isLoadingLibrary() const { return m_loadingLibrary; }
    // The horizontal offset of the primary button's wiggle now.
    qreal wiggleOffset() const { return m_wiggleOffset; }
    bool isWiggling() const;

    void setCloseAction(std::function<void()> close) { m_args.close = std::move(close); }
    void nextStep();
    void prevStep();
    // Step 3 tells which of its fields hold a refused value; a save waits until none does.
    void setRefusedFields(int count) { m_refusedFields = count; }

    // Library choice (step 2).
    bool isSelected(const QString& name) const;
    void toggleExercise(const QJsonObject& item);
    // Any change of the draft's exercises: redraw what shows them.
    void exercisesChanged();
    void showBuilderSnack(const QString& text);

    // The wiggle's offset at a point 0..1 of its run.
    static qreal wiggleAt(qreal progress);

Q_SIGNALS:
    void stepChanged(int step);
    void savingChanged(bool saving);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildStep1();
    void refreshStep1();
    void refreshChrome();
    void showStep(int step);
    void triggerWiggle();
    void placePrimary();
    void closeSelf();
    QCoro::Task<> loadLibrary();
    QCoro::Task<> save();

    ProviderContainer& m_container;
    Args m_args;
    WorkoutDraft m_draft;
    int m_step = 0;
    bool m_saving = false;
    bool m_titleError = false;
    bool m_exercisesError = false;
    int m_refusedFields = 0;
    std::optional<QString> m_selectedFocus;
    QList<QJsonObject> m_library;
    bool m_loadingLibrary = true;
    qreal m_wiggleOffset = 0;

    QVariantAnimation* m_wiggle;
    QWidget* m_dots;
    QStackedWidget* m_stack;
    QLineEdit* m_titleField = nullptr;
    QLabel* m_titleCaption = nullptr;
    QList<TintButton*> m_focusCards;
    QList<TintButton*> m_levelPills;
    QList<TintButton*> m_durationChips;
    BuilderLibraryStep* m_libraryStep = nullptr;
    BuilderConfigStep* m_configStep = nullptr;
    QWidget* m_bottomBar;
    SecondaryButton* m_back;
    PrimaryButton* m_primary;
};
