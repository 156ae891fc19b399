#include "workspaces/client/dashboard_screen.h"

#include "core/config/app_settings.h"
#include "core/net/user_error_text.h"
#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/state/startup_gate.h"
#include "core/theme/theme.h"
#include "features/live/intent_sheets.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/primary_button.h"
#include "kit/pull_refresh_area.h"
#include "kit/shimmer.h"
#include "kit/styled_text.h"
#include "workspaces/client/appointments_sheet.h"
#include "workspaces/client/client_progress_page.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/dashboard_cards.h"
#include "workspaces/client/streak_page.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr const char* kWelcomeSeen = "welcome_seen";

// The done step's check mark, drawn: the faces have no such glyph, and the fallback font that
// has one is often a colour emoji font (a large face held in memory, drawn in its own colours).
QPixmap welcomeCheckMark(qreal size, const QColor& color, qreal dpr)
{
    QPixmap pixmap(QSize(qRound(size * dpr), qRound(size * dpr)));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, size * 0.14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath mark;
    mark.moveTo(size * 0.2, size * 0.53);
    mark.lineTo(size * 0.42, size * 0.74);
    mark.lineTo(size * 0.8, size * 0.28);
    p.drawPath(mark);
    return pixmap;
}

QWidget* welcomeStep(const QString& icon, const QString& title, const QString& subtitle, bool done)
{
    auto* row = new QWidget;
    row->setObjectName(done ? QStringLiteral("welcomeStepDone") : QStringLiteral("welcomeStepOpen"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    auto* square = new QLabel(row);
    square->setObjectName(QStringLiteral("welcomeStepMark"));
    square->setFixedSize(36, 36);
    square->setAlignment(Qt::AlignCenter);
    square->setPixmap(done ? welcomeCheckMark(18, AppColors::primary, 2.0)
                           : IconsaxIcon::pixmap(icon, 18, AppColors::textHint, 2.0));
    square->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px;")
                              .arg((done ? AppColors::primary : AppColors::textHint).name(QColor::HexArgb),
                                   (done ? AppColors::withOpacity(AppColors::primary, 0.2) : AppColors::white(0.06))
                                       .name(QColor::HexArgb)));
    h->addWidget(square);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* t = StyledText::label(title, 14, 600, done ? AppColors::primary : AppColors::text, row,
                                StyledText::Option::wrap);
    t->setObjectName(QStringLiteral("welcomeStepTitle"));
    texts->addWidget(t);
    texts->addWidget(
        StyledText::label(subtitle, 12, 400, AppColors::textHint, row, StyledText::Option::wrap));
    h->addLayout(texts, 1);
    return row;
}

// Runs work once, after the first frame that paints the cards; before that frame when the
// card last above the fold ends inside the view (what follows it would show in that frame).
class BelowTheFold : public QObject {
public:
    BelowTheFold(QWidget* cards, QWidget* lastAbove, QWidget* view, std::function<void()> work)
        : QObject(cards)
        , m_cards(cards)
        , m_lastAbove(lastAbove)
        , m_view(view)
        , m_work(std::move(work))
    {
        qApp->installEventFilter(this);
        StartupGate::afterPaintOf(cards, [this] { run(); });
    }
    ~BelowTheFold() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // A window about to paint: the layout is done, the frame not drawn yet.
        if (event->type() == QEvent::UpdateRequest && !m_done && endsInView())
            run();
        return false;
    }

private:
    bool endsInView() const
    {
        if (!m_cards || !m_cards->isVisible() || !m_lastAbove || !m_view || !m_view->isAncestorOf(m_lastAbove))
            return false;
        return m_lastAbove->mapTo(m_view.data(), QPoint(0, m_lastAbove->height())).y() < m_view->height();
    }
    void run()
    {
        if (m_done)
            return;
        m_done = true;
        qApp->removeEventFilter(this);
        m_work();
    }

    QPointer<QWidget> m_cards;
    QPointer<QWidget> m_lastAbove;
    QPointer<QWidget> m_view;
    std::function<void()> m_work;
    bool m_done = false;
};

} // namespace

QWidget* makeWelcomeCard(const ClientProfile& profile, std::function<void()> onStart)
{
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("welcomeModal"));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(10);
    col->addWidget(StyledText::label(QStringLiteral("Benvenuto su Corvanta!"), 20, 800,
                                     AppColors::text, card, StyledText::Option::wrap));
    col->addWidget(StyledText::label(QStringLiteral("Ecco come iniziare:"), 13, 400,
                                     AppColors::grey500, card, StyledText::Option::wrap));
    const bool gym = profile.gymId.has_value();
    col->addWidget(welcomeStep(QStringLiteral("dumbbell"),
                               gym ? QStringLiteral("Palestra connessa") : QStringLiteral("Unisciti a una palestra"),
                               gym ? QStringLiteral("Sei già iscritto!")
                                   : QStringLiteral("Inserisci il codice della tua palestra"),
                               gym));
    col->addWidget(welcomeStep(QStringLiteral("calendar"), QStringLiteral("Prenota un appuntamento"),
                               QStringLiteral("Conosci il tuo trainer"), profile.trainerName.has_value()));
    col->addWidget(welcomeStep(QStringLiteral("muscle3"), QStringLiteral("Inizia ad allenarti"),
                               QStringLiteral("Completa il tuo primo workout"), false));
    col->addSpacing(8);
    auto* start = new PrimaryButton(QStringLiteral("Iniziamo!"), std::move(onStart), card);
    start->setObjectName(QStringLiteral("welcomeStart"));
    start->setFullWidth(true);
    col->addWidget(start);
    return card;
}

DashboardScreen::DashboardScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("DashboardScreen"));
    setAttribute(Qt::WA_StyledBackground);
    // One sheet, set before the pages exist: a sheet set on a widget restyles everything under
    // it. The scroll area and its bar are the only ones in the page.
    setStyleSheet(
        QStringLiteral("QWidget#DashboardScreen { background: %1; }"
                       "QWidget#DashboardScreen QScrollArea, QWidget#DashboardScreen QScrollArea > QWidget > QWidget"
                       " { background: transparent; }"
                       "QWidget#DashboardScreen QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
                       "QWidget#DashboardScreen QScrollBar::handle:vertical"
                       " { background: %2; border-radius: 3px; min-height: 40px; }"
                       "QWidget#DashboardScreen QScrollBar::add-line:vertical,"
                       " QWidget#DashboardScreen QScrollBar::sub-line:vertical { height: 0; }"
                       "QWidget#DashboardScreen QScrollBar::add-page:vertical,"
                       " QWidget#DashboardScreen QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(AppColors::background.name(), AppColors::white(0.12).name(QColor::HexArgb)));
    // The pages are made in their stack: moved in afterwards they would be styled again.
    m_states = new QStackedWidget(this);
    m_scroll = new PullRefreshArea(m_states);
    m_scroll->setObjectName(QStringLiteral("dashboardScroll"));
    m_failure = new QWidget(m_states);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_states);

    auto* shimmer = new QWidget(m_states);
    auto* shimmerColumn = new QVBoxLayout(shimmer);
    shimmerColumn->setContentsMargins(16, 16, 16, 16);
    shimmerColumn->addWidget(new DashboardShimmer(shimmer));
    shimmerColumn->addStretch();
    m_states->addWidget(shimmer);

    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_states->addWidget(m_scroll);
    connect(m_scroll, &PullRefreshArea::refreshRequested, this, &DashboardScreen::refresh);

    m_failure->setObjectName(QStringLiteral("dashboardFailure"));
    auto* fail = new QVBoxLayout(m_failure);
    fail->setContentsMargins(32, 0, 32, 0);
    fail->setSpacing(10);
    fail->addStretch();
    // The sign is set by the first failure: the page is laid out while hidden whenever the
    // route's fade draws the dashboard, and the sign is in no face of the theme (its fallback
    // is often a colour emoji face of several MB).
    auto* icon = StyledText::label(QString(), 48, 400, AppColors::error, m_failure,
                                   StyledText::Option::wrap);
    icon->setObjectName(QStringLiteral("dashboardFailureIcon"));
    icon->setAlignment(Qt::AlignCenter);
    fail->addWidget(icon);
    auto* title = StyledText::label(QStringLiteral("Errore nel caricamento"), 15, 600,
                                    AppColors::textSecondary, m_failure, StyledText::Option::wrap);
    title->setAlignment(Qt::AlignCenter);
    fail->addWidget(title);
    auto* detail = StyledText::label(QString(), 11, 400, AppColors::textHint, m_failure,
                                     StyledText::Option::wrap);
    detail->setObjectName(QStringLiteral("dashboardFailureText"));
    detail->setAlignment(Qt::AlignCenter);
    fail->addWidget(detail);
    auto* retry = new PrimaryButton(QStringLiteral("Riprova"),
                                    [this] { m_container.invalidate(clientDataProvider); }, m_failure);
    retry->setObjectName(QStringLiteral("dashboardRetry"));
    fail->addWidget(retry, 0, Qt::AlignHCenter);
    fail->addStretch();
    // Out of the stack until first shown: the stack's size hint asks every page it holds, and
    // this one's fonts (the icon's fallback among them) would be loaded for nothing.
    m_failure->hide();

    container.watch<ClientProfile>(clientDataProvider, this, [this](const AsyncValue<ClientProfile>& v) {
        // A pull ends with the reload's answer, data or failure.
        if (!v.isRefreshing && !v.isLoading())
            m_scroll->setRefreshing(false);
        if (v.status == AsyncValue<ClientProfile>::Status::Error)
            showFailure(kindMessage(v.exception, "[HomeScreen]"));
        else if (v.value)
            showProfile(*v.value);
        else
            m_states->setCurrentIndex(0);
    });
}

void DashboardScreen::refresh()
{
    m_container.invalidate(clientDataProvider);
    m_container.invalidate(unreadMessagesProvider);
    m_container.invalidate(unreadNotificationsProvider);
}

void DashboardScreen::showFailure(const QString& message)
{
    if (auto* icon = m_failure->findChild<QLabel*>(QStringLiteral("dashboardFailureIcon")); icon->text().isEmpty())
        icon->setText(QStringLiteral("\u26A0"));
    m_failure->findChild<QLabel*>(QStringLiteral("dashboardFailureText"))->setText(message);
    if (m_states->indexOf(m_failure) < 0)
        m_states->addWidget(m_failure);
    m_states->setCurrentWidget(m_failure);
}

void DashboardScreen::showProfile(const ClientProfile& profile)
{
    checkWelcome(profile);
    const int scrolled = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    // Made where the scroll shows it (hidden until then): under the application's style sheet
    // a tree moved in afterwards is styled again.
    auto* cards = new QWidget(m_scroll->viewport());
    cards->setObjectName(QStringLiteral("dashboardCards"));
    auto* col = new QVBoxLayout(cards);
    col->setContentsMargins(16, 16, 16, 100);
    col->setSpacing(0);
    QPointer<DashboardScreen> self(this);
    const int streak = profile.streak;
    const int gems = profile.gems;
    col->addWidget(dashboard::makeStreakCard(
        streak,
        [this, streak, gems] {
            const QVariantMap extra{{QStringLiteral("streak"), streak}, {QStringLiteral("gems"), gems}};
            if (const auto nav = m_container.read(appNavigatorProvider))
                nav->push(kStreakPagePath, extra, PageTransition::slideUp);
        },
        cards));
    col->addSpacing(16);
    col->addWidget(dashboard::makeInvitesBanner(m_container, cards));
    col->addWidget(dashboard::makeWorkoutCard(m_container, profile, cards));
    col->addSpacing(16);
    QWidget* photoMeals = dashboard::makePhotoMealsGrid(m_container, [this] { showProgressSheet(m_container); }, cards);
    col->addWidget(photoMeals);
    col->addSpacing(16);
    col->addSpacing(24);
    col->addStretch();
    // The trainer and leaderboard cards go in before the last spacing: on the first cards
    // below the fold they are made after the frame that shows the cards above them.
    const int below = col->count() - 2;
    QPointer<QWidget> column(cards);
    auto addBelow = [self, column, col, below, profile] {
        if (!self || !column)
            return;
        DashboardScreen* screen = self;
        int at = below;
        // Shown at once, not on the layout's queued show: the frame being drawn has them.
        auto place = [col, &at](QWidget* card) {
            col->insertWidget(at++, card);
            card->show();
        };
        auto sheets = screen->m_container.read(intentSheetsProvider);
        if (profile.trainerName) {
            place(dashboard::makeTrainerCard(
                profile,
                [self, sheets] {
                    if (!self)
                        return;
                    if (sheets->conversations)
                        sheets->conversations(self);
                    else
                        qDebug().noquote() << "[HomeScreen] no conversations sheet installed";
                },
                [self] {
                    if (self)
                        showAppointmentsSheet(self, self->m_container);
                },
                column));
            col->insertSpacing(at++, 16);
        } else if (profile.gymId) {
            place(dashboard::makeNoTrainerCard(
                [self, sheets] {
                    if (!self)
                        return;
                    if (sheets->bookAppointment)
                        sheets->bookAppointment(self, self->m_container, QString());
                    else
                        qDebug().noquote() << "[HomeScreen] no booking sheet installed";
                },
                column));
            col->insertSpacing(at++, 16);
        }
        place(dashboard::makeLeaderboardLinkCard(screen->m_container, column));
    };
    if (m_cards)
        addBelow(); // cards shown before: the column keeps its height and its scroll
    else
        new BelowTheFold(cards, photoMeals, m_scroll->viewport(), addBelow);
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(cards);
    m_cards = cards;
    m_states->setCurrentWidget(m_scroll);
    QTimer::singleShot(0, m_scroll, [scroll = m_scroll, scrolled] {
        scroll->verticalScrollBar()->setValue(scrolled);
    });
}

void DashboardScreen::checkWelcome(const ClientProfile& profile)
{
    if (m_welcomeChecked || !profile.onboardingCompletedAt)
        return;
    m_welcomeChecked = true;
    QPointer<DashboardScreen> self(this);
    // After the frame that shows the cards: the sheet and its settings write wait for it.
    StartupGate::afterPaintOf(this, [self, profile] {
        if (!self)
            return;
        auto settings = self->m_container.read(appSettingsProvider);
        QSettings& prefs = settings->prefs();
        if (prefs.value(QLatin1String(kWelcomeSeen), false).toBool())
            return;
        // Stored before the modal opens: a dismissal or a crash still counts it as seen.
        prefs.setValue(QLatin1String(kWelcomeSeen), true);
        prefs.sync();
        if (prefs.status() != QSettings::NoError) {
            qDebug().noquote() << "[HomeScreen] welcome_seen not stored";
            return;
        }
        OverlayHost* host = OverlayHost::of(self);
        if (!host)
            return;
        auto holder = std::make_shared<QPointer<AppSheet>>();
        QWidget* card = makeWelcomeCard(profile, [holder] {
            if (*holder)
                (*holder)->close();
        });
        SheetOptions options;
        options.centerOnDesktop = true;
        options.desktopMaxWidth = 420;
        *holder = host->openSheet(card, AppColors::surface, options);
    });
}
