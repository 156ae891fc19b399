#pragma once

#include <QCoroTask>
#include <QString>

class ProviderContainer;
class QColor;
class QHBoxLayout;
class QPainter;
class QRect;
class QWidget;
struct AppointmentCancelTexts;

// Small glyphs the icon set lacks, drawn in a box.
enum class AppointmentGlyph { close, lock, clock, card, cash };
void paintAppointmentGlyph(QPainter* p, const QRect& box, AppointmentGlyph glyph, const QColor& colour);

// "Cancellazione non disponibile" with the backend's reason and the policy note; "Ho capito".
QCoro::Task<> showAppointmentBlockedDialog(QWidget* context, QString reason);
// "Annulla appuntamento": the question, the window and the refund boxes; true for "Si, annulla".
QCoro::Task<bool> showAppointmentCancelDialog(QWidget* context, AppointmentCancelTexts texts);
// The calendar's shorter question about one event; true for "Si, annulla".
QCoro::Task<bool> showAppointmentEventCancelDialog(QWidget* context, QString title);

// The title row of the client's full pages: a back arrow that pops the page, then the title.
QHBoxLayout* clientPageTitleBar(QWidget* page, ProviderContainer& container, const QString& backName,
                                const QString& title);
