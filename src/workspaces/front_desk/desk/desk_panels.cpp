/*
 * Builds the desk's panels: headings, figures, section cards, and blocks of rows for the check-in
 * search, appointments, recent check-ins and trainers. A block's setState takes an AsyncValue,
 * removes what was shown before and fills the block again with rows or with a state such as
 * loading or no results. DeskBlock does the removal and counts the data rows, while the deskpanel
 * functions turn JSON fields into matches, colours and labels. Taps leave through callbacks given
 * to the constructors, and the cards share one function for their rounded background.
 */
#include "workspaces/front_desk/desk/desk_panels.h"

#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/theme/desk_colors.h"
#include "core/theme/theme.h"
#include "kit/shimmer.h"
#include "kit/styled_text.h"
#include "workspaces/front_desk/desk/desk_avatar.h"
#include "workspaces/front_desk/desk/desk_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

void paintPanelBox(QWidget* w, const QColor& fill, const QColor& border, qreal radius)
{
    // Opens its own painter on w, so it has to be called from w's paintEvent while no other
    // painter is active there.
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // The inset of half a pixel keeps the border whole: on a widget 100 wide the line is centred
    // at 0.5 and 99.5 and covers the outermost pixels instead of being cut in half.
    p.drawRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace

namespace deskpanel {

QList<QJsonObject> checkInMatches(const QJsonArray& members, const QString& query)
{
    QList<QJsonObject> out;
    // Without this limit an empty query would be contained in every name and the first eight
    // members would be listed.
    if (query.size() < 2)
        return out;
    const QString q = query.toLower();
    for (const QJsonValue& v : members) {
        const QJsonObject m = v.toObject();
        // Matches anywhere in the name or the username, ignoring case. A missing field becomes an
        // empty string, which cannot contain a query of two characters.
        if (deskFieldOr(m, QLatin1String("name"), QString()).toLower().contains(q)
            || deskFieldOr(m, QLatin1String("username"), QString()).toLower().contains(q)) {
            out << m;
            // Keeps the first eight in the order of the list; a later match appears only once the
            // query is narrower.
            if (out.size() == 8)
                break;
        }
    }
    return out;
}

QColor appointmentBarColour(const std::optional<QString>& status)
{
    // An absent status counts as scheduled. No branch below names that value, so it ends at the
    // warning colour together with any status not listed.
    const QString s = status.value_or(QStringLiteral("scheduled"));
    if (s == QLatin1String("confirmed"))
        return AppColors::success;
    if (s == QLatin1String("completed"))
        return DeskColors::history;
    if (s == QLatin1String("canceled"))
        return AppColors::error;
    if (s == QLatin1String("pending_trainer"))
        return DeskColors::waitingTrainer;
    return AppColors::warning;
}

QString trainerRoleLabel(const std::optional<QString>& subRole)
{
    // Only two values get their own label; an absent role and any other value end as Trainer.
    const QString r = subRole.value_or(QStringLiteral("trainer"));
    if (r == QLatin1String("both"))
        return QStringLiteral("Trainer / Nutrizionista");
    if (r == QLatin1String("nutritionist"))
        return QStringLiteral("Nutrizionista");
    return QStringLiteral("Trainer");
}

QString trainerDisplayName(const QJsonObject& trainer)
{
    // An empty name counts as missing, so the username and then the question mark step in and the
    // result is never empty.
    const QString name = deskFieldOr(trainer, QLatin1String("name"), QString());
    if (!name.isEmpty())
        return name;
    const QString username = deskFieldOr(trainer, QLatin1String("username"), QString());
    return username.isEmpty() ? QStringLiteral("?") : username;
}

} // namespace deskpanel

// PageTitleBar

PageTitleBar::PageTitleBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pageTitleBar"));
    setFixedHeight(44);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 20, 0);
    row->addWidget(StyledText::label(QStringLiteral("Staff · Prenotazioni & Utenti"), 13, 500,
                                     AppColors::white(0.55), this,
                                     StyledText::Option::paletteColour));
    row->addStretch(1);
}

void PageTitleBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QPen(AppColors::white(0.06), 1));
    // At a height of 44 the line is centred on y = 43.5 and so fills the last pixel row.
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

SectionTitle::SectionTitle(QWidget* parent)
    : QLabel(QStringLiteral("Operazioni"), parent)
{
    setFont(AppTheme::font(20, 800));
    // A copy of the current palette is changed in one role and set back, so the other roles keep
    // their values.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, AppColors::text);
    setPalette(pal);
}

// PanelHeading

PanelHeading::PanelHeading(DeskGlyph glyph, const QColor& colour, const QString& title,
                           const std::optional<QString>& trailing, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new DeskGlyphIcon(glyph, 15, colour, this));
    row->addWidget(StyledText::label(title, 14, 700, AppColors::text, this,
                                     StyledText::Option::paletteColour));
    row->addStretch(1);
    // Created empty and filled by setTrailing below, so the first text and later ones follow the
    // same rule for hiding.
    m_trailing = StyledText::label(QString(), 12, 500, AppColors::textHint, this,
                                   StyledText::Option::paletteColour);
    m_trailing->setObjectName(QStringLiteral("headingTrailing"));
    row->addWidget(m_trailing);
    setTrailing(trailing);
}

void PanelHeading::setTrailing(const std::optional<QString>& trailing)
{
    // No value hides the label, whereas an empty string leaves it visible without text.
    m_trailing->setText(trailing.value_or(QString()));
    m_trailing->setVisible(trailing.has_value());
}

QString PanelHeading::trailing() const
{
    // isVisibleTo tells whether the label would show if this heading did. isVisible would be false
    // until the window is open, and the text would be reported as empty.
    return m_trailing->isVisibleTo(this) ? m_trailing->text() : QString();
}

// StatTile

StatTile::StatTile(DeskGlyph glyph, const QColor& colour, const QString& value, const QString& label,
                   QWidget* parent)
    : QWidget(parent)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(6);
    auto* top = new QHBoxLayout;
    auto* square = new QWidget(this);
    square->setFixedSize(22, 22);
    // An alpha of 38 out of 255 gives the square a tint of about 15% of the glyph's colour.
    square->setStyleSheet(QStringLiteral("background:rgba(%1,%2,%3,38);border-radius:6px;")
                              .arg(colour.red())
                              .arg(colour.green())
                              .arg(colour.blue()));
    auto* sq = new QHBoxLayout(square);
    sq->setContentsMargins(0, 0, 0, 0);
    sq->addWidget(new DeskGlyphIcon(glyph, 13, colour, square), 0, Qt::AlignCenter);
    top->addWidget(square);
    top->addStretch(1);
    // Kept in a member because setValue replaces its text in place; the caption below never
    // changes.
    m_value =
        StyledText::label(value, 18, 800, AppColors::text, this, StyledText::Option::paletteColour);
    m_value->setObjectName(QStringLiteral("statValue"));
    top->addWidget(m_value);
    col->addLayout(top);
    col->addWidget(StyledText::label(label, 11, 500, AppColors::textSecondary, this,
                                     StyledText::Option::paletteColour));
}

void StatTile::setValue(const QString& value)
{
    m_value->setText(value);
}

void StatTile::paintEvent(QPaintEvent*)
{
    paintPanelBox(this, AppColors::white(0.03), AppColors::white(0.06), 12);
}

// EmptyTile

EmptyTile::EmptyTile(const QString& message, QWidget* parent)
    : QWidget(parent)
    , m_message(message)
{
    setObjectName(QStringLiteral("emptyTile"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 14, 12, 14);
    auto* label = StyledText::label(message, 12, 500, AppColors::textHint, this,
                                    StyledText::Option::paletteColour);
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(label);
}

void EmptyTile::paintEvent(QPaintEvent*)
{
    paintPanelBox(this, AppColors::white(0.02), AppColors::white(0.04), 10);
}

// DeskBlock

DeskBlock::DeskBlock(QWidget* parent)
    : QWidget(parent)
{
    // Data rows enter this layout through addRow. Shimmers, messages and empty tiles are added to
    // it directly and so stay out of the row count.
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(6);
}

int DeskBlock::rowCount() const
{
    return m_count;
}

void DeskBlock::clearRows()
{
    // Taking item 0 moves the others forward, so the loop runs until takeAt returns null. Spacing
    // has no widget, and a taken item belongs to the caller, hence the delete below.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the tree at once (a row may be running the click that rebuilt the block).
            w->hide();
            w->setParent(nullptr);
            // With its parent gone, nothing else would free the row. The deletion waits for the
            // event loop, so a handler still running in the row can finish.
            w->deleteLater();
        }
        delete item;
    }
    m_count = 0;
}

void DeskBlock::showLoading()
{
    clearRows();
    auto* shimmer = new ScheduleShimmer(6, this);
    shimmer->setObjectName(QStringLiteral("blockShimmer"));
    m_rows->addWidget(shimmer);
}

void DeskBlock::showError(const QString& error)
{
    clearRows();
    auto* label = StyledText::label(QStringLiteral("Errore: ") + error, 12, 400, AppColors::error,
                                    this, StyledText::Option::paletteColour);
    label->setObjectName(QStringLiteral("blockError"));
    label->setWordWrap(true);
    m_rows->addWidget(label);
}

void DeskBlock::addRow(QWidget* row)
{
    // The layout makes the row a child of this block, which owns it from here until clearRows lets
    // it go.
    m_rows->addWidget(row);
    ++m_count;
}

// CheckInResults

CheckInResults::CheckInResults(DeskCheckInAction onCheckIn, QWidget* parent)
    : DeskBlock(parent)
    , m_onCheckIn(std::move(onCheckIn))
{
    setObjectName(QStringLiteral("checkInResults"));
}

void CheckInResults::setState(const AsyncValue<QJsonArray>& members, const QString& query)
{
    // Rows, box flag, margins and spacing are all reset first, because each early return below
    // relies on nothing being left from the previous state.
    clearRows();
    m_boxed = false;
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // A short query and a failed load both leave the block blank, with no error line. The repaint
    // removes a box drawn for earlier results.
    if (query.size() < 2 || members.hasError()) {
        update();
        return;
    }
    if (!members.hasValue()) {
        m_rows->addSpacing(8);
        auto* bar = new QProgressBar(this);
        bar->setObjectName(QStringLiteral("checkInProgress"));
        // A range from 0 to 0 switches the bar to its busy animation, as there is no progress to
        // measure.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(2);
        m_rows->addWidget(bar);
        update();
        return;
    }
    const QList<QJsonObject> found = deskpanel::checkInMatches(*members.value, query);
    if (found.isEmpty()) {
        auto* none =
            StyledText::label(QStringLiteral("Nessun risultato"), 12, 500, AppColors::textHint,
                              this, StyledText::Option::paletteColour);
        none->setObjectName(QStringLiteral("checkInNone"));
        m_rows->addSpacing(8);
        m_rows->addWidget(none);
        update();
        return;
    }
    // Tells paintEvent to draw the background; it is set only here, so the progress bar and the
    // line without results appear unboxed.
    m_boxed = true;
    m_rows->setContentsMargins(8, 4, 8, 4);
    for (const QJsonObject& m : found) {
        const QString name = deskFieldOr(m, QLatin1String("name"), QString());
        const QString id = deskFieldOr(m, QLatin1String("id"), QString());
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("checkInRow"));
        row->setFixedHeight(40);
        auto* lay = new QHBoxLayout(row);
        lay->setContentsMargins(4, 0, 0, 0);
        lay->setSpacing(10);
        // No photo path is passed, so these rows show the initial and start no image load each
        // time the results are rebuilt.
        lay->addWidget(new DeskAvatar(name, 28, std::nullopt, row));
        auto* label = StyledText::label(name, 13, 600, AppColors::text, row,
                                        StyledText::Option::paletteColour);
        label->setObjectName(QStringLiteral("checkInName"));
        lay->addWidget(label, 1);
        auto* button = new QToolButton(row);
        button->setObjectName(QStringLiteral("checkInButton"));
        button->setToolTip(QStringLiteral("Check-in"));
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedSize(34, 34);
        // A layout inside the button keeps the painted glyph centred, and the glyph lets clicks
        // through to the button.
        auto* bl = new QHBoxLayout(button);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->addWidget(new DeskGlyphIcon(DeskGlyph::arrowCheckIn, 20, DeskColors::checkIn, button), 0,
                      Qt::AlignCenter);
        lay->addWidget(button);
        // The button stays disabled while its check-in runs: a double tap sends one request.
        connect(button, &QToolButton::clicked, button, [action = m_onCheckIn, id, name, button] {
            // The handler works on its own copies of the action, id and name, so it does not reach
            // into the block or the JSON.
            if (!action || !button->isEnabled())
                return;
            button->setEnabled(false);
            // This lambda captures nothing on purpose. A coroutine copies its parameters into its
            // frame, whereas captures stay in the lambda object, which is gone once the click
            // handler returns and the task is still suspended.
            auto run = [](DeskCheckInAction act, QString memberId, QString memberName,
                          QPointer<QToolButton> guard) -> QCoro::Task<> {
                co_await act(memberId, memberName);
                // The results may have been rebuilt during the await and the button deleted, so
                // the guard is tested first. An exception from the action would skip this step, so
                // the action has to deal with its own failures.
                if (guard)
                    guard->setEnabled(true);
            };
            // A click handler cannot await, so the task is started and left to run on its own.
            fireAndForget(run(action, id, name, QPointer<QToolButton>(button)), "[Desk]");
        });
        addRow(row);
    }
    update();
}

void CheckInResults::paintEvent(QPaintEvent*)
{
    if (m_boxed)
        paintPanelBox(this, AppColors::surface, AppColors::white(0.06), 12);
}

// AppointmentRow

AppointmentRow::AppointmentRow(const QJsonObject& a, QWidget* parent)
    : QWidget(parent)
    , m_bar(deskpanel::appointmentBarColour(deskField(a, QLatin1String("status"))))
{
    setObjectName(QStringLiteral("appointmentRow"));
    auto* row = new QHBoxLayout(this);
    // The left margin is the gap before the bar, the bar's width and the gap after it, so the text
    // starts at x = 23. It has to change together with the rectangle in paintEvent.
    row->setContentsMargins(10 + 3 + 10, 8, 10, 8);
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    auto* client =
        StyledText::label(deskFieldOr(a, QLatin1String("client_name"), QStringLiteral("Cliente")),
                          13, 600, AppColors::text, this, StyledText::Option::paletteColour);
    client->setObjectName(QStringLiteral("appointmentClient"));
    col->addWidget(client);
    auto* sub = StyledText::label(
        deskFieldOr(a, QLatin1String("time"), QString()) + QStringLiteral(" · ") +
            deskFieldOr(a, QLatin1String("trainer_name"), QString()),
        11, 400, AppColors::textSecondary, this, StyledText::Option::paletteColour);
    sub->setObjectName(QStringLiteral("appointmentDetail"));
    col->addWidget(sub);
    row->addLayout(col, 1);
}

void AppointmentRow::paintEvent(QPaintEvent*)
{
    // Called before the painter below exists, because it opens one on this same widget and closes
    // it on return.
    paintPanelBox(this, AppColors::white(0.03), AppColors::white(0.05), 10);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_bar);
    // Centred by height: in a row 46 high the bar starts at y = 10. A radius of half its width
    // gives it round ends.
    p.drawRoundedRect(QRectF(10, (height() - 26) / 2.0, 3, 26), 1.5, 1.5);
}

AppointmentsBlock::AppointmentsBlock(QWidget* parent)
    : DeskBlock(parent)
{
    setObjectName(QStringLiteral("appointmentsBlock"));
}

void AppointmentsBlock::setState(const AsyncValue<QJsonArray>& appointments)
{
    // The error is tested first, so it wins over a value that may be held at the same time.
    if (appointments.hasError())
        return showError(kindMessage(appointments.exception, "[Desk]"));
    if (!appointments.hasValue())
        return showLoading();
    clearRows();
    const QJsonArray& list = *appointments.value;
    if (list.isEmpty()) {
        // Added without addRow, so rowCount stays 0 when there are no appointments.
        m_rows->addWidget(new EmptyTile(QStringLiteral("Nessun appuntamento oggi"), this));
        return;
    }
    // Shows the first five in the order received; nothing is sorted or filtered by time here.
    for (int i = 0; i < list.size() && i < 5; ++i)
        addRow(new AppointmentRow(list.at(i).toObject(), this));
}

// RecentCheckinsBlock

namespace {

// A recent check-in; taps only when it has a member to chat with.
class RecentCheckinRow : public QWidget {
public:
    RecentCheckinRow(const QJsonObject& entry, DeskOpenChatAction onOpen, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("recentCheckinRow"));
        const QString name = deskFieldOr(entry, QLatin1String("member_name"), QString());
        const std::optional<QString> picture = deskField(entry, QLatin1String("profile_picture"));
        const QString memberId = deskFieldOr(entry, QLatin1String("member_id"), QString());
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 10, 6);
        row->setSpacing(10);
        row->addWidget(new DeskAvatar(name, 26, picture, this));
        row->addWidget(StyledText::label(name, 13, 600, AppColors::text, this,
                                         StyledText::Option::paletteColour),
                       1);
        row->addWidget(StyledText::label(deskFieldOr(entry, QLatin1String("time"), QString()), 11,
                                         500, AppColors::textHint, this,
                                         StyledText::Option::paletteColour));
        // Without a member id or an action m_tap stays empty: the row keeps the normal cursor,
        // ignores clicks and reports itself as not tappable.
        if (!memberId.isEmpty() && onOpen) {
            setCursor(Qt::PointingHandCursor);
            m_tap = [onOpen, memberId, name, picture] { onOpen(memberId, name, picture); };
        }
    }
    bool isTappable() const { return bool(m_tap); }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // A release counts only with the left button and inside the row, so pressing and then
        // dragging away cancels the tap.
        if (m_tap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            m_tap();
    }

private:
    std::function<void()> m_tap;
};

} // namespace

RecentCheckinsBlock::RecentCheckinsBlock(DeskOpenChatAction onOpenChat, QWidget* parent)
    : DeskBlock(parent)
    , m_onOpenChat(std::move(onOpenChat))
{
    setObjectName(QStringLiteral("recentCheckinsBlock"));
}

void RecentCheckinsBlock::setState(const AsyncValue<QJsonObject>& checkins)
{
    if (checkins.hasError())
        return showError(kindMessage(checkins.exception, "[Desk]"));
    if (!checkins.hasValue())
        return showLoading();
    clearRows();
    // A missing recent field, or one that is not an array, gives an empty array and so leads to
    // the empty tile rather than to an error.
    const QJsonArray recent = checkins.value->value(QLatin1String("recent")).toArray();
    if (recent.isEmpty()) {
        m_rows->addWidget(new EmptyTile(QStringLiteral("Nessun check-in oggi"), this));
        return;
    }
    // At most six rows, taken from the front of the list as it was received.
    for (int i = 0; i < recent.size() && i < 6; ++i)
        addRow(new RecentCheckinRow(recent.at(i).toObject(), m_onOpenChat, this));
}

// TrainerRow

TrainerRow::TrainerRow(const QJsonObject& trainer, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("trainerRow"));
    setCursor(Qt::PointingHandCursor);
    const QString name = deskpanel::trainerDisplayName(trainer);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(10);
    // Only the name is passed on, so the row shows an initial even for a trainer with a picture.
    row->addWidget(new DeskAvatar(name, 30, std::nullopt, this));
    auto* col = new QVBoxLayout;
    col->setSpacing(1);
    col->addWidget(
        StyledText::label(name, 13, 600, AppColors::text, this, StyledText::Option::paletteColour));
    auto* role = StyledText::label(
        deskpanel::trainerRoleLabel(deskField(trainer, QLatin1String("sub_role"))), 11, 500,
        AppColors::textHint, this, StyledText::Option::paletteColour);
    role->setObjectName(QStringLiteral("trainerRole"));
    col->addWidget(role);
    row->addLayout(col, 1);
    row->addWidget(new DeskGlyphIcon(DeskGlyph::chevron, 16, AppColors::textHint, this));
}

void TrainerRow::paintEvent(QPaintEvent*)
{
    paintPanelBox(this, AppColors::white(0.03), AppColors::white(0.05), 10);
}

void TrainerRow::mouseReleaseEvent(QMouseEvent* e)
{
    // The callback comes last because it may lead to a rebuild of the block that holds this row;
    // nothing of the row is used after it.
    if (m_onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        m_onTap();
}

TrainersBlock::TrainersBlock(DeskOpenChatAction onOpenChat, QWidget* parent)
    : DeskBlock(parent)
    , m_onOpenChat(std::move(onOpenChat))
{
    setObjectName(QStringLiteral("trainersBlock"));
}

void TrainersBlock::setState(const AsyncValue<QJsonArray>& trainers)
{
    if (trainers.hasError())
        return showError(kindMessage(trainers.exception, "[Desk]"));
    if (!trainers.hasValue())
        return showLoading();
    clearRows();
    const QJsonArray& list = *trainers.value;
    if (list.isEmpty()) {
        m_rows->addWidget(new EmptyTile(QStringLiteral("Nessun trainer registrato"), this));
        return;
    }
    // Every trainer gets a row, unlike the appointments and recent check-ins, which stop after a
    // fixed number.
    for (const QJsonValue& v : list) {
        const QJsonObject t = v.toObject();
        const QString id = deskFieldOr(t, QLatin1String("id"), QString());
        // The same function names the row, so the chat is opened with the name that was clicked,
        // even when it is only a username.
        const QString name = deskpanel::trainerDisplayName(t);
        // Read for the chat action alone.
        const std::optional<QString> picture = deskField(t, QLatin1String("profile_picture"));
        // The action is copied into the row's callback, so a tap does not depend on the block's
        // member; an unset action makes the tap do nothing.
        addRow(new TrainerRow(t, [open = m_onOpenChat, id, name, picture] {
            if (open)
                open(id, name, picture);
        }, this));
    }
}

// MemberSectionCard

MemberSectionCard::MemberSectionCard(DeskGlyph glyph, const std::optional<QColor>& iconColour,
                                     const QString& title, QWidget* trailing,
                                     const QList<QWidget*>& rows, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("memberSectionCard"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 12, 14, 14);
    col->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    // Without a colour of its own the icon takes the primary one.
    header->addWidget(new DeskGlyphIcon(glyph, 16, iconColour.value_or(AppColors::primary), this));
    header->addWidget(
        StyledText::label(title, 14, 700, AppColors::text, this, StyledText::Option::paletteColour),
        1);
    // The trailing widget is optional. Once given it belongs to the card, and the stretch on the
    // title pushes it to the right edge.
    if (trailing) {
        trailing->setParent(this);
        header->addWidget(trailing);
    }
    col->addLayout(header);
    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    // White with an alpha of 10 out of 255, about 4%, drawn as a line one pixel high.
    divider->setStyleSheet(QStringLiteral("background:rgba(255,255,255,10);"));
    col->addWidget(divider);
    // The caller creates the rows and none may be null. From setParent on the card owns them and
    // deletes them with itself, and they appear in the order of the list.
    for (QWidget* r : rows) {
        r->setParent(this);
        col->addWidget(r);
    }
}

void MemberSectionCard::paintEvent(QPaintEvent*)
{
    paintPanelBox(this, AppColors::white(0.03), AppColors::white(0.06), 14);
}

InfoTile::InfoTile(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(3);
    col->addWidget(StyledText::label(label, 11, 500, AppColors::textHint, this,
                                     StyledText::Option::paletteColour));
    auto* v = StyledText::label(QString(), 13, 600, AppColors::text, this,
                                StyledText::Option::paletteColour);
    v->setObjectName(QStringLiteral("infoValue"));
    // An explicit minimum replaces the width the text would ask for, so a long value cannot force
    // the tile wider. The tooltip still holds the whole value.
    v->setMinimumWidth(1);
    v->setToolTip(value);
    v->setText(value);
    // Characters such as < in the value are shown as they are instead of being read as markup.
    v->setTextFormat(Qt::PlainText);
    col->addWidget(v);
}

void InfoTile::paintEvent(QPaintEvent*)
{
    paintPanelBox(this, AppColors::white(0.03), AppColors::white(0.06), 12);
}
