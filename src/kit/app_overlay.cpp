/*
 * Lays sheets, dialogs and snackbars over the parent widget of an OverlayHost; the host itself has
 * no size and only manages them. Callers reach it through OverlayHost::of. openSheet wraps a
 * content in an AppSheet, which sizes the panel, paints barrier and surface, and emits finished
 * when closed, the signal showAppBottomSheet waits for. One snackbar is current at a time, removed
 * by a shared timer and placed clear of the primary buttons in reach. Event filters on the parent
 * refit sheets and snackbar when it is resized.
 */
#include "kit/app_overlay.h"

#include "kit/primary_button.h"
#include "kit/progress_ring.h"

#include "core/platform/page_transitions.h"
#include "core/theme/theme.h"
#include "kit/styled_text.h"

#include <QCoroSignal>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor kBarrier(0, 0, 0, 138); // black at 54%
const QColor kSnackError = AppColors::error;
constexpr int kDialogRadius = 20;
constexpr int kSheetRadius = 20;
constexpr int kSheetMaxWidth = 640;

// The snackbar: floating, rounded 12, text 0xFFF5F5F5.
class SnackBar : public QWidget {
public:
    SnackBar(QWidget* content, QColor background, QWidget* parent)
        : QWidget(parent)
        , m_background(std::move(background))
    {
        setObjectName(QStringLiteral("snackBar"));
        setProperty("snackBackground", m_background);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        row->addWidget(content);
    }
    QColor background() const { return m_background; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_background);
        p.drawRoundedRect(rect(), 12, 12);
    }

private:
    QColor m_background;
};

QLabel* snackText(const QString& message)
{
    auto* label = new QLabel(message);
    label->setObjectName(QStringLiteral("snackText"));
    label->setWordWrap(true);
    // Messages are shown as written: markup characters in them are not interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppTheme::font(14, 500));
    StyledText::setColour(label, AppColors::text);
    return label;
}

constexpr int kSheetBarWidth = 8;

// The height content takes at width: what its rows ask for at that width (word-wrapped texts
// included), never less than its minimum. A content that gives a size of its own (a frame
// with a dragged height) is taken at its word.
int sheetContentHeight(const QWidget* content, int width)
{
    int h = content->sizeHint().height();
    const QLayout* layout = content->layout();
    // A size hint equal to the layout's own means the content did not override it, so asking for
    // the height at this width is meaningful. With a hint of 200 and wrapped texts that need 260
    // at this width, the result is 260.
    const bool laidOut = layout && content->sizeHint() == layout->totalSizeHint();
    if (laidOut && content->hasHeightForWidth())
        h = std::max(h, content->heightForWidth(width));
    return std::max({h, content->minimumSizeHint().height(), content->minimumHeight()});
}

} // namespace

// ---- sheet

AppSheet::AppSheet(QWidget* content, QColor background, SheetOptions options, QWidget* host)
    : QWidget(host)
    , m_content(content)
    , m_panel(new QWidget(this))
    , m_bar(new QScrollBar(Qt::Vertical, m_panel))
    , m_background(std::move(background))
    , m_options(options)
{
    setObjectName(QStringLiteral("appSheet"));
    // Decided once: a host 600 wide gives a centred dialog, 599 a bottom sheet, and a later resize
    // moves and resizes the panel but does not switch the form.
    m_dialog = options.centerOnDesktop && host && host->width() >= 600;
    m_panel->setObjectName(m_dialog ? QStringLiteral("sheetDialog")
                                    : QStringLiteral("bottomSheet"));
    // The field the content focused while it was built takes the keyboard once shown (moving
    // the content into the panel clears it).
    QPointer<QWidget> wanted = content->focusWidget();
    // The panel clips the content, which keeps its own height (fitContent): a window too low
    // for it scrolls it rather than squeezing its rows.
    content->setParent(m_panel);
    m_bar->setObjectName(QStringLiteral("sheetScrollBar"));
    m_bar->setSingleStep(24);
    m_bar->hide();
    // The bar's value is the only record of the scroll position; the content is simply moved up by
    // it.
    connect(m_bar, &QScrollBar::valueChanged, this, [this](int y) {
        if (m_content)
            m_content->move(0, -y);
    });
    // A field the keyboard moves to comes into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // focusChanged reports the focus of the whole application, so widgets outside this content
        // are ignored.
        if (now && m_content && m_content->isAncestorOf(now))
            ensureVisible(QRect(now->mapTo(m_content.data(), QPoint(0, 0)), now->size()));
    });
    content->show();
    setFocusPolicy(Qt::StrongFocus);
    // The panel is watched for moves, resizes and the wheel, the content for layout changes, and
    // the host for its size.
    m_panel->installEventFilter(this);
    content->installEventFilter(this);
    if (host)
        host->installEventFilter(this);
    // Placed before it is shown, so that the first paint already has the final geometry.
    place();
    show();
    raise();
    if (wanted && content->isAncestorOf(wanted) && wanted->isEnabled())
        wanted->setFocus(Qt::OtherFocusReason);
    else
        setFocus();
    if (m_dialog) {
        // The entrance ends on the geometry it started from: a content that changed size
        // meanwhile gets its place again.
        QPointer<AppSheet> self = this;
        // The guard covers a sheet that was closed and deleted before the entrance ended.
        transitions::animateIn(m_panel, PageTransition::dialog, [self] {
            if (self)
                self->place();
        });
    }
}

// The search starts at the widget itself and returns the nearest sheet around it, or null when
// there is none.
AppSheet* AppSheet::of(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* sheet = qobject_cast<AppSheet*>(w))
            return sheet;
    return nullptr;
}

void AppSheet::close(const QVariant& result)
{
    // A second call does nothing, so finished is emitted once even if a button and Escape both
    // close the sheet.
    if (m_closed)
        return;
    m_closed = true;
    // Hidden before the signal, so handlers no longer find this sheet in OverlayHost::sheets().
    // Deletion is deferred because close() may be running inside an event or signal of the sheet's
    // own children.
    hide();
    Q_EMIT finished(result);
    deleteLater();
}

QRect AppSheet::panelGeometry() const
{
    return m_panel->geometry();
}

void AppSheet::place()
{
    // Cleared first, so that a layout change arriving from here on can queue another pass.
    m_placeQueued = false;
    if (!parentWidget() || !m_content)
        return;
    setGeometry(parentWidget()->rect());
    if (m_options.fullPage) {
        m_panel->setGeometry(rect());
        fitContent();
        return;
    }
    const QSize area = size();
    // A minimum the content was given counts too: a smaller panel cut the content off.
    const int hintWidth = std::max({m_content->sizeHint().width(), m_content->minimumSizeHint().width(),
                                    m_content->minimumWidth()});
    int w = 0;
    int limit = 0;
    if (m_dialog) {
        // A content that grows sideways (fields, a scroll of its own) takes the dialog's whole
        // width, as a form does; any other its own.
        const QLayout* layout = m_content->layout();
        const bool fills = (layout && (layout->expandingDirections() & Qt::Horizontal)) ||
                           (m_content->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag);
        const int wanted = fills ? m_options.desktopMaxWidth : std::max(hintWidth, 320);
        // In an area of 1000 x 700 with a maximum of 400, a content that does not grow and asks
        // for 250 gets min(400, 920, 320) = 320, and at most 595 in height.
        w = std::min({m_options.desktopMaxWidth, area.width() - 80, wanted});
        limit = int(area.height() * 0.85);
    } else {
        w = std::min(area.width(), kSheetMaxWidth);
        // Without scroll control a bottom sheet stops at nine sixteenths of the area, 450 of 800.
        // A maxHeight in the options replaces either limit.
        limit = m_options.isScrollControlled ? area.height() : int(area.height() * 9 / 16);
        limit = m_options.maxHeight.value_or(limit);
    }
    const int needed = sheetContentHeight(m_content, w);
    // The panel is at least 80 high, but the limit has the last word when it is smaller still.
    const int h = std::min(limit, std::max(needed, 80));
    if (m_dialog)
        m_panel->setGeometry((area.width() - w) / 2, (area.height() - h) / 2, w, h);
    else
        m_panel->setGeometry((area.width() - w) / 2, area.height() - h, w, h);
    // A panel that keeps its size gets no resize event, so a content whose height changed has to
    // be fitted from here.
    fitContent();
}

void AppSheet::fitContent()
{
    if (!m_content)
        return;
    // As wide as the panel (never wider: nothing is drawn past its edge), as high as the rows
    // need at that width, the panel's height at least; the bar takes its strip when it shows.
    const QSize view = m_panel->size();
    int w = view.width();
    int h = sheetContentHeight(m_content, w);
    const bool scrolls = h > view.height();
    if (scrolls) {
        // The bar takes 10 pixels, and at the narrower width texts may wrap onto more lines, so
        // the height is measured again. In a panel of 400 x 300, a content that then needs 520
        // gets a range of 0 to 220.
        w -= kSheetBarWidth + 2;
        h = sheetContentHeight(m_content, w);
    }
    h = std::max(h, view.height());
    // Setting the range also clamps the current value, so a content that shrank is not left
    // scrolled past its end. That is why the value is read only afterwards, for the content's
    // position.
    m_bar->setRange(0, h - view.height());
    m_bar->setPageStep(view.height());
    // Inside the rounded corners.
    m_bar->setGeometry(view.width() - kSheetBarWidth - 2, kSheetRadius / 2, kSheetBarWidth,
                       std::max(0, view.height() - kSheetRadius));
    m_bar->setVisible(scrolls);
    m_bar->raise();
    m_content->setGeometry(0, -m_bar->value(), w, h);
}

// Takes a rectangle in the content's coordinates and scrolls no further than needed. With a view
// of 300 at the top and a field covering 350 to 389, the value becomes 389 - 300 + 1 = 90. A field
// taller than the view is aligned on its top instead.
void AppSheet::ensureVisible(const QRect& rect)
{
    const int view = m_panel->height();
    const int top = m_bar->value();
    if (rect.top() < top)
        m_bar->setValue(rect.top());
    else if (rect.bottom() > top + view)
        m_bar->setValue(std::min(rect.top(), rect.bottom() - view + 1));
}

void AppSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A full page covers the whole area, so it has neither barrier nor rounded corners.
    if (m_options.fullPage) {
        p.fillRect(m_panel->geometry(), m_background);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), m_options.barrier.value_or(kBarrier));
    const QRectF panel = m_panel->geometry();
    QPainterPath path;
    if (m_dialog) {
        path.addRoundedRect(panel, kDialogRadius, kDialogRadius);
    } else {
        // Only the top corners are rounded.
        path.addRoundedRect(panel.adjusted(0, 0, 0, kSheetRadius), kSheetRadius, kSheetRadius);
        // The rounded shape was extended downwards by one radius; cutting it back to the panel
        // removes the lower corners and leaves a straight bottom edge.
        path = path.intersected([&] {
            QPainterPath clip;
            clip.addRect(panel);
            return clip;
        }());
    }
    p.fillPath(path, m_background);
}

void AppSheet::mousePressEvent(QMouseEvent* e)
{
    if (!m_panel->geometry().contains(e->position().toPoint()) && m_options.isDismissible)
        close();
    // Accepted in every case, so that a press on the barrier does not travel on to the widget
    // below, even when the sheet may not be dismissed.
    e->accept();
}

// Nothing to do: place(), which sets this widget's geometry, also arranges the panel.
void AppSheet::resizeEvent(QResizeEvent*) {}

bool AppSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // The panel's surface is painted here: follow it while it moves in.
    if (watched == m_panel && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        update();
    if (watched == m_panel && event->type() == QEvent::Resize)
        fitContent();
    // The wheel a row did not take scrolls the panel.
    if (watched == m_panel && event->type() == QEvent::Wheel && m_bar->isVisible()) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint pixels = wheel->pixelDelta();
        // Touchpads report pixels directly. A wheel notch reports 120, which makes three steps of
        // 24, or 72 pixels.
        const int dy = !pixels.isNull() ? pixels.y() : wheel->angleDelta().y() * 3 * m_bar->singleStep() / 120;
        m_bar->setValue(m_bar->value() - dy);
        return true;
    }
    // A content that grew or shrank (rows loaded, a section shown) gets its size again, once
    // for all the changes of a turn of the event loop.
    if (watched == m_content && event->type() == QEvent::LayoutRequest && !m_placeQueued) {
        m_placeQueued = true;
        QMetaObject::invokeMethod(this, &AppSheet::place, Qt::QueuedConnection);
    }
    // The host is watched by each sheet open over it. Qt asks the filter installed last first, and
    // returning true keeps the key from the others, so one Escape does not close a whole stack.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && closesOnBack()) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- host

OverlayHost::OverlayHost(QWidget* parent)
    : QWidget(parent)
    , m_snackTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("overlayHost"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without a size and transparent to the mouse, the host never gets in the way of the page;
    // what it shows are its siblings, children of the same parent.
    resize(0, 0);
    m_snackTimer->setObjectName(QStringLiteral("snackTimer"));
    m_snackTimer->setSingleShot(true);
    m_snackTimer->setTimerType(Qt::PreciseTimer);
    connect(m_snackTimer, &QTimer::timeout, this, [this] {
        if (m_snack)
            m_snack->deleteLater();
        // Forgotten at once, although the widget itself lives until the event loop deletes it.
        m_snack = nullptr;
    });
    // The parent must not be null: the overlays are created in it and its resizes drive their
    // placement.
    parent->installEventFilter(this);
}

OverlayHost* OverlayHost::of(QWidget* widget)
{
    if (!widget)
        return nullptr;
    // The nearest ancestor that has a host as a direct child wins, so a nested host serves its own
    // part of the window before the outer one does.
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* host = w->findChild<OverlayHost*>(QString(), Qt::FindDirectChildrenOnly))
            return host;
    // A page opened over the window (not under the host's parent): the window's host, the
    // outermost one.
    OverlayHost* outermost = nullptr;
    int outermostDepth = 0;
    for (OverlayHost* host : widget->window()->findChildren<OverlayHost*>()) {
        int depth = 0;
        for (QWidget* w = host->parentWidget(); w; w = w->parentWidget())
            ++depth;
        // Depth counts the ancestors of the host: one directly in the window has 1 and beats one
        // at 4. On a tie the first found is kept.
        if (!outermost || depth < outermostDepth) {
            outermost = host;
            outermostDepth = depth;
        }
    }
    return outermost;
}

// Gives the widget that overlays are laid over, falling back to the window itself when no host is
// found; only a null widget gives null.
QWidget* OverlayHost::layerOf(QWidget* widget)
{
    if (!widget)
        return nullptr;
    OverlayHost* host = of(widget);
    return host && host->parentWidget() ? host->parentWidget() : widget->window();
}

namespace {
// Shared by the whole process. While it is null, reportMissing writes a warning to the log
// instead.
OverlayHost::MissingHandler g_overlayMissingHandler = nullptr;
} // namespace

void OverlayHost::setMissingHandler(MissingHandler handler)
{
    g_overlayMissingHandler = handler;
}

void OverlayHost::reportMissing(QWidget* widget, const char* what)
{
    const QString message =
        QStringLiteral("[Overlay] no overlay host for %1 opened from %2")
            .arg(QLatin1String(what),
                 widget ? QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') +
                              widget->objectName()
                        : QStringLiteral("nothing"));
    if (g_overlayMissingHandler)
        g_overlayMissingHandler(message);
    else
        qWarning().noquote() << message;
}

void OverlayHost::showSnack(const QString& message, bool isError, int durationMs)
{
    showSnack(message, isError ? kSnackError : AppColors::surface, durationMs);
}

void OverlayHost::showSnack(const QString& message, const QColor& background, int durationMs)
{
    // A new message replaces the current one instead of queueing behind it.
    if (m_snack)
        m_snack->deleteLater();
    auto* snack = new SnackBar(snackText(message), background, parentWidget());
    // Has to be set before placeSnack(), which works on the current snackbar.
    m_snack = snack;
    placeSnack();
    snack->show();
    snack->raise();
    // Starting a running timer restarts it, so the time left from the previous message cannot cut
    // this one short.
    m_snackTimer->start(durationMs);
}

void OverlayHost::showSnackContent(QWidget* content, int durationMs)
{
    if (m_snack)
        m_snack->deleteLater();
    // The snackbar's layout takes the content as its child, so it is deleted together with the
    // bar.
    auto* snack = new SnackBar(content, AppColors::surface, parentWidget());
    m_snack = snack;
    placeSnack();
    snack->show();
    snack->raise();
    m_snackTimer->start(durationMs);
}

void OverlayHost::showSnackAction(const QString& message, const QColor& background, const QString& actionLabel,
                                  std::function<void()> action, int durationMs)
{
    auto* row = new QWidget;
    row->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(snackText(message), 1);
    auto* act = new QPushButton(actionLabel, row);
    act->setObjectName(QStringLiteral("snackAction"));
    act->setCursor(Qt::PointingHandCursor);
    act->setFlat(true);
    act->setFont(AppTheme::font(14, 700));
    act->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }")
                           .arg(AppColors::primary.name()));
    layout->addWidget(act);
    QPushButton* dismiss = nullptr;
    // A duration of zero or less means the bar stays until it is answered, so it gets a button to
    // dismiss it without taking the action.
    if (durationMs <= 0) {
        dismiss = new QPushButton(QStringLiteral("✕"), row);
        dismiss->setObjectName(QStringLiteral("snackDismiss"));
        dismiss->setCursor(Qt::PointingHandCursor);
        dismiss->setFlat(true);
        dismiss->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }")
                                   .arg(AppColors::text.name()));
        layout->addWidget(dismiss);
    }
    if (m_snack)
        m_snack->deleteLater();
    auto* snack = new SnackBar(row, background, parentWidget());
    m_snack = snack;
    // The buttons may outlive their turn: the bar can already be deleted, or replaced and awaiting
    // deletion. The guard covers the first case, and the comparison with m_snack keeps a newer bar
    // from being forgotten in the second.
    QPointer<QWidget> guard = snack;
    auto hide = [this, guard] {
        if (!guard)
            return;
        if (m_snack == guard)
            m_snack = nullptr;
        guard->hide();
        guard->deleteLater();
    };
    connect(act, &QPushButton::clicked, this, [hide, action] {
        // The bar is put away before the action runs, so a snackbar shown by the action takes an
        // empty place.
        hide();
        if (action)
            action();
    });
    if (dismiss)
        connect(dismiss, &QPushButton::clicked, this, hide);
    placeSnack();
    snack->show();
    snack->raise();
    if (durationMs > 0)
        m_snackTimer->start(durationMs);
    else
        m_snackTimer->stop();
}

void OverlayHost::clearSnack()
{
    m_snackTimer->stop();
    if (!m_snack)
        return;
    // Hidden explicitly, because deleteLater() takes effect only once control is back in the event
    // loop.
    m_snack->hide();
    m_snack->deleteLater();
    m_snack = nullptr;
}

QString OverlayHost::currentSnackText() const
{
    if (!m_snack)
        return QString();
    // For a bar with a content of its own this is the text of the first label found in it, or an
    // empty string if it has none.
    auto* label = m_snack->findChild<QLabel*>();
    return label ? label->text() : QString();
}

AppSheet* OverlayHost::openSheet(QWidget* content, const QColor& background,
                                 const SheetOptions& options)
{
    auto* sheet = new AppSheet(content, background, options, parentWidget());
    // The new sheet raised itself while it was built; the snackbar is lifted again to stay
    // readable above it.
    if (m_snack)
        m_snack->raise();
    return sheet;
}

QList<AppSheet*> OverlayHost::sheets() const
{
    QList<AppSheet*> out;
    for (AppSheet* s :
         parentWidget()->findChildren<AppSheet*>(QString(), Qt::FindDirectChildrenOnly))
        if (s->isVisible())
            out << s;
    return out;
}

AppSheet* OverlayHost::topSheet() const
{
    // Raising a widget moves it last among its siblings: the last one open lies on top.
    const QList<AppSheet*> open = sheets();
    return open.isEmpty() ? nullptr : open.last();
}

void OverlayHost::closeSheetsLater()
{
    // The sheets are noted now and closed on a later turn of the event loop: one opened in between
    // stays open, and one deleted in between is skipped through its QPointer.
    QList<QPointer<AppSheet>> open;
    for (AppSheet* sheet : sheets())
        open << sheet;
    if (open.isEmpty())
        return;
    QTimer::singleShot(0, this, [open] {
        for (const QPointer<AppSheet>& sheet : open)
            if (sheet)
                sheet->close();
    });
}

void OverlayHost::placeSnack()
{
    if (!m_snack || !parentWidget())
        return;
    const QSize area = parentWidget()->size();
    const int w = std::min(area.width() - 32, 560);
    // heightForWidth() is not positive for a content whose height does not depend on its width;
    // the size hint serves then.
    const int h =
        m_snack->heightForWidth(w) > 0 ? m_snack->heightForWidth(w) : m_snack->sizeHint().height();
    QRect at((area.width() - w) / 2, area.height() - h - 16, w, h);
    // It never covers a call to action the user can reach (the wizard's "Avanti"): it rises
    // above the ones it would hide, and to the top when no room is left under them.
    const QList<QRect> actions = reachableActions();
    const auto covering = [&actions](const QRect& r) {
        return std::find_if(actions.cbegin(), actions.cend(),
                            [&r](const QRect& a) { return a.intersects(r); });
    };
    // Each pass moves the bar above the button it hit, by at least 13 pixels, so the loop ends. In
    // an area 700 high, a bar of 48 starts at 636; a button from 620 to 669 sends it to 620 - 48 -
    // 12 = 560, and the test is repeated for buttons higher up.
    for (auto hit = covering(at); hit != actions.cend(); hit = covering(at)) {
        // With less than the 16 pixel margin left above the button, the bar settles at the top
        // whatever lies there.
        if (hit->top() - h - 12 < 16) {
            at.moveTop(16);
            break;
        }
        at.moveTop(hit->top() - h - 12);
    }
    m_snack->setGeometry(at);
}

QList<QRect> OverlayHost::reachableActions() const
{
    // Those of the sheet on top, else those of the pages (under a sheet they are out of reach).
    QWidget* layer = parentWidget();
    QWidget* scope = topSheet();
    if (!scope)
        scope = layer;
    QList<QRect> out;
    for (PrimaryButton* b : scope->findChildren<PrimaryButton*>()) {
        // The search from the page also descends into sheets, which are children of the same
        // layer; comparing the enclosing sheets drops their buttons. Buttons scrolled entirely out
        // of view are skipped as well.
        if (!b->isVisible() || b->visibleRegion().isEmpty() || AppSheet::of(b) != AppSheet::of(scope))
            continue;
        // In the layer's coordinates, the same ones the snackbar's geometry uses.
        out << QRect(b->mapTo(layer, QPoint(0, 0)), b->size());
    }
    return out;
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        placeSnack();
    return QWidget::eventFilter(watched, event);
}

// ---- functions

QCoro::Task<QVariant> showAppBottomSheet(QWidget* context, QWidget* content, QColor background,
                                         SheetOptions options)
{
    OverlayHost* host = OverlayHost::of(context);
    if (!host) {
        OverlayHost::reportMissing(context, "a sheet");
        // The content was handed over with the call, so it is deleted here when no sheet can take
        // it; the caller receives an invalid QVariant.
        delete content;
        co_return QVariant();
    }
    QPointer<AppSheet> sheet = host->openSheet(content, background, options);
    // The coroutine is suspended until close() emits finished, and resumes with the value passed
    // to it.
    const auto result = co_await qCoro(sheet.data(), &AppSheet::finished);
    co_return result;
}

void showSnack(QWidget* context, const QString& message, bool isError)
{
    if (OverlayHost* host = OverlayHost::of(context))
        host->showSnack(message, isError, 2000);
    else
        OverlayHost::reportMissing(context, "a snackbar");
}

void showMobileOnlyDialog(QWidget* context)
{
    OverlayHost* host = OverlayHost::of(context);
    if (!host) {
        OverlayHost::reportMissing(context, "a dialog");
        return;
    }
    // Built only once a host is known, so the early return leaves nothing behind; it has no parent
    // until the sheet adopts it.
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("mobileOnlyDialog"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 12);
    auto* title = new QLabel(QStringLiteral("Disponibile solo su mobile"), body);
    title->setFont(AppTheme::font(20, 800));
    StyledText::setTextColour(title, AppColors::text);
    auto* text = new QLabel(QStringLiteral("Gli allenamenti possono essere avviati solo dall'app "
                                           "mobile. Apri Corvanta sul telefono per iniziare."),
                            body);
    text->setWordWrap(true);
    StyledText::setTextColour(text, AppColors::textSecondary);
    auto* ok = new QPushButton(QStringLiteral("OK"), body);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setFlat(true);
    ok->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-weight: 600;"
                                     " background: transparent; padding: 8px 12px; }")
                          .arg(AppColors::primary.name()));
    column->addWidget(title);
    column->addSpacing(12);
    column->addWidget(text);
    column->addSpacing(8);
    column->addWidget(ok, 0, Qt::AlignRight);
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 400;
    AppSheet* sheet = host->openSheet(body, AppColors::surface, options);
    // With the sheet as context, the connection ends when the sheet is deleted.
    QObject::connect(ok, &QPushButton::clicked, sheet, [sheet] { sheet->close(); });
}

SheetDragHandle::SheetDragHandle(QWidget* parent)
    : QWidget(parent)
    , m_color(AppColors::white(0.2))
{
    setFixedSize(40, 4);
}

void SheetDragHandle::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void SheetDragHandle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    // A radius of half the height of 4 rounds the ends completely.
    p.drawRoundedRect(rect(), 2, 2);
}

AppSheet* openBlockingSpinner(QWidget* context)
{
    OverlayHost* host = OverlayHost::of(context);
    // The caller has to be ready for null, which means nothing was opened.
    if (!host) {
        OverlayHost::reportMissing(context, "a progress");
        return nullptr;
    }
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("blockingSpinner"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(24, 24, 24, 24);
    col->addWidget(new ProgressRing(40, 3, AppColors::primary, body), 0, Qt::AlignCenter);
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 120;
    // A press on the barrier does not close it, so whoever opened the spinner must keep the
    // returned sheet and call close() when the work ends, on failure too.
    options.isDismissible = false;
    return host->openSheet(body, AppColors::surface, options);
}
