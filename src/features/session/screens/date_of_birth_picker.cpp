/*
 * Draws a form tile that shows a date, and runs a sheet in which that date is typed or picked. The
 * entry coroutine works out the allowed range and a starting date, builds the sheet's body and
 * waits for the sheet to close with a date or with nothing. Inside the body the calendar's
 * selection is the result; the typed text, the month and year choosers and the arrows all act on
 * the calendar and are brought back in line with it. The handlers run after the builder has
 * returned, so they hold copies of the dates and widget pointers, and share two small heap values.
 */
#include "features/session/screens/date_of_birth_picker.h"

#include "core/theme/theme.h"
#include "features/session/screens/account_form_kit.h"
#include "kit/app_overlay.h"
#include "kit/styled_text.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

DateOfBirthTile::DateOfBirthTile(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("dateOfBirthTile"));
    setFont(AppTheme::font(TextStyle::bodyLarge));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height comes from the font's metrics, so the font has to be set first; a later font
    // change would not alter it.
    setFixedHeight(sizeHint().height());
}

void DateOfBirthTile::setDate(const std::optional<QDate>& date)
{
    m_date = date;
    // A repaint is enough, because neither the text nor its colour affects the tile's fixed
    // height.
    update();
}

QString DateOfBirthTile::shownText() const
{
    return m_date ? m_date->toString(QStringLiteral("dd/MM/yyyy"))
                  : QStringLiteral("Data di nascita");
}

QSize DateOfBirthTile::sizeHint() const
{
    // One line of text plus 30, which leaves 15 above and below the centred line.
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
    // The text starts at 48: a margin of 16, the glyph's 20 and a gap of 12.
    p.drawText(rect().adjusted(16 + glyph + 12, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft,
               shownText());
}

namespace {

// Gives 10 characters for a four-digit year, the length that the input's maximum and the
// completeness test in check() rely on.
const QString kDobFormat = QStringLiteral("dd/MM/yyyy");

// A typed date: "01/05/2000" or "1/5/2000"; invalid when it is neither or no such day.
QDate parseTypedDate(const QString& text)
{
    // The padded format is tried first, then the one without leading zeros; 31/02/2000 fails both
    // and ends as a null date.
    for (const QString& format : {kDobFormat, QStringLiteral("d/M/yyyy")}) {
        const QDate d = QDate::fromString(text, format);
        if (d.isValid())
            return d;
    }
    return {};
}

QString capitalised(QString text)
{
    // Indexing an empty string would be out of range. The Italian month names come in lower case,
    // so "maggio" becomes "Maggio".
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// A chooser of the picker: the style sheet's box with a chevron drawn over its drop-down part.
class DobChooser : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        // The base class paints first, so the chevron lies on top of the box. It spans 17 to 9
        // pixels from the right edge, inside the 26 pixels of right padding that the style sheet
        // keeps free of text.
        QComboBox::paintEvent(e);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::textSecondary, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c(width() - 13.0, height() / 2.0);
        p.drawPolyline(QPolygonF({c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)}));
    }
};

// Expects first <= initial <= last. With chosen false, initial is only a suggestion: the calendar
// selects it but the text field stays empty. The body is returned without a parent, for the caller
// to place in a sheet.
QWidget* buildDateOfBirthPicker(const QDate& first, const QDate& last, const QDate& initial,
                                bool chosen)
{
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("dateOfBirthPicker"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 12);
    column->setSpacing(12);
    auto* help = new QLabel(QStringLiteral("Data di nascita"), body);
    help->setFont(AppTheme::font(14, 600));
    StyledText::setTextColour(help, AppColors::textSecondary);
    column->addWidget(help);

    const QString surface = AppColors::surface.name();
    const QString text = AppColors::text.name();
    // HexArgb keeps the alpha in the name; the plain form would turn these faint whites into solid
    // white.
    const QString line = AppColors::white(0.12).name(QColor::HexArgb);
    const QString fill = AppColors::white(0.04).name(QColor::HexArgb);

    // Typed as gg/mm/aaaa; the slashes come by themselves after the day and the month, and a
    // slash typed over one of those is ignored (the validator takes no empty part).
    auto* input = new QLineEdit(body);
    input->setObjectName(QStringLiteral("dateOfBirthInput"));
    input->setPlaceholderText(QStringLiteral("gg/mm/aaaa"));
    input->setFont(AppTheme::font(TextStyle::bodyLarge));
    input->setMaxLength(10);
    // Unfinished texts such as "12", "12/" and "12/5/19" match in full. QLineEdit emits
    // returnPressed only for acceptable input, so this lets Enter on a partial date reach finish()
    // and show the reason.
    input->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral(R"(\d{0,2}|\d{1,2}/(\d{1,2}(/\d{0,4})?)?)")), input));
    input->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                        " border-radius: 8px; padding: 8px 12px; }")
                             .arg(fill, text, line));
    if (chosen)
        input->setText(initial.toString(kDobFormat));
    column->addWidget(input);
    auto* error = new QLabel(body);
    error->setObjectName(QStringLiteral("dateOfBirthInputError"));
    error->setFont(AppTheme::font(12));
    StyledText::setTextColour(error, AppColors::error);
    error->hide();
    column->addWidget(error);

    // Month and year chosen directly, between the month arrows.
    auto* nav = new QHBoxLayout;
    nav->setSpacing(8);
    const QPixmap back = signupGlyphPixmap(SignupGlyph::arrowBack, 18, AppColors::text, 2.0);
    auto arrow = [body](const char* name, const QPixmap& glyph, const QString& label) {
        auto* b = new QToolButton(body);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(QIcon(glyph));
        b->setAccessibleName(label);
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoRaise(true);
        return b;
    };
    QToolButton* prev = arrow("dateOfBirthPrevMonth", back, QStringLiteral("Mese precedente"));
    // The back arrow mirrored left to right.
    QToolButton* next = arrow("dateOfBirthNextMonth", back.transformed(QTransform().scale(-1, 1)),
                              QStringLiteral("Mese successivo"));
    const QString comboStyle =
        QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                       " padding: 4px 26px 4px 10px; font-weight: 600; }"
                       "QComboBox::drop-down { border: none; background: transparent; width: 22px; }"
                       "QComboBox QAbstractItemView { background: %4; color: %2;"
                       " selection-background-color: %5; selection-color: %6; }")
            .arg(fill, text, line, surface, AppColors::primary.name(), AppColors::onPrimary.name());
    auto* month = new DobChooser(body);
    month->setObjectName(QStringLiteral("dateOfBirthMonth"));
    const QLocale italian(QLocale::Italian, QLocale::Italy);
    // Each entry carries its number as data, and lookups go by that data: month 1 sits at index 0,
    // and the years run from newest to oldest.
    for (int m = 1; m <= 12; ++m)
        month->addItem(capitalised(italian.standaloneMonthName(m)), m);
    auto* year = new DobChooser(body);
    year->setObjectName(QStringLiteral("dateOfBirthYear"));
    year->setMaxVisibleItems(12);
    for (int y = last.year(); y >= first.year(); --y)
        year->addItem(QString::number(y), y);
    for (QComboBox* combo : {month, year}) {
        combo->setStyleSheet(comboStyle);
        combo->setCursor(Qt::PointingHandCursor);
    }
    nav->addWidget(prev);
    nav->addWidget(month, 1);
    nav->addWidget(year);
    nav->addWidget(next);
    column->addLayout(nav);

    auto* calendar = new QCalendarWidget(body);
    calendar->setObjectName(QStringLiteral("dateOfBirthCalendar"));
    calendar->setMinimumSize(320, 250);
    calendar->setDateRange(first, last);
    // Done before selectionChanged is connected, so a suggested date does not get written into the
    // text field.
    calendar->setSelectedDate(initial);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setLocale(italian);
    calendar->setNavigationBarVisible(false);
    // The dark scheme of the picker: surface, light text, white on the primary colour.
    calendar->setStyleSheet(
        QStringLiteral("QCalendarWidget QAbstractItemView { background: %1; color: %2;"
                       " alternate-background-color: %1; selection-background-color: %3;"
                       " selection-color: %4; outline: 0; }"
                       "QCalendarWidget QAbstractItemView:disabled { color: %5; }")
            .arg(surface, text, AppColors::primary.name(), AppColors::onPrimary.name(),
                 AppColors::textHint.name(QColor::HexArgb)));
    // Replaces the calendar's own red for weekend days.
    QTextCharFormat plain;
    plain.setForeground(AppColors::text);
    for (Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
        calendar->setWeekdayTextFormat(day, plain);
    QTextCharFormat header;
    header.setForeground(AppColors::textSecondary);
    calendar->setHeaderTextFormat(header);
    column->addWidget(calendar);

    // The shown month in the choosers and the arrows; no arrow past either end of the range.
    auto showPage = [=](int y, int m) {
        // The choosers are being brought in line with the calendar here, so their signals stay
        // quiet.
        const QSignalBlocker monthQuiet(month);
        const QSignalBlocker yearQuiet(year);
        month->setCurrentIndex(month->findData(m));
        year->setCurrentIndex(year->findData(y));
        // Compares first days of months, so the day within a limit does not matter: with a last
        // date of 10/06/2010 the next arrow is off for the whole of June 2010.
        prev->setEnabled(QDate(y, m, 1) > QDate(first.year(), first.month(), 1));
        next->setEnabled(QDate(y, m, 1) < QDate(last.year(), last.month(), 1));
    };
    QObject::connect(calendar, &QCalendarWidget::currentPageChanged, body, showPage);
    // The first page was set before the connection above, so the choosers and arrows need this one
    // direct call.
    showPage(initial.year(), initial.month());
    // A chosen month or year moves the selection there, on the same day where it exists.
    auto moveTo = [=](int y, int m) {
        const QDate start(y, m, 1);
        // The 31st moved to February 2003 becomes the 28th.
        const int day = std::min(calendar->selectedDate().day(), start.daysInMonth());
        // The target can still leave the range: with a last date of 10/06/2010, choosing November
        // 2010 falls back to 10/06/2010.
        const QDate target = qBound(first, QDate(y, m, day), last);
        calendar->setSelectedDate(target);
        calendar->setCurrentPage(target.year(), target.month());
        // Called directly because an unchanged page sends no signal. In that example, if June 2010
        // was already shown, the month chooser would otherwise stay on November.
        showPage(target.year(), target.month());
    };
    QObject::connect(month, &QComboBox::activated, body, [=] {
        // Takes the year on show, not the selected one, as the arrows may have moved the page:
        // with 15/05/2000 selected and January 2001 shown, choosing March gives 15/03/2001.
        moveTo(calendar->yearShown(), month->currentData().toInt());
    });
    QObject::connect(year, &QComboBox::activated, body, [=] {
        moveTo(year->currentData().toInt(), calendar->monthShown());
    });
    // The arrows turn the page only; the selection, and so the result of OK, stays where it was.
    QObject::connect(prev, &QToolButton::clicked, calendar, &QCalendarWidget::showPreviousMonth);
    QObject::connect(next, &QToolButton::clicked, calendar, &QCalendarWidget::showNextMonth);

    // The typed text and the calendar follow each other.
    auto typing = std::make_shared<bool>(false);
    QObject::connect(calendar, &QCalendarWidget::selectionChanged, body, [=] {
        // Set while check() moves the calendar to a typed date. Without it "1/5/2000" would be
        // rewritten as "01/05/2000" while the user is still editing.
        if (*typing)
            return;
        // setText does not emit textEdited, so this does not come back through the typing handler.
        input->setText(calendar->selectedDate().toString(kDobFormat));
        error->hide();
    });
    // What the typed text says: nothing while it is incomplete, else the date or why not.
    auto check = [=](bool finished) -> bool {
        const QString typed = input->text();
        const QDate d = parseTypedDate(typed);
        QString why;
        if (!d.isValid()) {
            // Ten characters count as complete, so 31/02/2000 is reported at once, while the nine
            // of "1/13/2000" wait for OK or Enter.
            if (finished || typed.size() == 10)
                why = QStringLiteral("Data non valida: usa gg/mm/aaaa");
        } else if (d < first || d > last) {
            why = QStringLiteral("Scegli una data tra il %1 e il %2")
                      .arg(first.toString(kDobFormat), last.toString(kDobFormat));
        } else {
            *typing = true;
            // Emits selectionChanged before returning, which is why the flag only has to be set
            // around these two calls.
            calendar->setSelectedDate(d);
            calendar->setCurrentPage(d.year(), d.month());
            *typing = false;
        }
        error->setText(why);
        error->setVisible(!why.isEmpty());
        // An incomplete text has no message yet but is no date either, so both conditions are
        // needed.
        return why.isEmpty() && d.isValid();
    };
    auto lastLength = std::make_shared<qsizetype>(input->text().size());
    QObject::connect(input, &QLineEdit::textEdited, body, [=](const QString& typed) {
        // Tells typing from deleting: "01" typed becomes "01/", but deleting that slash leaves
        // "01" alone. Otherwise the slash would return at once and could not be removed.
        const bool grew = typed.size() > *lastLength;
        static const QRegularExpression needsSlash(QStringLiteral(R"(^\d{2}(/\d{2})?$)"));
        // The caret must be at the end, so an edit in the middle of the text adds no slash.
        if (grew && input->cursorPosition() == typed.size() && needsSlash.match(typed).hasMatch())
            input->setText(typed + QLatin1Char('/'));
        *lastLength = input->text().size();
        check(false);
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto finish = [=](bool ok) {
        // Looked up at the time of the click, since the body is built before it is given to a
        // sheet.
        AppSheet* sheet = AppSheet::of(body);
        if (!sheet)
            return;
        // A typed text that is not a day of the range keeps the picker open with its reason.
        if (ok && !input->text().isEmpty() && !check(true))
            return;
        // After a successful check the calendar already holds the typed date. With an empty text
        // OK returns the calendar's selection, which may still be the suggested date; cancelling
        // returns an empty value.
        sheet->close(ok ? QVariant(calendar->selectedDate()) : QVariant());
    };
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
        QObject::connect(b, &QPushButton::clicked, body, [finish, ok] { finish(ok); });
    }
    QObject::connect(input, &QLineEdit::returnPressed, body, [finish] { finish(true); });
    column->addLayout(buttons);
    return body;
}

} // namespace

QCoro::Task<std::optional<QDate>> showDateOfBirthPicker(QWidget* context, QDate today,
                                                        std::optional<QDate> current)
{
    // For a today of 10/06/2024 the range runs from 01/01/1924 to 10/06/2010, and the suggestion
    // is 10/06/2006. From 29 February, addYears falls back to the 28th in a year without one.
    const QDate first(today.year() - 100, 1, 1);
    const QDate last = today.addYears(-14);
    QDate initial = current.value_or(today.addYears(-18));
    // A current date outside the range is moved to the nearer end, and the text field then shows
    // that moved date.
    initial = qBound(first, initial, last);
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 380;
    QWidget* body = buildDateOfBirthPicker(first, last, initial, current.has_value());
    const QVariant result = co_await showAppBottomSheet(context, body, AppColors::surface, options);
    // The type is tested first because toDate would also convert a string; a result that is not a
    // valid date counts as no choice.
    if (result.typeId() != QMetaType::QDate || !result.toDate().isValid())
        co_return std::nullopt;
    const std::optional<QDate> picked = result.toDate();
    co_return picked;
}
