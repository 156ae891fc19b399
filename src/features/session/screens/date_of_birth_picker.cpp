#include "features/session/screens/date_of_birth_picker.h"

#include "core/theme/theme.h"
#include "features/session/screens/account_form_kit.h"
#include "kit/app_overlay.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

DateOfBirthTile::DateOfBirthTile(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("dateOfBirthTile"));
    setFont(AppTheme::font(TextStyle::bodyLarge));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

void DateOfBirthTile::setDate(const std::optional<QDate>& date)
{
    m_date = date;
    update();
}

QString DateOfBirthTile::shownText() const
{
    return m_date ? m_date->toString(QStringLiteral("dd/MM/yyyy"))
                  : QStringLiteral("Data di nascita");
}

QSize DateOfBirthTile::sizeHint() const
{
    return {200, fontMetrics().height() + 30};
}

void DateOfBirthTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::white(0.04));
    p.drawRoundedRect(QRectF(rect()), AppTheme::fieldRadius, AppTheme::fieldRadius);
    const int glyph = 20;
    p.drawPixmap(
        16, (height() - glyph) / 2,
        signupGlyphPixmap(SignupGlyph::cake, glyph, AppColors::textSecondary, devicePixelRatioF()));
    p.setPen(m_date ? AppColors::text : AppColors::textSecondary);
    p.setFont(font());
    p.drawText(rect().adjusted(16 + glyph + 12, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft,
               shownText());
}

namespace {

QWidget* buildDateOfBirthPicker(const QDate& first, const QDate& last, const QDate& initial)
{
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("dateOfBirthPicker"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 12);
    column->setSpacing(12);
    auto* help = new QLabel(QStringLiteral("Data di nascita"), body);
    help->setFont(AppTheme::font(14, 600));
    help->setStyleSheet(
        QStringLiteral("color: %1;").arg(AppColors::textSecondary.name(QColor::HexArgb)));
    column->addWidget(help);

    auto* calendar = new QCalendarWidget(body);
    calendar->setObjectName(QStringLiteral("dateOfBirthCalendar"));
    calendar->setMinimumSize(320, 250);
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(initial);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setLocale(QLocale(QLocale::Italian, QLocale::Italy));
    // The dark scheme of the picker: surface, light text, white on the primary colour.
    const QString surface = AppColors::surface.name();
    const QString text = AppColors::text.name();
    calendar->setStyleSheet(
        QStringLiteral("QCalendarWidget QWidget#qt_calendar_navigationbar { background: %1; }"
                       "QCalendarWidget QToolButton { color: %2; background: transparent;"
                       " border: none; font-weight: 600; padding: 4px 8px; }"
                       "QCalendarWidget QMenu { background: %1; color: %2; }"
                       "QCalendarWidget QSpinBox { background: %1; color: %2; border: none; }"
                       "QCalendarWidget QAbstractItemView { background: %1; color: %2;"
                       " alternate-background-color: %1; selection-background-color: %3;"
                       " selection-color: %4; outline: 0; }"
                       "QCalendarWidget QAbstractItemView:disabled { color: %5; }")
            .arg(surface, text, AppColors::primary.name(), AppColors::onPrimary.name(),
                 AppColors::textHint.name(QColor::HexArgb)));
    QTextCharFormat plain;
    plain.setForeground(AppColors::text);
    for (Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
        calendar->setWeekdayTextFormat(day, plain);
    // The month arrows in the page's line style instead of the platform's coloured ones.
    const QPixmap back = signupGlyphPixmap(SignupGlyph::arrowBack, 18, AppColors::text, 2.0);
    if (auto* prev = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")))
        prev->setIcon(QIcon(back));
    if (auto* next = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")))
        next->setIcon(QIcon(back.transformed(QTransform().scale(-1, 1))));
    QTextCharFormat header;
    header.setForeground(AppColors::textSecondary);
    calendar->setHeaderTextFormat(header);
    column->addWidget(calendar);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (const auto& [name, label] :
         {std::pair{"pickerCancel", "Annulla"}, std::pair{"pickerOk", "OK"}}) {
        auto* b = new QPushButton(QString::fromUtf8(label), body);
        b->setObjectName(QString::fromLatin1(name));
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                           " font-weight: 600; padding: 8px 12px; }")
                .arg(AppColors::primary.name()));
        buttons->addWidget(b);
        const bool ok = QLatin1String(name) == QLatin1String("pickerOk");
        QObject::connect(b, &QPushButton::clicked, body, [body, calendar, ok] {
            if (AppSheet* sheet = AppSheet::of(body))
                sheet->close(ok ? QVariant(calendar->selectedDate()) : QVariant());
        });
    }
    column->addLayout(buttons);
    return body;
}

} // namespace

QCoro::Task<std::optional<QDate>> showDateOfBirthPicker(QWidget* context, QDate today,
                                                        std::optional<QDate> current)
{
    const QDate first(today.year() - 100, 1, 1);
    const QDate last = today.addYears(-14);
    QDate initial = current.value_or(today.addYears(-18));
    initial = qBound(first, initial, last);
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 380;
    QWidget* body = buildDateOfBirthPicker(first, last, initial);
    const QVariant result = co_await showAppBottomSheet(context, body, AppColors::surface, options);
    if (result.typeId() != QMetaType::QDate || !result.toDate().isValid())
        co_return std::nullopt;
    const std::optional<QDate> picked = result.toDate();
    co_return picked;
}
