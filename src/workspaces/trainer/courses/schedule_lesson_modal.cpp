/*
 * Builds the sheet for planning one lesson of a course and sends what was typed through a callback
 * supplied by the opener. The constructor fills the date from the application clock and the time
 * and duration from the course, so the button can be pressed at once. Pressing it runs schedule(),
 * which reads the three fields, awaits the callback and closes the sheet if the request succeeded.
 */
#include "workspaces/trainer/courses/schedule_lesson_modal.h"

#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/busy_button.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/courses/course_lesson_rules.h"
#include "workspaces/trainer/courses/courses_widgets.h"
#include "workspaces/trainer/workouts/workouts_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace cui = coursesui;

ScheduleLessonModal::ScheduleLessonModal(ProviderContainer& container, const QJsonObject& course,
                                         ScheduleFn onSchedule, QWidget* parent)
    : QWidget(parent)
    , m_onSchedule(std::move(onSchedule))
{
    setObjectName(QStringLiteral("ScheduleLessonModal"));
    // Today as the user's calendar has it, from the application's clock.
    const QString today =
        container.read(clockProvider)->nowUtc().toLocalTime().toString(Qt::ISODate).left(10);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 12, 20, 20);
    col->setSpacing(14);
    col->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
    auto* title = StyledText::label(
        QStringLiteral("Programma Lezione: ") + course.value(QLatin1String("name")).toString(), 18,
        700, AppColors::text, this, StyledText::Option::fontInSheet);
    title->setObjectName(QStringLiteral("scheduleTitle"));
    title->setWordWrap(true);
    col->addWidget(title);
    // The ISO text starts with the date, so its first ten characters are the day. Local time
    // matters near midnight: 23:30 UTC on the 9th gives the 10th for a user one hour ahead.
    m_date = cui::formLine(QStringLiteral("YYYY-MM-DD"), today, this);
    m_date->setObjectName(QStringLiteral("scheduleDate"));
    col->addWidget(cui::labelled(QStringLiteral("Data"), m_date, this));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_time = cui::formLine(QStringLiteral("09:00"), courses::scheduleTimeOf(course), this);
    m_time->setObjectName(QStringLiteral("scheduleTime"));
    m_duration = cui::formLine(QStringLiteral("60"), courses::scheduleDurationOf(course), this);
    m_duration->setObjectName(QStringLiteral("scheduleDuration"));
    // This is only a hint for on-screen keyboards and rejects nothing by itself.
    m_duration->setInputMethodHints(Qt::ImhDigitsOnly);
    row->addWidget(cui::labelled(QStringLiteral("Orario"), m_time, this), 1);
    row->addWidget(cui::labelled(QStringLiteral("Durata (min)"), m_duration, this), 1);
    col->addLayout(row);
    m_save = new BusyButton(
        QStringLiteral("PROGRAMMA"), [this]() -> QCoro::Task<> { return schedule(); }, this);
    m_save->setObjectName(QStringLiteral("scheduleButton"));
    m_save->setFullWidth(true);
    col->addWidget(m_save);
}

bool ScheduleLessonModal::isSaving() const
{
    return m_save->isBusy();
}

QCoro::Task<> ScheduleLessonModal::schedule()
{
    // The sheet can be destroyed while the request is awaited, so this pointer is taken before the
    // wait and checked after it.
    QPointer<ScheduleLessonModal> self = this;
    // No format is enforced: the texts go as typed.
    const OJson body =
        courses::scheduleLessonBody(m_date->text(), m_time->text(), m_duration->text());
    // The coroutine keeps its own copy of the callback, so the request does not reach back into
    // the sheet's member.
    auto send = m_onSchedule;
    const auto request = [send, body]() -> QCoro::Task<> {
        if (send)
            co_await send(body);
    };
    const bool ok = co_await workoutsui::sendOrSnack(QPointer<QWidget>(this), request);
    if (ok && self)
        workoutsui::closeSheetOf(self);
}
