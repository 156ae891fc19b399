#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <functional>

class QLineEdit;
class QListView;
class QPushButton;

namespace exerciseswap {
// The muscle groups of the library: distinct, non-empty, in code-unit order.
QStringList muscleGroups(const QJsonArray& library);
// Library entries in their order, leaving out the exercise's own name, outside the selected
// group (none selected: every group) or without the lower-cased search text in the name.
QList<QJsonObject> candidates(const QJsonArray& library, const QString& exerciseName,
                              const QString& group, const QString& searchLower);
// The exercise with a new name and muscle group and all its sets open again; every other key
// (sets, reps, rest, videos, alternatives) stays.
QJsonObject swapped(const QJsonObject& exercise, const QString& name, const QString& muscleGroup);
} // namespace exerciseswap

// The rows of either panel: a name and, below it, a muscle in small grey text.
class SwapCandidateModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setItems(QList<QJsonObject> items, QString muscleKey);
    const QList<QJsonObject>& items() const { return m_items; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<QJsonObject> m_items;
    QString m_muscleKey;
};

// The swap dialog's content: the workout's alternatives for an exercise, or, without any, the
// gym's library with a search field and muscle-group chips. choose is called with the picked
// entry and whether it came from the alternatives; the panel then closes its sheet.
class ExerciseSwapPanel : public QWidget {
    Q_OBJECT
public:
    using Choose = std::function<void(const QJsonObject& entry, bool alternative)>;
    // Alternatives panel.
    ExerciseSwapPanel(const QString& exerciseName, QList<QJsonObject> alternatives, Choose choose,
                      QWidget* parent = nullptr);
    // Library panel.
    ExerciseSwapPanel(const QString& exerciseName, const QJsonArray& library,
                      const QString& muscleGroup, Choose choose, QWidget* parent = nullptr);

    bool isLibraryPanel() const { return m_libraryMode; }
    QString selectedGroup() const { return m_group; }
    SwapCandidateModel* model() const { return m_model; }
    QListView* list() const { return m_list; }

private:
    void buildFrame(const QString& exerciseName);
    void refreshCandidates();
    void pick(int row);

    bool m_libraryMode = false;
    QString m_exerciseName;
    QJsonArray m_library;
    QString m_group;
    QString m_search;
    Choose m_choose;
    SwapCandidateModel* m_model = nullptr;
    QListView* m_list = nullptr;
    QList<QPushButton*> m_chips;
};
