#pragma once

#include "workspaces/trainer/workouts/workout_builder_rules.h"

#include <QAbstractListModel>
#include <QJsonObject>
#include <QLineEdit>
#include <QList>
#include <QWidget>

#include <functional>

class BusyButton;
class BuilderExerciseCard;
#include <QLabel>
class QMimeData;
class QPushButton;
class QVBoxLayout;
class QVariantAnimation;

// The small numeric input of the builder and the edit sheet: centred, no border; every change
// of its text goes to the callback (which ignores a text that is no accepted number).
class WorkoutMiniInput : public QLineEdit {
    Q_OBJECT
public:
    WorkoutMiniInput(const QString& text, std::function<void(const QString&)> changed, QWidget* parent = nullptr);
};

// The builder's exercises in order; the cards follow its rows.
class BuilderExerciseModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Qt's rule: the row lands before destinationChild, which is the builder's index rule.
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                  int destinationChild) override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;
    void append(const trainerworkouts::BuilderExercise& exercise);
    void reset(const QList<trainerworkouts::BuilderExercise>& exercises);
    const QList<trainerworkouts::BuilderExercise>& exercises() const { return m_items; }
    trainerworkouts::BuilderExercise& at(int row) { return m_items[row]; }
    // Every rest at once (the "Tutti:" input).
    void setAllRests(int rest);

private:
    QList<trainerworkouts::BuilderExercise> m_items;
};

// The drop zone under the cards: library rows dropped here are appended.
class BuilderDropZone : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLookMs = 200;
    explicit BuilderDropZone(QWidget* parent = nullptr);
    bool isDragOver() const { return m_over; }
    QString text() const;
    QVariantAnimation* look() const { return m_look; }

Q_SIGNALS:
    void dropped(const QJsonObject& payload);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setOver(bool over);

    bool m_over = false;
    qreal m_t = 0.0;
    QVariantAnimation* m_look = nullptr;
};

// The centre column while a workout is built or edited: title, duration, difficulty, the
// exercise cards (reordered by their handle) and the save button.
class WorkoutBuilderPanel : public QWidget {
    Q_OBJECT
public:
    // A card's handle starts its drag through this (tests record it instead).
    using CardDragStarter = std::function<void(QWidget* card, QMimeData* data)>;
    static constexpr char kCardMimeType[] = "application/x-corvanta-builder-card";

    explicit WorkoutBuilderPanel(QWidget* parent = nullptr);

    QLineEdit* titleField() const { return m_title; }
    QLineEdit* durationField() const { return m_duration; }
    QPushButton* closeButton() const { return m_close; }
    BuilderDropZone* dropZone() const { return m_drop; }
    QWidget* cardList() const { return m_cardList; }
    BusyButton* saveButton() const { return m_save; }
    QLineEdit* restAllField() const { return m_restAll; }
    QLabel* countLabel() const { return m_count; }
    QPushButton* difficultyPill(const QString& value) const;
    bool isDragOver() const;
    QString heading() const;

    // Opens on a new workout (editing false) or on a stored one.
    void load(bool editing, const QString& title, const QString& duration, const QString& difficulty,
              const QList<trainerworkouts::BuilderExercise>& exercises);
    QString difficulty() const { return m_difficulty; }
    void setDifficulty(const QString& value);
    BuilderExerciseModel* model() const { return m_model; }
    const QList<trainerworkouts::BuilderExercise>& exercises() const { return m_model->exercises(); }
    QStringList exerciseNames() const;
    QList<BuilderExerciseCard*> cards() const { return m_cards; }
    void append(const trainerworkouts::BuilderExercise& exercise);
    void removeAt(int index);
    // A card released at newIndex (the gap before the card now there).
    void release(int oldIndex, int newIndex);
    // The gap a drop at y of the card list falls in.
    int gapAt(int y) const;

    static void setCardDragStarter(CardDragStarter starter);
    static int cardIndexOf(const QMimeData* data);
    void startCardDrag(BuilderExerciseCard* card);

Q_SIGNALS:
    void closeRequested();
    void titleEdited(const QString& title);
    void exerciseDropped(const QJsonObject& exercise);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onRowsChanged();
    void refreshHeader();
    void refreshSave();

    bool m_editing = false;
    QString m_difficulty = QStringLiteral("intermediate");
    BuilderExerciseModel* m_model = nullptr;
    QLabel* m_heading = nullptr;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_duration = nullptr;
    QPushButton* m_close = nullptr;
    QList<QPushButton*> m_pills;
    QLabel* m_count = nullptr;
    QWidget* m_restAllBox = nullptr;
    QLineEdit* m_restAll = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_cardList = nullptr;
    QVBoxLayout* m_cardLayout = nullptr;
    QList<BuilderExerciseCard*> m_cards;
    BuilderDropZone* m_drop = nullptr;
    BusyButton* m_save = nullptr;
};

// One exercise of the builder: its header, and when expanded its rest and per-set reps.
class BuilderExerciseCard : public QWidget {
    Q_OBJECT
public:
    BuilderExerciseCard(WorkoutBuilderPanel* panel, int index, QWidget* parent);

    int index() const { return m_index; }
    QString key() const { return m_key; }
    bool isExpanded() const { return m_expanded; }
    int repsRevision() const { return m_revision; }
    void setExpanded(bool expanded);
    // Follows the card's row; a new identity starts again collapsed.
    void sync(int index);
    QWidget* handle() const { return m_handle; }
    QPushButton* removeButton() const { return m_remove; }
    QLineEdit* restField() const;
    QList<QLineEdit*> repFields() const;
    QList<QPushButton*> removeSetButtons() const;
    QPushButton* allSetsChip() const;
    QPushButton* addSetButton() const;
    QString nameText() const;
    QString muscleText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    trainerworkouts::BuilderExercise& exercise() const;
    void rebuild();
    void rebuildBody();
    void restyle();

    WorkoutBuilderPanel* m_panel = nullptr;
    int m_index = 0;
    QString m_key;
    bool m_expanded = false;
    int m_revision = 0;
    int m_styled = -1;
    QPoint m_pressAt;
    QLabel* m_badge = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_muscle = nullptr;
    QLabel* m_arrow = nullptr;
    QPushButton* m_remove = nullptr;
    QLabel* m_handle = nullptr;
    QWidget* m_body = nullptr;
};
