/*
 * Builds the reception desk's settings widgets: cards, rows and buttons, grouped into a left and a
 * right column or stacked on one phone page. Data comes in through constructors as finished values
 * and is turned into label text once, so a card shows new data when its owner builds a new one.
 * User actions travel the other way, through std::function callbacks handed down from page or
 * column to card to row. The refresh and the disconnect confirmation are coroutines that can
 * outlive their widget, so they hold it in a QPointer.
 */
#include "workspaces/front_desk/desk/settings_cards.h"

#include "core/models/user.h"
#include "core/net/api_client.h"
#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/desk_colors.h"
#include "core/theme/theme.h"
#include "features/feedback/feedback_sheet.h"
#include "features/session/account_deletion_dialog.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/styled_text.h"
#include "kit/switch_paint.h"
#include "workspaces/front_desk/desk/desk_actions.h"
#include "workspaces/front_desk/desk/desk_text.h"
#include "workspaces/front_desk/staff_provider.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSysInfo>
#include <QVBoxLayout>

namespace {

// Shared background of the cards and of the disconnect row. The half-pixel inset puts the centre
// of the 1 px pen on pixel centres: a box 100 wide gets a path from 0.5 to 99.5, so the border
// fills pixels 0 and 99 instead of being cut off at the widget's edge.
void paintSettingsBox(QWidget* w, const QBrush& fill, const QColor& border, qreal radius)
{
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// An outlined full-width button with a glyph and a label.
QPushButton* settingsOutlined(DeskGlyph glyph, const QString& label, const QColor& border,
                              const QColor& iconColour, const QColor& textColour, QWidget* parent)
{
    auto* b = new QPushButton(label, parent);
    b->setCursor(Qt::PointingHandCursor);
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before the glyph goes on it. The glyph
    // is drawn at 32 px and shown at 16, which leaves detail for screens with a scale of 2.
    img.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted to a pixmap.
        QPainter p(&img);
        paintDeskGlyph(p, QRectF(0, 0, 32, 32), glyph, iconColour);
    }
    b->setIcon(QIcon(QPixmap::fromImage(img)));
    b->setIconSize(QSize(16, 16));
    // Style sheets take colours as text. Alpha stays on the 0 to 255 scale of QColor::alpha(), so
    // a translucent border keeps its opacity: 51 means 20 %.
    auto rgba = [](const QColor& c) {
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
    };
    b->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:1px solid %1;color:%2;"
                                    "border-radius:12px;padding:14px 0;font-weight:600;}")
                         .arg(rgba(border), rgba(textColour)));
    return b;
}

// Built on the first call and shared afterwards. January sits at index 0, so a QDate month needs 1
// subtracted.
const QStringList& settingsMonths()
{
    static const QStringList months = {
        QStringLiteral("gennaio"), QStringLiteral("febbraio"), QStringLiteral("marzo"),
        QStringLiteral("aprile"), QStringLiteral("maggio"), QStringLiteral("giugno"),
        QStringLiteral("luglio"), QStringLiteral("agosto"), QStringLiteral("settembre"),
        QStringLiteral("ottobre"), QStringLiteral("novembre"), QStringLiteral("dicembre")};
    return months;
}

} // namespace

namespace desksettings {

// The date parser goes first, and the timestamp parser runs when that finds no valid date. For
// "2024-03-05" the day is 5, without a leading zero, and month 3 reads list index 2, "marzo".
QString friendlyDate(const QString& text)
{
    QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid()) {
        const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (dt.isValid())
            date = dt.date(); // the day as written, whatever its offset
    }
    if (!date.isValid())
        return text;
    return QString::number(date.day()) + QLatin1Char(' ') + settingsMonths().at(date.month() - 1)
           + QLatin1Char(' ') + QString::number(date.year());
}

// Both parts come from one converted copy, so date and time agree across midnight: 23:30 UTC on 5
// March reads "06/03/2024 — 00:30" at UTC+1.
QString formatDateTime(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    return local.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" — ")
           + local.toString(QStringLiteral("HH:mm"));
}

// Counts whole minutes and drops the seconds: 3719 seconds give 61 minutes, so 1 hour and 61 - 60
// = 1, "1h 1m". Hours are not rolled into days. secsTo compares points in time, so start and now
// may be in different time zones. A start later than now is held at zero and reads "0m".
QString elapsedText(const QDateTime& start, const QDateTime& now)
{
    const qint64 minutes = std::max<qint64>(0, start.secsTo(now) / 60);
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes - 60 * hours;
    if (hours == 0)
        return QString::number(rest) + QLatin1Char('m');
    return QString::number(hours) + QStringLiteral("h ") + QString::number(rest) + QLatin1Char('m');
}

QString profileInitial(const std::optional<QString>& username)
{
    if (!username || username->isEmpty())
        return QStringLiteral("?");
    return username->left(1).toUpper();
}

// Matches the kernel rather than the product name, so a Linux distribution's own name does not
// appear. Other kernels fall back to the product name, and "Computer" covers an empty one.
QString deviceSystemName()
{
    const QString kernel = QSysInfo::kernelType();
    if (kernel == QLatin1String("linux"))
        return QStringLiteral("Linux");
    if (kernel == QLatin1String("winnt"))
        return QStringLiteral("Windows");
    if (kernel == QLatin1String("darwin"))
        return QStringLiteral("macOS");
    const QString pretty = QSysInfo::prettyProductName();
    return pretty.isEmpty() ? QStringLiteral("Computer") : pretty;
}

} // namespace desksettings

// Rows and cards

SettingsSectionCard::SettingsSectionCard(const QString& title, const QList<QWidget*>& rows,
                                         QWidget* parent)
    : QWidget(parent)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(0);
    col->addWidget(
        StyledText::label(title, 15, 700, AppColors::text, this,
                          StyledText::Option::plain | StyledText::Option::paletteColour));
    col->addSpacing(8);
    // The derived cards pass rows without a parent; taking them over here makes the card delete
    // them with itself. They appear in list order, and each pointer must be non-null because it is
    // used unchecked.
    for (QWidget* r : rows) {
        r->setParent(this);
        col->addWidget(r);
    }
}

void SettingsSectionCard::paintEvent(QPaintEvent*)
{
    paintSettingsBox(this, AppColors::white(0.03), AppColors::white(0.06), 14);
}

IconRow::IconRow(DeskGlyph glyph, const QString& label, const QString& value,
                 std::optional<QColor> valueColour, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 7, 0, 7);
    row->setSpacing(10);
    row->addWidget(new DeskGlyphIcon(glyph, 14, AppColors::textHint, this));
    row->addWidget(
        StyledText::label(label, 13, 500, AppColors::textSecondary, this,
                          StyledText::Option::plain | StyledText::Option::paletteColour));
    row->addStretch(1);
    m_value = StyledText::label(value, 13, 600, valueColour.value_or(AppColors::text), this,
                                StyledText::Option::plain | StyledText::Option::paletteColour);
    // The value carries the row's label as its object name, so a lookup by "Palestra" finds the
    // text beside the caption, not the caption itself.
    m_value->setObjectName(label);
    row->addWidget(m_value);
}

namespace {

// A check box drawn as a switch: the track in the primary colour when on, its knob at the end
// it is set to (a styled indicator alone showed the state by its colour only).
class DeskSwitch : public QCheckBox {
public:
    explicit DeskSwitch(QWidget* parent)
        : QCheckBox(parent)
    {
        setFixedSize(36, 20);
    }

protected:
    // Makes the full 36 by 20 area clickable; the base class tests against the areas of the
    // style's own check box, which the painting here does not follow.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintSwitch(p, rect(), isChecked() ? AppColors::primary : AppColors::white(0.10), isChecked() ? 1 : 0);
    }
};

} // namespace

SwitchRow::SwitchRow(const QString& label, bool value, std::function<void(bool)> onChanged,
                     QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->addWidget(StyledText::label(label, 13, 500, AppColors::text, this,
                                     StyledText::Option::plain | StyledText::Option::paletteColour),
                   1);
    m_switch = new DeskSwitch(this);
    m_switch->setObjectName(label);
    // The starting state is set before toggled is connected, so building a row reports no change.
    // Afterwards each change of state reaches onChanged, including one made in code through
    // toggle().
    m_switch->setChecked(value);
    m_switch->setCursor(Qt::PointingHandCursor);
    connect(m_switch, &QCheckBox::toggled, this, [f = std::move(onChanged)](bool on) {
        if (f)
            f(on);
    });
    row->addWidget(m_switch);
}

// The click runs through a lambda that owns the callback. An empty callback makes a button that
// does nothing, where calling it unchecked would throw std::bad_function_call.
GhostButton::GhostButton(DeskGlyph glyph, const QString& label, std::function<void()> onTap,
                         QWidget* parent)
    : QWidget(parent)
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    QPushButton* b = settingsOutlined(glyph, label, AppColors::white(0.08), AppColors::white(0.70),
                                      AppColors::white(0.85), this);
    b->setObjectName(QStringLiteral("ghostButton"));
    connect(b, &QPushButton::clicked, this, [f = std::move(onTap)] { if (f) f(); });
    lay->addWidget(b);
}

// Built like GhostButton, but with fixed text and one colour for border, icon and label. Its own
// object name keeps the two apart in lookups.
LogoutButton::LogoutButton(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    QPushButton* b = settingsOutlined(DeskGlyph::signOut, QStringLiteral("Esci"), DeskColors::signOut,
                                      DeskColors::signOut, DeskColors::signOut, this);
    b->setObjectName(QStringLiteral("logoutButton"));
    connect(b, &QPushButton::clicked, this, [f = std::move(onTap)] { if (f) f(); });
    lay->addWidget(b);
}

SettingsPageHeader::SettingsPageHeader(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(
        StyledText::label(title, 24, 800, AppColors::text, this,
                          StyledText::Option::plain | StyledText::Option::paletteColour));
    col->addWidget(
        StyledText::label(subtitle, 13, 400, AppColors::textSecondary, this,
                          StyledText::Option::plain | StyledText::Option::paletteColour));
}

ProfileCard::ProfileCard(const std::optional<User>& user, const AsyncValue<QJsonObject>& gymInfo,
                         QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("profileCard"));
    // Without a user this stays empty, which gives the initial "?" and, unless the gym info brings
    // a staff name, an empty name.
    const std::optional<QString> username = user ? std::optional<QString>(user->username) : std::nullopt;
    // An error counts as not loaded even with a value beside it: the name then comes from the
    // username and the membership line is hidden. The test also guards both uses of *gymInfo.value
    // below.
    const bool loaded = gymInfo.hasValue() && !gymInfo.hasError();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 18, 18, 18);
    col->setSpacing(4);
    auto* top = new QHBoxLayout;
    m_initial =
        StyledText::label(desksettings::profileInitial(username), 26, 800, AppColors::onPrimary,
                          this, StyledText::Option::plain | StyledText::Option::paletteColour);
    m_initial->setObjectName(QStringLiteral("profileInitial"));
    m_initial->setFixedSize(56, 56);
    m_initial->setAlignment(Qt::AlignCenter);
    // One arg() call fills both places of the same marker, so the two gradient stops share one
    // colour. They differ in alpha: 255 is opaque, 153 is 60 %.
    m_initial->setStyleSheet(QStringLiteral("background:qlineargradient(x1:0,y1:0,x2:1,y2:1,"
                                            "stop:0 rgba(%1,%2,%3,255),stop:1 rgba(%1,%2,%3,153));"
                                            "border-radius:14px;")
                                 .arg(AppColors::primary.red())
                                 .arg(AppColors::primary.green())
                                 .arg(AppColors::primary.blue()));
    top->addWidget(m_initial);
    top->addStretch(1);
    auto* pill =
        StyledText::label(QStringLiteral("Reception / Staff"), 11, 700, AppColors::primary, this,
                          StyledText::Option::plain | StyledText::Option::paletteColour);
    pill->setContentsMargins(10, 4, 10, 4);
    // 41 of 255 is about 16 % opacity, a pale tint of the text's own colour.
    pill->setStyleSheet(QStringLiteral("background:rgba(%1,%2,%3,41);border-radius:10px;")
                            .arg(AppColors::primary.red())
                            .arg(AppColors::primary.green())
                            .arg(AppColors::primary.blue()));
    top->addWidget(pill, 0, Qt::AlignTop);
    col->addLayout(top);
    col->addSpacing(10);
    // A staff name that is not empty wins over the username, while the initial stays with the
    // username: user "desk1" with staff name "Reception Nord" shows "D" above "Reception Nord".
    QString name = username.value_or(QString());
    if (loaded) {
        const QString staffName = deskFieldOr(*gymInfo.value, QLatin1String("staff_name"), QString());
        if (!staffName.isEmpty())
            name = staffName;
    }
    m_name = StyledText::label(name, 18, 800, AppColors::text, this,
                               StyledText::Option::plain | StyledText::Option::paletteColour);
    m_name->setObjectName(QStringLiteral("profileName"));
    col->addWidget(m_name);
    QString since;
    if (loaded) {
        const QString raw = deskFieldOr(*gymInfo.value, QLatin1String("member_since"), QString());
        // A loaded record without a date reads as an active member. friendlyDate hands back text
        // it cannot parse, so such text appears as it is after "Membro dal".
        since = raw.isEmpty() ? QStringLiteral("Membro attivo")
                              : QStringLiteral("Membro dal ") + desksettings::friendlyDate(raw);
    }
    m_since = StyledText::label(since, 12, 500, AppColors::textSecondary, this,
                                StyledText::Option::plain | StyledText::Option::paletteColour);
    m_since->setObjectName(QStringLiteral("profileSince"));
    m_since->setVisible(loaded);
    col->addWidget(m_since);
}

QString ProfileCard::nameText() const
{
    return m_name->text();
}

QString ProfileCard::sinceText() const
{
    // isVisibleTo tells whether the label would show if the card did, so the answer holds before
    // the card is on screen, when isVisible() would still be false.
    return m_since->isVisibleTo(this) ? m_since->text() : QString();
}

QString ProfileCard::initial() const
{
    return m_initial->text();
}

void ProfileCard::paintEvent(QPaintEvent*)
{
    // The end point is taken from the current size on each paint, so the gradient runs from corner
    // to corner after a resize too.
    QLinearGradient g(QPointF(0, 0), QPointF(width(), height()));
    g.setColorAt(0, AppColors::withOpacity(AppColors::primary, 0.10));
    g.setColorAt(1, AppColors::white(0.02));
    paintSettingsBox(this, g, AppColors::white(0.06), 14);
}

namespace {

// The error test comes first, so a failed load shows "-" even if a value is held; "..." means
// there is no result yet. A loaded record without a gym name gives "-" as well, so the dash alone
// does not tell the two cases apart.
QString settingsGymName(const AsyncValue<QJsonObject>& gymInfo)
{
    if (gymInfo.hasError())
        return QStringLiteral("-");
    if (!gymInfo.hasValue())
        return QStringLiteral("...");
    const QString name = deskFieldOr(*gymInfo.value, QLatin1String("gym_name"), QString());
    return name.isEmpty() ? QStringLiteral("-") : name;
}

} // namespace

// The rows are created without a parent because the base object does not exist yet while its
// arguments are evaluated; the base constructor adopts them. The gym name is the one entry that
// depends on data, the other three are fixed text.
AccountCard::AccountCard(const AsyncValue<QJsonObject>& gymInfo, QWidget* parent)
    : SettingsSectionCard(QStringLiteral("Account"),
                          {new IconRow(DeskGlyph::badge, QStringLiteral("Ruolo"), QStringLiteral("Staff / Reception")),
                           new IconRow(DeskGlyph::building, QStringLiteral("Palestra"), settingsGymName(gymInfo)),
                           new IconRow(DeskGlyph::checkCircle, QStringLiteral("Stato"), QStringLiteral("Attivo"),
                                       AppColors::success),
                           new IconRow(DeskGlyph::lockOpen, QStringLiteral("Accesso"), QStringLiteral("Completo"))},
                          parent)
{
    setObjectName(QStringLiteral("accountCard"));
}

namespace {

// Each row keeps its own copy of the set and of the callback. A toggle copies that set, writes the
// one field its member pointer names and reports the whole struct: from the defaults, switching
// expiredSubscriptions on reports all four as true. The starting point is the set as it was when
// the row was built, so changes add up when the owner rebuilds the card from the reported set
// before the next toggle.
QList<QWidget*> settingsSwitchRows(const StaffSwitches& s, const std::function<void(StaffSwitches)>& changed)
{
    // The outer lambda runs within this call and may use references; the inner one lives as long
    // as its row, so it captures by value.
    auto row = [&](const char* label, bool StaffSwitches::*field) {
        return new SwitchRow(QString::fromUtf8(label), s.*field, [s, changed, field](bool on) {
            StaffSwitches next = s;
            next.*field = on;
            if (changed)
                changed(next);
        });
    };
    return {row("Nuovi check-in", &StaffSwitches::newCheckins),
            row("Certificati in scadenza", &StaffSwitches::expiringCertificates),
            row("Abbonamenti scaduti", &StaffSwitches::expiredSubscriptions),
            row("Nuovi appuntamenti", &StaffSwitches::newAppointments)};
}

// The tappable "Disconnetti tutti i dispositivi" row.
class DisconnectAllRow : public QWidget {
public:
    // Taps are reported through a std::function and the class declares no signals, so it needs no
    // Q_OBJECT.
    DisconnectAllRow(std::function<void()> onTap, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("disconnectAll"));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 10, 10);
        row->addWidget(
            StyledText::label(QStringLiteral("Disconnetti tutti i dispositivi"), 13, 500,
                              AppColors::textSecondary, this,
                              StyledText::Option::plain | StyledText::Option::paletteColour),
            1);
        row->addWidget(new DeskGlyphIcon(DeskGlyph::chevron, 16, AppColors::textHint, this));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        paintSettingsBox(this, AppColors::white(0.03), AppColors::white(0.06), 10);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Acts on release, and just when the left button comes up inside the row, so pressing here
        // and sliding off cancels the tap. Qt sends the release to the widget where the press
        // began, which is why the position can lie outside rect().
        if (m_onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// Times become text here, so the elapsed time does not tick on: it stays as of the given now. The
// last access and the open-for rows both derive from start.
QList<QWidget*> settingsSessionRows(const QDateTime& start, const QDateTime& now,
                                    std::function<void()> onDisconnectAll)
{
    // The card's list takes widgets, so the extra gap is an empty widget rather than layout
    // spacing.
    auto* spacer = new QWidget;
    spacer->setFixedHeight(4);
    return {new IconRow(DeskGlyph::devices, QStringLiteral("Dispositivo"),
                        desksettings::deviceSystemName()),
            new IconRow(DeskGlyph::globe, QStringLiteral("Ultimo accesso"),
                        desksettings::formatDateTime(start)),
            new IconRow(DeskGlyph::clock, QStringLiteral("Sessione aperta da"),
                        desksettings::elapsedText(start, now)),
            spacer, new DisconnectAllRow(std::move(onDisconnectAll))};
}

} // namespace

NotificheCard::NotificheCard(const StaffSwitches& switches, std::function<void(StaffSwitches)> onChanged,
                             QWidget* parent)
    : SettingsSectionCard(QStringLiteral("Notifiche"), settingsSwitchRows(switches, onChanged), parent)
{
    setObjectName(QStringLiteral("notificheCard"));
}

SessioneAttivaCard::SessioneAttivaCard(const QDateTime& start, const QDateTime& now,
                                       std::function<void()> onDisconnectAll, QWidget* parent)
    : SettingsSectionCard(QStringLiteral("Sessione attiva"),
                          settingsSessionRows(start, now, std::move(onDisconnectAll)), parent)
{
    setObjectName(QStringLiteral("sessioneAttivaCard"));
}

// user and gymInfo are read during construction and not kept; the two callbacks are moved down
// into their buttons.
SettingsLeftColumn::SettingsLeftColumn(const std::optional<User>& user,
                                       const AsyncValue<QJsonObject>& gymInfo,
                                       std::function<void()> onFeedback, std::function<void()> onLogout,
                                       QWidget* parent)
    : QWidget(parent)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new ProfileCard(user, gymInfo, this));
    col->addSpacing(12);
    col->addWidget(new AccountCard(gymInfo, this));
    col->addSpacing(12);
    col->addWidget(new GhostButton(DeskGlyph::feedback, QStringLiteral("Invia feedback"),
                                   std::move(onFeedback), this));
    col->addSpacing(8);
    col->addWidget(new LogoutButton(std::move(onLogout), this));
    // Takes up the spare height, so the cards stay packed at the top.
    col->addStretch(1);
}

// The switches callback ends up in the four switch rows, the disconnect callback in the last row
// of the session card.
SettingsRightColumn::SettingsRightColumn(const QDateTime& start, const QDateTime& now,
                                         const StaffSwitches& switches,
                                         std::function<void(StaffSwitches)> onSwitches,
                                         std::function<void()> onDisconnectAll, QWidget* parent)
    : QWidget(parent)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(new NotificheCard(switches, std::move(onSwitches), this));
    col->addWidget(new SessioneAttivaCard(start, now, std::move(onDisconnectAll), this));
    col->addStretch(1);
}

// PullToRefreshArea

PullToRefreshArea::PullToRefreshArea(std::function<QCoro::Task<>()> onRefresh, QWidget* parent)
    : QScrollArea(parent)
    , m_onRefresh(std::move(onRefresh))
{
    setObjectName(QStringLiteral("pullToRefresh"));
    setFrameShape(QFrame::NoFrame);
    // Lets the content follow the viewport's width and fill its height when shorter. The scroll
    // range is then empty, and a press anywhere counts as being at the top.
    setWidgetResizable(true);
}

// Follows the mouse to track a pull but passes each event on to the base class, so its normal
// handling goes on. m_pressAt doubles as the mark of a pull in progress: moves and releases
// without it are not measured.
bool PullToRefreshArea::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        // A press further down the content does not start a pull, since dragging there is not
        // pulling past the top.
        if (verticalScrollBar()->value() == verticalScrollBar()->minimum())
            m_pressAt = e->position();
        break;
    }
    case QEvent::MouseMove:
        if (m_pressAt) {
            // Dragging upwards gives a negative distance, which counts as 0.
            m_pull = std::max<qreal>(0, static_cast<QMouseEvent*>(event)->position().y() - m_pressAt->y());
            viewport()->update();
            update();
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_pressAt) {
            // Measured again at the release point, as the last move may lag behind it or be
            // absent. After a press at y 100, a release at 180 gives 80 and refreshes, one at 179
            // does not.
            const qreal pull = std::max<qreal>(0, static_cast<QMouseEvent*>(event)->position().y() - m_pressAt->y());
            m_pressAt.reset();
            m_pull = 0;
            update();
            if (pull >= kPullThreshold)
                startRefresh();
        }
        break;
    default:
        break;
    }
    return QScrollArea::viewportEvent(event);
}

// Runs one refresh at a time: a pull during a running refresh, or in an area without a callback,
// does nothing.
void PullToRefreshArea::startRefresh()
{
    if (m_refreshing || !m_onRefresh)
        return;
    // Set before the task starts. A callback that finishes without suspending lets the runner
    // clear the flag at once; setting it afterwards would leave it on and block later refreshes.
    m_refreshing = true;
    update();
    // The runner has no captures: its parameters are copied into the coroutine's frame, while
    // captures would go with the lambda object when startRefresh returns. Holding f there also
    // keeps the callback's own captures alive while its task runs.
    auto runner = [](QPointer<PullToRefreshArea> self, std::function<QCoro::Task<>()> f) -> QCoro::Task<> {
        try {
            co_await f();
        } catch (const std::exception& e) {
            // A std::exception ends here as a log line and the flag is still cleared below, so
            // another pull can try again.
            qDebug() << "[Settings] refresh failed:" << e.what();
        }
        // The area may have been deleted during the await; the QPointer is null then.
        if (self) {
            self->m_refreshing = false;
            self->update();
        }
    };
    fireAndForget(runner(QPointer<PullToRefreshArea>(this), m_onRefresh), "[Settings]");
}

void PullToRefreshArea::paintEvent(QPaintEvent* event)
{
    QScrollArea::paintEvent(event);
    if (!m_refreshing && m_pull <= 0)
        return;
    // Paint events that reach a scroll area's paintEvent belong to its viewport, so the painter
    // has to open on the viewport, not on the area.
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    // The circle follows the pull at 0.4 of its distance and stops at the threshold: a pull of 50
    // gives y 20, 80 or more gives 32. During a refresh it rests at 24.
    const qreal y = m_refreshing ? 24 : std::min<qreal>(m_pull, kPullThreshold) * 0.4;
    const QRectF circle(viewport()->width() / 2.0 - 18, y, 36, 36);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::surface);
    p.drawEllipse(circle);
    p.setPen(QPen(AppColors::primary, 2.5, Qt::SolidLine, Qt::RoundCap));
    // Angles count in sixteenths of a degree from three o'clock. The arc starts at 90 degrees, the
    // top, and the negative span runs 270 degrees clockwise, leaving the upper left quarter open.
    p.drawArc(circle.adjusted(9, 9, -9, -9), 90 * 16, -270 * 16);
}

// The phone layout

QWidget* buildStaffSettingsMobile(ProviderContainer& ref, const AsyncValue<QJsonObject>& gymInfo,
                                  const std::optional<User>& user, const QDateTime& sessionStart,
                                  const StaffSwitches& switches,
                                  std::function<void(StaffSwitches)> onSwitches, QWidget* parent)
{
    // The page is a snapshot: its arguments are read while it is built and nothing in this
    // function listens for later changes, so the caller builds a new page to show them.
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("staffSettingsMobile"));
    // A plain QWidget does not fill its background by itself; this makes the Window colour set
    // below take effect.
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, AppColors::background);
    page->setPalette(pal);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = StyledText::label(QStringLiteral("Impostazioni"), AppTheme::appBarTitleSize, 600,
                                  AppColors::text, page,
                                  StyledText::Option::plain | StyledText::Option::paletteColour);
    bar->setAlignment(Qt::AlignCenter);
    bar->setFixedHeight(56);
    outer->addWidget(bar);

    // The callbacks run after this function has returned, so they keep a pointer to the container,
    // which must outlive the page. They can hold page itself because they belong to its children.
    ProviderContainer* c = &ref;
    auto* area = new PullToRefreshArea([c]() -> QCoro::Task<> {
        // Invalidated first, as the future could otherwise be that of the value already held. The
        // area counts as refreshing until the await ends.
        c->invalidate(staffGymInfoProvider);
        co_await c->future(staffGymInfoProvider);
    }, page);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 4, 16, 32);
    col->setSpacing(0);
    const QDateTime now = ref.read(clockProvider)->nowUtc();
    // The cards start without a parent; col belongs to content, so addWidget hands them to it.
    col->addWidget(new ProfileCard(user, gymInfo));
    col->addSpacing(12);
    col->addWidget(new AccountCard(gymInfo));
    col->addSpacing(12);
    col->addWidget(new NotificheCard(switches, onSwitches));
    col->addSpacing(12);
    col->addWidget(new SessioneAttivaCard(sessionStart, now, [page] {
        // The card's callback returns void and cannot await, so the coroutine is started and left
        // to finish by itself.
        fireAndForget(confirmDisconnectAll(page), "[Settings]");
    }));
    col->addSpacing(16);
    col->addWidget(new GhostButton(DeskGlyph::feedback, QStringLiteral("Invia feedback"), [c, page] {
        fireAndForget(showFeedbackSheet(page, *c), "[Settings]");
    }));
    col->addSpacing(8);
    col->addWidget(new LogoutButton([c] { fireAndForget(c->read(authProvider)->logout(), "[Settings]"); }));
    col->addSpacing(12);
    col->addWidget(new DeleteAccountSettingsButton(ref));
    col->addStretch(1);
    // Comes after the layout is filled, because setWidget sizes content from its size hint. It
    // also passes ownership of content to the area.
    area->setWidget(content);
    outer->addWidget(area, 1);
    return page;
}

QCoro::Task<> confirmDisconnectAll(QWidget* context)
{
    // The settings can be closed while the dialog is open, so after the await the widget is
    // reached through guard, and the raw pointer is used just before it. The request lives in the
    // coroutine's frame and stays valid meanwhile.
    QPointer<QWidget> guard(context);
    ConfirmRequest request;
    request.title = QStringLiteral("Disconnetti tutti i dispositivi");
    request.message = QStringLiteral(
        "Verrai disconnesso da tutti gli altri dispositivi. Dovrai fare di nuovo l'accesso lì.");
    request.confirmText = QStringLiteral("Disconnetti");
    request.cancelText = QStringLiteral("Annulla");
    request.destructive = true;
    const bool yes = co_await confirm(context, request);
    if (yes && guard)
        showDeskSnack(guard,
                      QStringLiteral("Funzionalità in arrivo — al momento questa azione non è ancora attiva."),
                      4000);
}
