#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The centre column while a workout is built: its title, the exercises dropped from the
// library and the close control. A first form until the full builder takes its place.
class WorkoutBuilderPanel : public QWidget {
    Q_OBJECT
public:
    explicit WorkoutBuilderPanel(QWidget* parent = nullptr);

    QLineEdit* titleField() const { return m_title; }
    QPushButton* closeButton() const { return m_close; }
    QWidget* dropZone() const { return m_drop; }
    bool isDragOver() const { return m_dragOver; }
    // Shows the builder's data: editing (an existing workout) or creation.
    void present(bool editing, const QString& title, const QList<QJsonObject>& exercises);
    QStringList exerciseNames() const;

Q_SIGNALS:
    void closeRequested();
    void titleEdited(const QString& title);
    void exerciseDropped(const QJsonObject& exercise);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_heading = nullptr;
    QLineEdit* m_title = nullptr;
    QPushButton* m_close = nullptr;
    QWidget* m_drop = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_hint = nullptr;
    QStringList m_names;
    bool m_dragOver = false;
};
