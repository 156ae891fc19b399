#include "workspaces/trainer/workouts/workout_builder_panel.h"

#include "core/theme/theme.h"
#include "workspaces/trainer/workouts/workouts_list_models.h"
#include "workspaces/trainer/workouts/workouts_rules.h"
#include "workspaces/trainer/workouts/workouts_widgets.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui = workoutsui;

WorkoutBuilderPanel::WorkoutBuilderPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("workoutBuilder"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#workoutBuilder { background: %1; border-radius: 20px; }")
                      .arg(AppColors::white(0.03).name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 14, 16, 16);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    m_heading = ui::label(QStringLiteral("Nuovo Workout"), 16, 700, AppColors::text, this);
    m_heading->setObjectName(QStringLiteral("builderHeading"));
    head->addWidget(m_heading, 1);
    m_close = new QPushButton(QStringLiteral("✕"), this);
    m_close->setObjectName(QStringLiteral("builderClose"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFlat(true);
    m_close->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-size: 18px; }").arg(AppColors::grey500.name()));
    connect(m_close, &QPushButton::clicked, this, &WorkoutBuilderPanel::closeRequested);
    head->addWidget(m_close);
    col->addLayout(head);
    m_title = ui::inputField(QStringLiteral("Titolo del workout"), this);
    m_title->setObjectName(QStringLiteral("builderTitle"));
    connect(m_title, &QLineEdit::textEdited, this, &WorkoutBuilderPanel::titleEdited);
    col->addWidget(m_title);

    m_drop = new QWidget(this);
    m_drop->setObjectName(QStringLiteral("builderDropZone"));
    m_drop->setAcceptDrops(true);
    m_drop->setAttribute(Qt::WA_StyledBackground);
    m_drop->installEventFilter(this);
    auto* zone = new QVBoxLayout(m_drop);
    zone->setContentsMargins(12, 12, 12, 12);
    zone->setSpacing(6);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    zone->addLayout(m_rows);
    m_hint = ui::label(QStringLiteral("Trascina qui gli esercizi dalla libreria"), 13, 500, AppColors::grey500, m_drop);
    m_hint->setAlignment(Qt::AlignCenter);
    zone->addWidget(m_hint, 1);
    // Dropped rows stay at the top once the hint is gone.
    zone->addStretch();
    col->addWidget(m_drop, 1);
    present(false, QString(), {});
}

void WorkoutBuilderPanel::present(bool editing, const QString& title, const QList<QJsonObject>& exercises)
{
    m_heading->setText(editing ? QStringLiteral("Modifica Workout") : QStringLiteral("Nuovo Workout"));
    if (m_title->text() != title)
        m_title->setText(title);
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_names.clear();
    for (const QJsonObject& e : exercises) {
        const QString name = trainerworkouts::valueText(e.value(QLatin1String("name")));
        m_names << name;
        auto* row = ui::label(QStringLiteral("•  ") + name, 14, 600, AppColors::text, m_drop);
        m_rows->addWidget(row);
    }
    m_hint->setVisible(exercises.isEmpty());
    m_drop->setStyleSheet(QStringLiteral("QWidget#builderDropZone { background: %1; border: 1px dashed %2; border-radius: 14px; }")
                              .arg(AppColors::white(m_dragOver ? 0.06 : 0.02).name(QColor::HexArgb),
                                   (m_dragOver ? AppColors::primary : AppColors::white(0.12)).name(QColor::HexArgb)));
}

QStringList WorkoutBuilderPanel::exerciseNames() const
{
    return m_names;
}

bool WorkoutBuilderPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_drop)
        return QWidget::eventFilter(watched, event);
    auto setOver = [this](bool over) {
        m_dragOver = over;
        m_drop->setStyleSheet(QStringLiteral("QWidget#builderDropZone { background: %1; border: 1px dashed %2; border-radius: 14px; }")
                                  .arg(AppColors::white(over ? 0.06 : 0.02).name(QColor::HexArgb),
                                       (over ? AppColors::primary : AppColors::white(0.12)).name(QColor::HexArgb)));
    };
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        // Only a library row's exercise map is taken (a workout or split card carries a type).
        const QJsonObject payload = PayloadListView::payloadOf(e->mimeData());
        const bool exercise = !payload.isEmpty() && payload.value(QLatin1String("type")).toString() != QLatin1String("workout") &&
                              payload.value(QLatin1String("type")).toString() != QLatin1String("split");
        if (exercise) {
            e->acceptProposedAction();
            setOver(true);
        } else {
            e->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        setOver(false);
        return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const QJsonObject payload = PayloadListView::payloadOf(e->mimeData());
        setOver(false);
        if (payload.isEmpty())
            return true;
        e->acceptProposedAction();
        Q_EMIT exerciseDropped(payload);
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}
