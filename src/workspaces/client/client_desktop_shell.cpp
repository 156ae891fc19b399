/*
 * Lays the routed page beside a sidebar and turns sidebar clicks into navigation, dialogs or
 * sign-out. A tab click goes through chooseTab to the navigator, and markCurrent then derives the
 * lit tab from the navigator's location, so navigation started elsewhere updates the sidebar the
 * same way. A tab is known by its index alone: the labels, icons, route prefixes and target routes
 * must keep the same order. The sidebar stays in the layout at all widths and is only shown or
 * hidden on resize.
 */
#include "workspaces/client/client_desktop_shell.h"

#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/home_colors.h"
#include "core/theme/theme.h"
#include "features/live/intent_sheets.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/layout_breakpoint.h"
#include "workspaces/client/access_code_dialog.h"
#include <QDebug>
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/log_weight_dialog.h"
#include "workspaces/client/home_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>
#include <optional>
#include <QPushButton>
#include <QResizeEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// One entry of the sidebar: its icon over its label; the active one on a tinted field with a bar
// at its left edge. Action entries are never active.
class ClientSidebarEntry : public QPushButton {
public:
    ClientSidebarEntry(QString icon, const QString& label, bool action, std::optional<QColor> colour,
                       QWidget* parent)
        : QPushButton(label, parent)
        , m_icon(std::move(icon))
        , m_action(action)
        , m_colour(colour)
    {
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
        // The size is taken once, while m_active is still false, so the regular label weight sets
        // the height.
        setFixedSize(sizeHint());
    }
    void setActive(bool active)
    {
        // markCurrent calls this for every tab on each navigation and resize, so an unchanged
        // state skips the repaint.
        if (m_active != active) {
            m_active = active;
            update();
        }
    }
    bool isActive() const { return m_active; }
    QSize sizeHint() const override
    {
        // From the top: 10 of margin, the 24 icon, a gap of 6, one line of text, 10 of margin.
        // paintEvent relies on these numbers: the label starts at 10 + 24 + 6 = 40, and height() -
        // 50 leaves exactly the text line.
        return {76, 10 + 24 + 6 + QFontMetrics(labelFont()).height() + 10};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // An explicit colour wins over the greys, and the active state below overrides both.
        QColor iconColour = m_colour.value_or(m_action ? AppColors::grey500 : AppColors::grey600);
        QColor labelColour = m_colour.value_or(AppColors::grey600);
        if (m_active) {
            iconColour = labelColour = AppColors::primary;
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::withOpacity(AppColors::primary, 0.14));
            p.drawRoundedRect(QRectF(rect()), 12, 12);
            p.setBrush(AppColors::primary);
            // Drawn after the tinted field so that it lies on top; 8 pixels are left free above
            // and below it.
            p.drawRoundedRect(QRectF(0, 8, 3, height() - 16), 2, 2);
        }
        // At the fixed width of 76 the icon starts at x = (76 - 24) / 2 = 26.
        IconsaxIcon::paint(p, QPointF((width() - 24) / 2.0, 10), m_icon, 24, iconColour);
        p.setFont(labelFont());
        p.setPen(labelColour);
        p.drawText(QRectF(0, 40, width(), height() - 50), Qt::AlignHCenter | Qt::AlignTop, text());
    }

private:
    QFont labelFont() const
    {
        QFont f = AppTheme::font(9, m_active ? 800 : 600);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        return f;
    }

    QString m_icon;
    bool m_action;
    std::optional<QColor> m_colour;
    bool m_active = false;
};

// The application's mark, tinted in the primary colour.
QPixmap clientSidebarLogo(qreal dpr)
{
    // The image is sized in device pixels and rounded up: a ratio of 1.25 gives 30, and 1.3 gives
    // 31.2, so 32.
    const int side = qCeil(24 * dpr);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer svg(QStringLiteral(":/app/corvanta-icon.svg"));
    svg.render(&p, QRectF(0, 0, side, side));
    // SourceIn keeps the alpha already drawn and replaces the colour, so the fill tints the mark's
    // shape and leaves the transparent area clear.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), AppColors::primary);
    // The painter must let go of the image before its contents are moved into the pixmap.
    p.end();
    QPixmap out = QPixmap::fromImage(std::move(image));
    // Makes the pixmap count as about 24 logical pixels wide, whatever the ratio.
    out.setDevicePixelRatio(dpr);
    return out;
}

} // namespace

// The container is kept by reference and used by later clicks and navigation, so it must outlive
// the shell.
ClientDesktopShell::ClientDesktopShell(ProviderContainer& container, QWidget* content,
                                       QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_sidebar(new QWidget(this))
{
    setObjectName(QStringLiteral("ClientDesktopShell"));
    m_sidebar->setObjectName(QStringLiteral("ClientDesktopSidebar"));
    m_sidebar->setFixedWidth(100);
    // The rules select by object name, so they don't spill over to child widgets. HexArgb is
    // needed for the border because the default colour name drops the alpha.
    m_sidebar->setStyleSheet(QStringLiteral("QWidget#ClientDesktopSidebar { background: %1; }"
                                            " QWidget#clientSidebarPanel { background: %2;"
                                            " border: 1px solid %3; border-radius: 12px; }")
                                 .arg(AppColors::background.name(), AppColors::surface.name(),
                                      AppColors::white(0.06).name(QColor::HexArgb)));
    auto* frame = new QVBoxLayout(m_sidebar);
    frame->setContentsMargins(10, 14, 10, 14);
    auto* panel = new QWidget(m_sidebar);
    panel->setObjectName(QStringLiteral("clientSidebarPanel"));
    // Asks Qt to paint the style sheet's background, border and rounded corners on this plain
    // widget.
    panel->setAttribute(Qt::WA_StyledBackground);
    frame->addWidget(panel);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 16, 0, 14);
    column->setSpacing(0);
    auto* logo = new QLabel(panel);
    logo->setObjectName(QStringLiteral("sidebarLogo"));
    logo->setFixedSize(44, 44);
    logo->setAlignment(Qt::AlignCenter);
    logo->setPixmap(clientSidebarLogo(devicePixelRatioF()));
    logo->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 12px; }")
                            .arg(AppColors::withOpacity(AppColors::primary, 0.18).name(QColor::HexArgb)));
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(28);
    const QStringList labels{QStringLiteral("HOME"), QStringLiteral("DIETA"),
                             QStringLiteral("COMMUNITY"), QStringLiteral("PROFILO")};
    const QStringList icons{QStringLiteral("home"), QStringLiteral("meal"), QStringLiteral("ai-ac"),
                            QStringLiteral("profile")};
    // The loop index is both the entry's place in m_tabs and the argument to chooseTab: DIETA is
    // 1, which leads to "/diet".
    for (int i = 0; i < labels.size(); ++i) {
        auto* tab = new ClientSidebarEntry(icons.at(i), labels.at(i), false, std::nullopt, panel);
        tab->setObjectName(QStringLiteral("sidebarTab%1").arg(i));
        connect(tab, &QPushButton::clicked, this, [this, i] { chooseTab(i); });
        column->addWidget(tab, 0, Qt::AlignHCenter);
        column->addSpacing(6);
        m_tabs << tab;
    }
    // Left out of m_tabs, as is the sign-out entry, so markCurrent never lights it.
    auto* book = new ClientSidebarEntry(QStringLiteral("calendar"), QStringLiteral("PRENOTA"), true,
                                        std::nullopt, panel);
    book->setObjectName(QStringLiteral("sidebarBook"));
    connect(book, &QPushButton::clicked, this, [this] { onFab(QStringLiteral("book_appointment")); });
    column->addWidget(book, 0, Qt::AlignHCenter);
    column->addStretch();
    auto* signOut = new ClientSidebarEntry(QStringLiteral("logout"), QStringLiteral("ESCI"), true,
                                           HomeColors::signOut, panel);
    signOut->setObjectName(QStringLiteral("logoutButton"));
    auto auth = container.read(authProvider);
    // The lambda holds its own copy of the auth handle, and the logout runs without being awaited.
    connect(signOut, &QPushButton::clicked, this, [auth] { fireAndForget(auth->logout(), "[AUTH]"); });
    column->addWidget(signOut, 0, Qt::AlignHCenter);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_sidebar);
    // The layout makes the page a child of the shell. With the only stretch factor, it takes all
    // the width the sidebar leaves, and the full width when the sidebar is hidden.
    row->addWidget(content, 1);
    connect(container.read(appNavigatorProvider).get(), &AppNavigator::locationChanged, this,
            &ClientDesktopShell::markCurrent);
    // Connecting doesn't replay the current location, so the first highlight is set by hand.
    markCurrent();
}

// Compares the start of the path, so subpages count towards their tab: "/diet/week" gives 1. A
// path under none of the four gives -1, which markCurrent takes as no change.
int ClientDesktopShell::tabIndexForRoute(const QString& path)
{
    const char* prefixes[] = {"/home", "/diet", "/community", "/profile"};
    for (int i = 0; i < 4; ++i)
        if (path.startsWith(QLatin1String(prefixes[i])))
            return i;
    return -1;
}

void ClientDesktopShell::chooseTab(int index)
{
    static const char* routes[] = {"/home", "/diet", "/community", "/profile"};
    if (index < 0 || index > 3)
        return;
    auto nav = m_container.read(appNavigatorProvider);
    // The shell's own pages (a gym, a profile) go first, then the tab shows.
    nav->go(QString::fromLatin1(routes[index]));
    // Updates the highlight directly, without depending on go() to emit locationChanged.
    markCurrent();
}

// Runs the action named by the key; an unknown key does nothing. In this class only the booking
// entry calls it, with "book_appointment".
void ClientDesktopShell::onFab(const QString& actionKey)
{
    if (actionKey == QLatin1String("meal_scan")) {
        // The flag is raised before navigating, so it is already set when the diet route opens.
        m_container.set(pendingMealScanProvider, true);
        m_container.read(appNavigatorProvider)->go(QStringLiteral("/diet"));
    } else if (actionKey == QLatin1String("qr")) {
        showQrAccessDialog(this, m_container);
    } else if (actionKey == QLatin1String("book_appointment")) {
        const auto sheets = m_container.read(intentSheetsProvider);
        // The booking sheet is an installable hook and may be empty; the click then only leaves a
        // log line.
        if (sheets->bookAppointment)
            sheets->bookAppointment(this, m_container, QString());
        else
            qDebug().noquote() << "[HomeScreen] no booking sheet installed";
    } else if (actionKey == QLatin1String("log_weight")) {
        showLogWeightDialog(this, m_container);
    }
}

void ClientDesktopShell::markCurrent()
{
    // Going through QUrl drops any query or fragment: "/diet?day=2" becomes "/diet".
    const QString path = QUrl(m_container.read(appNavigatorProvider)->location()).path();
    // A page pushed over a tab (the settings over the profile) leaves that tab lit.
    const int tab = tabIndexForRoute(path);
    // On -1 the last matched index stays, or the initial 0 if nothing has matched yet.
    if (tab >= 0)
        m_current = tab;
    for (int i = 0; i < m_tabs.size(); ++i)
        static_cast<ClientSidebarEntry*>(m_tabs[i])->setActive(i == m_current);
}

void ClientDesktopShell::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Visibility is decided only here. Qt delivers a pending resize before a widget is first
    // shown, so the choice is made before the first paint.
    m_sidebar->setVisible(layoutbreakpoint::isDesktop(this));
    markCurrent();
}
