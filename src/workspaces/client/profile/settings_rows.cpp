/*
 * Draws the card-like rows of the settings and privacy screens and runs the biometric unlock
 * switch. The row widgets share helpers: one makes the icon badge, one lays out badge, title and
 * subtitle and returns the layout so that the caller can add what ends the row, and one paints the
 * rounded card. A tappable row stores its action and runs it from click(), which a left release
 * inside the row also reaches. The biometric tile has no such action: load() mirrors two flags
 * read from services, and toggle() is a coroutine that waits for an identity check before
 * switching on.
 */
#include "workspaces/client/profile/settings_rows.h"

#include "core/net/storage_service.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/store/disk_caches.h"
#include "core/theme/theme.h"
#include "features/profiles/user_profile_parts.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/screens/biometric_prompt.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The square badge: the icon in colour, half its side, on colour at opacity.
QWidget* settingsBadge(const QString& icon, const QColor& colour, qreal opacity, int side,
                       QWidget* parent)
{
    auto* badge = new QWidget(parent);
    badge->setObjectName(QStringLiteral("tileBadge"));
    badge->setAttribute(Qt::WA_StyledBackground);
    badge->setFixedSize(side, side);
    // HexArgb keeps the alpha in the colour string; the default name() would drop it and give a
    // solid badge. Corner and icon follow the side: 36 gives a radius of 9 and an icon of 18, 44
    // gives 11 and 22.
    badge->setStyleSheet(
        QStringLiteral("QWidget#tileBadge { background: %1; border-radius: %2px; }")
            .arg(AppColors::withOpacity(colour, opacity).name(QColor::HexArgb))
            .arg(side / 4));
    auto* lay = new QHBoxLayout(badge);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new IconsaxIcon(icon, side / 2, colour, badge), 0, Qt::AlignCenter);
    return badge;
}

// Badge, title over subtitle, then what ends the row.
QHBoxLayout* settingsRowLayout(QWidget* row, QWidget* badge, const QString& title,
                               const QString& subtitle, QLabel** subtitleOut,
                               const QColor& subtitleColour)
{
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(14, 12, 14, 12);
    lay->setSpacing(12);
    lay->addWidget(badge);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* t =
        StyledText::label(title, 15, 600, AppColors::text, row, StyledText::Option::paletteColour);
    t->setObjectName(QStringLiteral("tileTitle"));
    texts->addWidget(t);
    auto* s = StyledText::label(subtitle, 12, 400, subtitleColour, row,
                                StyledText::Option::paletteColour);
    s->setObjectName(QStringLiteral("tileSubtitle"));
    s->setWordWrap(true);
    texts->addWidget(s);
    if (subtitleOut)
        *subtitleOut = s;
    // The stretch gives the texts the spare width, which pushes whatever the caller adds next to
    // the right edge.
    lay->addLayout(texts, 1);
    return lay;
}

void paintSettingsCard(QWidget* w, const QColor& fill, const QColor& border, qreal borderWidth, qreal radius)
{
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, borderWidth));
    p.setBrush(fill);
    // A pen is centred on its path, so without an inset half of the border would fall outside the
    // widget and be clipped. A border of 1 is moved in by 0.5, a border of 2 by 1.
    const qreal inset = borderWidth / 2;
    p.drawRoundedRect(QRectF(w->rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
}

} // namespace

// SettingsTile

SettingsTile::SettingsTile(const QString& icon, const QColor& tint, const QString& title,
                           const QString& subtitle, std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_action(std::move(action))
{
    setObjectName(QStringLiteral("settingsTile"));
    setCursor(Qt::PointingHandCursor);
    // m_subtitle gets its value through the out parameter here; setSubtitle() and subtitleLabel()
    // depend on it.
    QHBoxLayout* lay = settingsRowLayout(this, settingsBadge(icon, tint, 0.12, 36, this), title,
                                         subtitle, &m_subtitle, AppColors::grey500);
    lay->addWidget(StyledText::label(QStringLiteral("›"), 20, 400, AppColors::grey600, this,
                                     StyledText::Option::paletteColour));
}

void SettingsTile::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
}

// Can also be called without a mouse event. Invoking an empty std::function would throw, hence the
// test.
void SettingsTile::click()
{
    if (m_action)
        m_action();
}

// Acting on release, and only inside the row, lets the user cancel by sliding off before letting
// go.
void SettingsTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        click();
}

void SettingsTile::paintEvent(QPaintEvent*)
{
    paintSettingsCard(this, AppColors::white(0.03), AppColors::white(0.06), 1, 14);
}

QLabel* settingsSectionHeader(const QString& title, QWidget* parent)
{
    auto* l = StyledText::label(title.toUpper(), 11, 700, AppColors::grey500, parent,
                                StyledText::Option::paletteColour);
    l->setObjectName(QStringLiteral("settingsSection"));
    // Letter spacing is a property of QFont, so the label's font is copied, changed and set again.
    QFont f = l->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    l->setFont(f);
    l->setContentsMargins(4, 18, 0, 6);
    return l;
}

// PrivacyOption

PrivacyOption::PrivacyOption(const QString& icon, const QColor& colour, const QString& title,
                             const QString& subtitle, bool selected, std::function<void()> action,
                             QWidget* parent)
    : QWidget(parent)
    , m_selected(selected)
    , m_action(std::move(action))
{
    setObjectName(QStringLiteral("privacyOption"));
    setCursor(Qt::PointingHandCursor);
    QHBoxLayout* lay = settingsRowLayout(this, settingsBadge(icon, colour, 0.15, 44, this), title,
                                         subtitle, nullptr, AppColors::grey500);
    // The selection is fixed at construction: the check icon is created only here and no method
    // changes m_selected, so showing another choice as selected takes new widgets.
    if (selected) {
        auto* check = new IconsaxIcon(QStringLiteral("check-circle"), 22, AppColors::primary, this);
        check->setObjectName(QStringLiteral("privacyOptionCheck"));
        lay->addWidget(check);
    }
}

void PrivacyOption::click()
{
    if (m_action)
        m_action();
}

void PrivacyOption::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        click();
}

void PrivacyOption::paintEvent(QPaintEvent*)
{
    if (m_selected)
        paintSettingsCard(this, AppColors::withOpacity(AppColors::primary, 0.1), AppColors::primary, 2, 14);
    else
        paintSettingsCard(this, AppColors::black(0.93), AppColors::white(0.08), 1, 14);
}

// GdprAction

GdprAction::GdprAction(const QString& icon, const QColor& colour, const QString& title,
                       const QString& subtitle, std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , m_action(std::move(action))
{
    setObjectName(QStringLiteral("gdprAction"));
    setCursor(Qt::PointingHandCursor);
    // The out parameter is null because this row keeps no handle on its subtitle, unlike
    // SettingsTile.
    QHBoxLayout* lay = settingsRowLayout(this, settingsBadge(icon, colour, 0.15, 36, this), title,
                                         subtitle, nullptr, AppColors::grey500);
    lay->addWidget(StyledText::label(QStringLiteral("›"), 20, 400, AppColors::grey600, this,
                                     StyledText::Option::paletteColour));
}

void GdprAction::click()
{
    if (m_action)
        m_action();
}

void GdprAction::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        click();
}

void GdprAction::paintEvent(QPaintEvent*)
{
    paintSettingsCard(this, AppColors::white(0.03), AppColors::white(0.06), 1, 14);
}

// BiometricUnlockTile

BiometricUnlockTile::BiometricUnlockTile(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_switch(new QCheckBox(this))
{
    setObjectName(QStringLiteral("biometricUnlockTile"));
    QHBoxLayout* lay = settingsRowLayout(
        this, settingsBadge(QStringLiteral("fingerprint"), AppColors::primary, 0.12, 36, this),
        QStringLiteral("Sblocco biometrico"), QStringLiteral("Accedi con impronta o Face ID"),
        nullptr, AppColors::grey500);
    m_switch->setObjectName(QStringLiteral("biometricSwitch"));
    lay->addWidget(m_switch);
    // clicked is emitted for user clicks but not for setChecked(), so load() and toggle() can
    // correct the box without starting toggle() again.
    connect(m_switch, &QCheckBox::clicked, this, [this](bool on) { fireAndForget(toggle(on), "[Settings]"); });
    connect(ref.read(authProvider).get(), &AuthNotifier::stateChanged, this, [this] { load(); });
    load();
}

// Visibility is set both ways on each call, so a later session change can bring back a tile that
// was hidden at creation.
void BiometricUnlockTile::load()
{
    m_available = m_ref.read(biometricServiceProvider)->canUseBiometrics();
    m_enabled = m_ref.read(storageServiceProvider)->isBiometricEnabled();
    m_switch->setChecked(m_enabled);
    // Without biometrics the row takes no space at all.
    setVisible(m_available);
}

// When switching on, Qt has already ticked the box by the time this runs with true; the code
// unticks it, waits for the check and ticks it again only if the check passed. A refused check
// leaves m_enabled as it was.
QCoro::Task<> BiometricUnlockTile::toggle(bool on)
{
    QPointer<BiometricUnlockTile> self = this;
    // A click during a running check is undone by restoring the last confirmed state, and
    // toggleEnded is not emitted for it.
    if (m_busy) {
        m_switch->setChecked(m_enabled);
        co_return;
    }
    const std::shared_ptr<AuthNotifier> auth = m_ref.read(authProvider);
    if (!on) {
        auth->disableBiometricUnlock();
        m_enabled = false;
        m_switch->setChecked(false);
        Q_EMIT toggleEnded();
        co_return;
    }
    // The switch shows on only once the identity check has passed.
    m_switch->setChecked(false);
    m_busy = true;
    const std::shared_ptr<BiometricCheck> check = m_ref.read(biometricCheckProvider);
    const bool passed = co_await check->authenticate(biometric::kEnrollReason);
    // The tile may be destroyed while the prompt is open; in that case no member may be touched,
    // m_busy included.
    if (!self)
        co_return;
    m_busy = false;
    if (passed) {
        auth->enableBiometricUnlock();
        m_enabled = true;
    }
    m_switch->setChecked(m_enabled);
    Q_EMIT toggleEnded();
}
