/*
 * Paints the dashboard's small controls and hosts the overlay page for one client. The pills share
 * a base that emits their key on a completed left click; the derived classes add state, a size
 * hint and painting, with the same pixel offsets in both of the latter. The pill row wraps its
 * items by those size hints. The client page borrows a panel widget and shows it or a shimmer as
 * showState directs. It leaves through back, which calls the owner once the closing animation
 * ends; the owner must take the panel out with releasePanel before the page is destroyed, or Qt
 * deletes both.
 */
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_widgets.h"

#include "core/platform/page_transitions.h"
#include "core/theme/theme.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/shimmer.h"
#include "kit/styled_text.h"
#include "workspaces/nutritionist/dashboard/nutritionist_client_rows.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

// ---- pills

NutritionistKeyPill::NutritionistKeyPill(QString key, const QString& namePrefix, int height, QWidget* parent)
    : QWidget(parent)
    , m_key(std::move(key))
{
    // The object name joins prefix and key, so key "active" under "statPill_" becomes
    // "statPill_active"; it is unique only as long as the keys are.
    setObjectName(namePrefix + m_key);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(height);
}

void NutritionistKeyPill::mouseReleaseEvent(QMouseEvent* e)
{
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the bounds test lets the user cancel a tap by dragging away.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Q_EMIT tapped(m_key);
}

NutritionistStatPill::NutritionistStatPill(QString key, QString label, QColor color, QWidget* parent)
    : NutritionistKeyPill(std::move(key), QStringLiteral("statPill_"), 36, parent)
    , m_label(std::move(label))
    , m_color(color)
{
}

void NutritionistStatPill::setCount(qint64 count)
{
    m_count = count;
    // Going from 9 to 10 widens the text and with it the size hint, which updateGeometry
    // announces; update alone would only repaint at the old size.
    updateGeometry();
    update();
}

void NutritionistStatPill::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QSize NutritionistStatPill::sizeHint() const
{
    const QFontMetrics count(AppTheme::font(14, 700));
    const QFontMetrics label(AppTheme::font(12, 500));
    // Left margin 12, dot 8 and gap 6 put the count at x = 26, where paintEvent draws it. A count
    // 30 px wide and a label of 50 give 12 + 8 + 6 + 30 + 6 + 50 + 14 = 126.
    return {12 + 8 + 6 + count.horizontalAdvance(countText()) + 6 + label.horizontalAdvance(m_label) + 14, 36};
}

void NutritionistStatPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is half of the 1.5 px pen, which keeps the whole border inside the widget instead
    // of clipping its outer half.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setPen(m_selected ? QPen(m_color, 1.5) : Qt::NoPen);
    p.setBrush(m_selected ? AppColors::withOpacity(m_color, 0.1) : AppColors::white(0.05));
    p.drawRoundedRect(box, 18, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(QPointF(16, height() / 2.0), 4, 4);
    const QFont countFont = AppTheme::font(14, 700);
    p.setFont(countFont);
    p.setPen(m_selected ? m_color : QColor(Qt::white));
    const int countW = QFontMetrics(countFont).horizontalAdvance(countText());
    p.drawText(QRect(26, 0, countW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, countText());
    p.setFont(AppTheme::font(12, 500));
    p.setPen(m_selected ? m_color : AppColors::grey500);
    p.drawText(QRect(26 + countW + 6, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

// ---- main-view pill

NutritionistViewPill::NutritionistViewPill(QString key, QString icon, QString label, QWidget* parent)
    : NutritionistKeyPill(std::move(key), QStringLiteral("viewPill_"), 34, parent)
    , m_icon(std::move(icon))
    , m_label(std::move(label))
    , m_anim(new QVariantAnimation(this))
{
    m_anim->setDuration(160);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_level = v.toReal();
        update();
    });
}

void NutritionistViewPill::setOn(bool on)
{
    // Repeating the current state must not restart a fade that is already running towards it.
    if (m_on == on)
        return;
    m_on = on;
    m_anim->stop();
    // A pill that is not on screen jumps straight to its final level, so it does not appear in
    // mid-fade later.
    if (!isVisible()) {
        m_level = on ? 1.0 : 0.0;
        update();
        return;
    }
    // Starting from the current level keeps a reversal smooth: a pill switched off at 0.4 fades
    // from 0.4 to 0 rather than jumping to 1 first.
    m_anim->setStartValue(m_level);
    m_anim->setEndValue(on ? 1.0 : 0.0);
    m_anim->start();
}

QSize NutritionistViewPill::sizeHint() const
{
    return {14 + 16 + 8 + QFontMetrics(AppTheme::font(12, 600)).horizontalAdvance(m_label) + 14, 34};
}

void NutritionistViewPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The primary colour in proportion to how far the pill is on.
    auto mix = [this](const QColor& on, const QColor& off) {
        // Each channel, alpha included, is interpolated linearly; at level 0.5 the fill's opacity
        // lies halfway between 0.03 and 0.12, at 0.075.
        const qreal t = m_level;
        return QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * t, off.greenF() + (on.greenF() - off.greenF()) * t,
                                off.blueF() + (on.blueF() - off.blueF()) * t,
                                off.alphaF() + (on.alphaF() - off.alphaF()) * t);
    };
    const QColor c = mix(AppColors::primary, AppColors::white(0.45));
    p.setPen(QPen(mix(AppColors::withOpacity(AppColors::primary, 0.5), AppColors::white(0.08)), 1));
    p.setBrush(mix(AppColors::withOpacity(AppColors::primary, 0.12), AppColors::white(0.03)));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 17, 17);
    IconsaxIcon::paint(p, QPointF(14, (height() - 16) / 2.0), m_icon, 16, c);
    p.setPen(c);
    p.setFont(AppTheme::font(12, 600));
    p.drawText(QRect(38, 0, width() - 38, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

// ---- client page

NutritionistClientPage::NutritionistClientPage(QString clientId, std::function<void()> onBack, QWidget* over,
                                               QWidget* clientPanel)
    : QWidget(over)
    , m_clientId(std::move(clientId))
    , m_onBack(std::move(onBack))
    , m_clientPanel(clientPanel)
{
    setObjectName(QStringLiteral("nutritionistClientPage"));
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("clientPagePanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    // The selector names the panel's object, so the background and radius do not cascade to the
    // widgets inside it.
    m_panel->setStyleSheet(QStringLiteral("QWidget#clientPagePanel { background: %1; border-radius: 20px; }")
                               .arg(AppColors::surface.name()));
    auto* col = new QVBoxLayout(m_panel);
    col->setContentsMargins(8, 8, 8, 8);
    auto* backButton = new QPushButton(m_panel);
    backButton->setObjectName(QStringLiteral("clientPageBack"));
    backButton->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("arrow-back"), 20, AppColors::text)));
    backButton->setFlat(true);
    backButton->setFixedSize(40, 40);
    connect(backButton, &QPushButton::clicked, this, &NutritionistClientPage::back);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(backButton);
    m_title = new QLabel(m_panel);
    m_title->setObjectName(QStringLiteral("clientPageTitle"));
    m_title->setFont(AppTheme::font(16, 700));
    StyledText::setTextColour(m_title, AppColors::text);
    // With the width hint ignored, a long name cannot widen the panel; the label takes what the
    // row leaves and the text is elided to fit.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(m_title, 1);
    m_title->installEventFilter(this);
    col->addLayout(top);
    m_body = new QStackedWidget(m_panel);
    m_shimmer = new DashboardShimmer(m_body);
    m_scroll = new QScrollArea(m_body);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // setWidget makes the scroll area the panel's parent and owner until releasePanel takes it
    // out. Reparenting also hides a widget, hence the explicit show.
    m_scroll->setWidget(m_clientPanel);
    m_clientPanel->show();
    // The first widget added to a stacked widget becomes current, so the shimmer is what shows
    // until showState is called.
    m_body->addWidget(m_shimmer);
    m_body->addWidget(m_scroll);
    col->addWidget(m_body, 1);
    // The page is not in a layout of its parent, so it has to watch the parent's resizes to keep
    // covering it.
    over->installEventFilter(this);
    place();
    show();
    raise();
    transitions::animateIn(m_panel, PageTransition::dialog);
}

void NutritionistClientPage::showState(const QString& clientId, bool loading,
                                       const std::optional<QJsonObject>& detail)
{
    m_clientId = clientId;
    // Loading wins over a detail that is still present, so the previous client's data is not shown
    // under a new selection. The title text is left as it was in this branch.
    if (loading || !detail) {
        m_body->setCurrentWidget(m_shimmer);
        return;
    }
    const QJsonValue name = detail->value(QLatin1String("name"));
    m_titleText = name.isString() ? name.toString() : QString();
    // Before the first layout the label may be too narrow to be meaningful, so at least 40 px are
    // assumed; the event filter elides the full text again when the label is resized.
    m_title->setText(QFontMetrics(m_title->font()).elidedText(m_titleText, Qt::ElideRight, std::max(40, m_title->width())));
    m_body->setCurrentWidget(m_scroll);
}

bool NutritionistClientPage::isShowingPlaceholder() const
{
    return m_body->currentWidget() == m_shimmer;
}

QWidget* NutritionistClientPage::releasePanel()
{
    // takeWidget hands ownership to the caller. The check makes a second call harmless: it just
    // returns the same pointer.
    if (m_scroll->widget() == m_clientPanel)
        m_scroll->takeWidget();
    return m_clientPanel;
}

void NutritionistClientPage::back()
{
    // The back button and the barrier can both fire during the closing animation; the flag lets
    // the callback run once at most.
    if (m_closing)
        return;
    m_closing = true;
    // The page may be destroyed while the animation runs. The guarded pointer is then null, and
    // the callback is not called.
    QPointer<NutritionistClientPage> self = this;
    transitions::animateOut(m_panel, PageTransition::dialog, [self] {
        if (!self)
            return;
        // The callback is copied because it may destroy the page, and with it m_onBack, while
        // running. deleteLater waits for the event loop, so the callback can still reach the page
        // to release the panel.
        const std::function<void()> onBack = self->m_onBack;
        self->hide();
        self->deleteLater();
        if (onBack)
            onBack();
    });
}

void NutritionistClientPage::place()
{
    if (QWidget* over = parentWidget()) {
        setGeometry(over->rect());
        // The panel keeps 12 px at each side up to a width of 720, then stays centred: a 400 px
        // parent gives 376 at x = 12, a 1000 px one gives 720 at x = 140. At a height of 800 it is
        // 664 tall from y = 24, leaving 112 px below.
        const int w = std::min(width() - 24, 720);
        m_panel->setGeometry((width() - w) / 2, 24, std::max(0, w), std::max(0, height() - 48 - 88));
    }
}

void NutritionistClientPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), AppAnim::dialogBarrier);
}

// Releases that the panel and its children ignore travel up to this widget too, so the geometry
// test separates them from clicks on the barrier.
void NutritionistClientPage::mouseReleaseEvent(QMouseEvent* e)
{
    // The barrier dismisses.
    if (!m_panel->geometry().contains(e->position().toPoint()))
        back();
}

bool NutritionistClientPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // Setting text during a resize does not cause another one, because the label's width ignores
    // its text. Eliding from m_titleText lets a widened label regain letters cut earlier.
    if (watched == m_title && event->type() == QEvent::Resize)
        m_title->setText(QFontMetrics(m_title->font()).elidedText(m_titleText, Qt::ElideRight, m_title->width()));
    return QWidget::eventFilter(watched, event);
}

QWidget* nutritionistField(const QString& label, QLineEdit* edit, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* caption = new QLabel(label, box);
    caption->setFont(AppTheme::font(11, 700));
    StyledText::setTextColour(caption, AppColors::grey500);
    col->addWidget(caption);
    // The box becomes the input's parent, so deleting the box deletes the input as well unless it
    // has been moved out first.
    edit->setParent(box);
    edit->show();
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    edit->setMinimumHeight(36);
    // HexArgb keeps the alpha channel; the default colour name drops it and would turn the faint
    // white fill solid.
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: none; border-radius: 10px;"
                                       " color: %2; padding: 0 10px; }")
                            .arg(AppColors::white(0.05).name(QColor::HexArgb), AppColors::text.name()));
    col->addWidget(edit);
    return box;
}

// A chevron pointing right (collapsed) or left.
QPixmap nutritionistChevron(bool right)
{
    // The pixmap holds 36 x 36 device pixels at ratio 2, so the drawing below works in 18 x 18
    // logical units. Pointing right, the tip is at x = 11.5 and the ends at 6.5; dir = -1 mirrors
    // this about x = 9.
    QPixmap pm(QSize(18, 18) * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::grey300, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal dir = right ? 1 : -1;
    p.drawPolyline(QPolygonF({QPointF(9 - 2.5 * dir, 4), QPointF(9 + 2.5 * dir, 9), QPointF(9 - 2.5 * dir, 14)}));
    return pm;
}

NutritionistPillRow::NutritionistPillRow(QWidget* parent)
    : QWidget(parent)
{
}

QSize NutritionistPillRow::sizeHint() const
{
    // This is the width of a single unwrapped row, with an 8 px gap counted after the last item
    // too: items of 50 and 70 give 136.
    int width = 0;
    for (QWidget* w : m_items)
        width += w->sizeHint().width() + 8;
    return {width, 36};
}

QSize NutritionistPillRow::minimumSizeHint() const
{
    // The minimum height follows the current width, so a narrowed row asks for the height of its
    // extra lines.
    return {60, heightForWidth(std::max(60, width()))};
}

void NutritionistPillRow::resizeEvent(QResizeEvent*)
{
    placeAll(width(), true);
}

// Measuring and placing share this pass, so the reported height matches the layout. At width 200,
// items of 90, 100 and 80 put two on the first line (98 + 100 = 198) and the third at y = 44,
// returning 80. An empty row returns 36.
int NutritionistPillRow::placeAll(int width, bool apply) const
{
    int x = 0, y = 0;
    for (QWidget* w : m_items) {
        const QSize s = w->sizeHint();
        // The x > 0 test keeps an item wider than the row at the start of its line instead of
        // leaving an empty line above it.
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += 36 + 8;
        }
        if (apply)
            w->setGeometry(x, y, s.width(), 36);
        x += s.width() + 8;
    }
    return y + 36;
}
