#include "workspaces/client/profile/profile_screen.h"

#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/profiles/profile_posts_section.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/profile/profile_macros.h"
#include "workspaces/client/profile/settings_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QLabel* profileLabel(const QString& text, int size, int weight, const QColor& colour, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(AppTheme::font(size, weight));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)));
    return l;
}

// A statistic: the number over its label.
QWidget* profileStat(const QString& label, QLabel** value, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    *value = profileLabel(QStringLiteral("0"), 18, 800, AppColors::text, box);
    (*value)->setAlignment(Qt::AlignHCenter);
    col->addWidget(*value);
    auto* name = profileLabel(label, 12, 500, AppColors::grey500, box);
    name->setAlignment(Qt::AlignHCenter);
    col->addWidget(name);
    return box;
}

} // namespace

ProfileScreen::ProfileScreen(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
{
    setObjectName(QStringLiteral("ProfileScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#ProfileScreen { background: %1; }").arg(AppColors::background.name()));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("profileContent"));
    content->setStyleSheet(QStringLiteral("#profileContent { background: transparent; }"));
    content->setMaximumWidth(720);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(20, 20, 20, 0);
    col->setSpacing(16);

    auto* head = new QHBoxLayout;
    const std::optional<User> user = ref.read(authProvider)->state().user;
    m_name = profileLabel(user ? user->username : QString(), 20, 800, AppColors::text, content);
    m_name->setObjectName(QStringLiteral("profileUsername"));
    head->addWidget(m_name);
    m_settings = new QPushButton(QStringLiteral("⚙"), content);
    m_settings->setObjectName(QStringLiteral("profileSettingsButton"));
    m_settings->setToolTip(QStringLiteral("Impostazioni"));
    m_settings->setCursor(Qt::PointingHandCursor);
    m_settings->setFlat(true);
    m_settings->setFont(AppTheme::font(20));
    m_settings->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; }")
                                  .arg(AppColors::text.name()));
    connect(m_settings, &QPushButton::clicked, this, [this] { openSettingsPage(m_ref); });
    head->addWidget(m_settings);
    head->addStretch(1);
    col->addLayout(head);

    m_statsSkeleton = statSkeletonPair(content);
    col->addWidget(m_statsSkeleton);
    m_stats = new QWidget(content);
    auto* stats = new QHBoxLayout(m_stats);
    stats->setContentsMargins(0, 0, 0, 0);
    stats->setSpacing(28);
    stats->addWidget(profileStat(QStringLiteral("Streak"), &m_streak, m_stats));
    stats->addWidget(profileStat(QStringLiteral("Gemme"), &m_gems, m_stats));
    stats->addStretch(1);
    col->addWidget(m_stats);

    m_macrosSlot = new QVBoxLayout;
    m_macrosSlot->setContentsMargins(0, 0, 0, 0);
    col->addLayout(m_macrosSlot);

    m_posts = new ProfilePostsSection(ref, content);
    col->addWidget(m_posts);
    col->addSpacing(40);
    col->addStretch(1);

    auto* centre = new QWidget;
    centre->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* centring = new QHBoxLayout(centre);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addWidget(content);
    scroll->setWidget(centre);
    scroll->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));

    m_ref.watch<ClientProfile>(clientDataProvider, this,
                               [this](const AsyncValue<ClientProfile>& value) { onProfile(value); });
}

bool ProfileScreen::showsStatSkeletons() const
{
    return !m_statsSkeleton->isHidden();
}

void ProfileScreen::onProfile(const AsyncValue<ClientProfile>& value)
{
    m_profile = value.value;
    const bool loading = value.isLoading() && !value.value;
    m_statsSkeleton->setVisible(loading);
    m_stats->setVisible(!loading);
    m_streak->setText(QString::number(m_profile ? m_profile->streak : 0));
    m_gems->setText(QString::number(m_profile ? m_profile->gems : 0));
    if (m_profile && m_profile->name && !m_profile->name->trimmed().isEmpty())
        m_name->setText(m_profile->name->trimmed());

    delete m_macros;
    m_macros = nullptr;
    if (const std::optional<DietMacros> macros = m_profile ? dietMacrosOf(*m_profile) : std::nullopt) {
        m_macros = new DietMacrosCard(*macros, [this] { shareDiet(); });
        m_macrosSlot->addWidget(m_macros);
    }
}

void ProfileScreen::shareDiet()
{
    const std::optional<DietMacros> macros = m_profile ? dietMacrosOf(*m_profile) : std::nullopt;
    if (!macros || macros->calories <= 0) {
        showSnack(this, QStringLiteral("Imposta la tua dieta prima di condividerla"));
        return;
    }
    qDebug() << "[Profile] Diet sharing not available yet";
}
