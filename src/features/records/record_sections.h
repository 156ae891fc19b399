#pragma once

#include "features/records/record_widgets.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

class QWidget;

// The record's read-only sections, each built from its block of the full details. A builder
// that has nothing to show answers nullptr (the medical one an empty list).
namespace clientrecord {

QWidget* paymentsSection(const QJsonObject& payments, const ExpandedFlags& flags);
QWidget* subscriptionsSection(const QJsonArray& subscriptions, const ExpandedFlags& flags);
QWidget* visitsSection(const QJsonObject& visits);
QWidget* appointmentsSection(const QJsonObject& appointments, const ExpandedFlags& flags);
QWidget* courseEnrollmentsSection(const QJsonObject& courses, const ExpandedFlags& flags);
QList<QWidget*> medicalSection(const QJsonObject& medical, bool certificateVisible, bool healthVisible,
                               const ExpandedFlags& flags);
QWidget* bodyProgressSection(const QJsonObject& progress, const ExpandedFlags& flags);
QWidget* programSection(const QJsonObject& program);
// keyOrder: the migrated consents' keys as the answer listed them (missing ones follow).
QWidget* consentSection(const QJsonObject& consent, const QStringList& keyOrder = {});

// The list items of the sections' lists (the benchmark and the tests read them too).
RecordListItem subscriptionItem(const QJsonObject& sub);
RecordListItem appointmentItem(const QJsonObject& appt, bool isPast);
RecordListItem lessonItem(const QJsonObject& lesson, bool isPast);

} // namespace clientrecord
