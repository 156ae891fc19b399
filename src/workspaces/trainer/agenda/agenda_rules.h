#pragma once

#include "core/models/trainer_models.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

// The agenda's events by day key ("yyyy-MM-dd" as the backend writes it), each day's list
// sorted by its time text.
using AgendaDayIndex = QHash<QString, QList<TrainerEvent>>;

namespace agenda {

AgendaDayIndex indexByDay(const QList<TrainerEvent>& schedule);
QString dayKey(const QDate& day);
QList<TrainerEvent> eventsOf(const AgendaDayIndex& index, const QDate& day);
QColor eventColor(const QString& type);

// "Nessun evento", "1 evento · prossimo alle 09:00", "2 eventi" (all done) ...
QString todaySummary(const QList<TrainerEvent>& todaysEvents);

QDate weekStartOf(const QDate& day); // the Monday on or before
int dayIndexOf(const QDate& day);    // 0 = Monday
QDate firstOfMonth(const QDate& day);
QDate changeMonth(const QDate& month, int delta);
// The Monday on or before the first of month: the first of the 42 cells.
QDate firstCell(const QDate& month);
QDate cellDate(const QDate& month, int row, int column);

QString monthName(int month);
QString monthShort(int month);
QString weekdayName(int weekday); // 1 = Monday
// Today's number alone, "gen 1" on a month's first day, else the number.
QString cellLabel(const QDate& day, const QDate& today);
// "Lunedì 3 feb".
QString dayTitle(const QDate& day);
QString moreText(int dayEvents); // "+2 altri"; "" up to three

} // namespace agenda
