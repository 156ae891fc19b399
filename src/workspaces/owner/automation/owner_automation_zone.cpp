#include "workspaces/owner/automation/owner_automation_zone.h"

#include "core/net/user_error_text.h"
#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/theme/owner_colors.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "workspaces/owner/automation/owner_automation_builder.h"
#include "workspaces/owner/automation/owner_automation_format.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"
#include "workspaces/owner/products/owner_products_frame.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVariantAnimation>

namespace {

QString automationCss(const QColor& c) { return c.name(QColor::HexArgb); }

bool automationTemplateOn(const QVariantMap& t)
{
    const QVariant v = t.value(QStringLiteral("is_enabled"));
    return !v.isValid() || v.isNull() || v.toBool();
}

struct AutomationPageInfo {
    const char* label;
    QColor color;
    const char* glyph;
};
const AutomationPageInfo kAutomationPages[2] = {
    {"Automazioni", OwnerColors::blue, "⚡"},
    {"Eventi", OwnerColors::slate, "↗"},
};

// A box painted as the dashboard's glass card.
class AutomationGlassBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        GlassDecoration::paint(p, QRectF(rect()), 20, GlassDecoration::Kind::card);
    }
};

// The page dots under the log card.
class AutomationPageDots : public QWidget {
public:
    explicit AutomationPageDots(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(10);
        m_anim = new QVariantAnimation(this);
        m_anim->setDuration(300);
        m_anim->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_pos = v.toReal();
            update();
        });
    }
    void setPage(int page)
    {
        m_anim->stop();
        m_anim->setStartValue(m_pos);
        m_anim->setEndValue(qreal(page));
        if (isVisible())
            m_anim->start();
        else {
            m_pos = page;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        qreal x = width() / 2.0 - (16 + 6 + 6) / 2.0;
        for (int i = 0; i < 2; ++i) {
            const qreal weight = 1.0 - std::min<qreal>(1.0, std::abs(m_pos - i));
            const qreal w = 6 + 10 * weight;
            const QColor c = weight > 0.5 ? kAutomationPages[i].color : AppColors::grey600;
            p.setBrush(c);
            p.drawRoundedRect(QRectF(x, 2, w, 6), 3, 3);
            x += w + 6;
        }
    }

private:
    QVariantAnimation* m_anim;
    qreal m_pos = 0;
};

} // namespace

// --- switch ---------------------------------------------------------------------------------

OwnerTemplateSwitch::OwnerTemplateSwitch(bool on, QWidget* parent)
    : QWidget(parent)
    , m_on(on)
    , m_knob(on ? 1.0 : 0.0)
{
    setFixedSize(40, 22);
    setCursor(Qt::PointingHandCursor);
    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(200);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_knob = v.toReal();
        update();
    });
}

void OwnerTemplateSwitch::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    m_anim->stop();
    m_anim->setStartValue(m_knob);
    m_anim->setEndValue(on ? 1.0 : 0.0);
    m_anim->start();
    update();
}

void OwnerTemplateSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_on ? AppColors::primary : AppColors::grey600);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setBrush(Qt::white);
    const qreal d = height() - 4;
    p.drawEllipse(QRectF(2 + m_knob * (width() - 4 - d), 2, d, d));
}

void OwnerTemplateSwitch::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Q_EMIT tapped();
}

// --- template item ----------------------------------------------------------------------------

OwnerTemplateItem::OwnerTemplateItem(const QVariantMap& tmpl, QWidget* parent)
    : QWidget(parent)
    , m_id(tmpl.value(QStringLiteral("id")).toString())
    , m_on(automationTemplateOn(tmpl))
{
    setObjectName(QStringLiteral("ownerTemplateItem"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(10);
    auto* dot = new QWidget(this);
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(automationCss(dotColor())));
    row->addWidget(dot);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new QLabel(this);
    m_fullName = tmpl.value(QStringLiteral("name")).toString();
    m_name->setText(m_fullName);
    m_name->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 700;").arg(automationCss(AppColors::text)));
    m_name->setMinimumWidth(40);
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_trigger = new QLabel(automationTemplateTriggerLabel(tmpl.value(QStringLiteral("trigger_type")).toString()), this);
    m_trigger->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(automationCss(AppColors::grey500)));
    texts->addWidget(m_name);
    texts->addWidget(m_trigger);
    row->addLayout(texts, 1);
    m_switch = new OwnerTemplateSwitch(m_on, this);
    row->addWidget(m_switch);
    m_delete = new QPushButton(QStringLiteral("✖"), this);
    m_delete->setObjectName(QStringLiteral("ownerTemplateDelete"));
    m_delete->setFixedSize(28, 28);
    m_delete->setCursor(Qt::PointingHandCursor);
    m_delete->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; color: %1; background: transparent; border: none; font-size: 14px; }")
                                .arg(automationCss(OwnerColors::red)));
    row->addWidget(m_delete);
    connect(m_switch, &OwnerTemplateSwitch::tapped, this, &OwnerTemplateItem::toggleRequested);
    connect(m_delete, &QPushButton::clicked, this, &OwnerTemplateItem::deleteRequested);
}

QString OwnerTemplateItem::nameText() const { return m_fullName; }

QString OwnerTemplateItem::shownName() const { return m_name->text(); }

void OwnerTemplateItem::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    m_name->setText(m_name->fontMetrics().elidedText(m_fullName, Qt::ElideRight, std::max(0, m_name->width())));
}
QString OwnerTemplateItem::triggerText() const { return m_trigger->text(); }
QColor OwnerTemplateItem::dotColor() const { return m_on ? OwnerColors::green : OwnerColors::grey; }

void OwnerTemplateItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    GlassDecoration::paint(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, GlassDecoration::Kind::card);
}

void OwnerTemplateItem::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Q_EMIT editRequested();
}

// --- log model --------------------------------------------------------------------------------

void OwnerLogModel::setRows(QList<OwnerLogRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int OwnerLogModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant OwnerLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const OwnerLogRow& r = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return r.main;
    case GlyphRole:
        return r.glyph;
    case ColorRole:
        return r.color;
    case SecondRole:
        return r.second;
    case TimeRole:
        return r.time;
    default:
        return {};
    }
}

void OwnerLogDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const QColor color = index.data(OwnerLogModel::ColorRole).value<QColor>();
    QFont f = option.font;
    f.setPixelSize(15);
    p->setFont(f);
    p->setPen(color);
    p->drawText(QRect(r.left() + 4, r.top(), 24, r.height()), Qt::AlignCenter, index.data(OwnerLogModel::GlyphRole).toString());
    const QString time = index.data(OwnerLogModel::TimeRole).toString();
    f.setPixelSize(11);
    p->setFont(f);
    const int timeW = QFontMetrics(f).horizontalAdvance(time) + 4;
    p->setPen(AppColors::grey600);
    p->drawText(QRect(r.right() - timeW - 4, r.top(), timeW, r.height()), Qt::AlignRight | Qt::AlignVCenter, time);
    const QString second = index.data(OwnerLogModel::SecondRole).toString();
    const int textLeft = r.left() + 36;
    const int textW = std::max(0, r.right() - timeW - 12 - textLeft);
    f.setPixelSize(13);
    p->setFont(f);
    p->setPen(AppColors::grey300);
    const QString main = QFontMetrics(f).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textW);
    if (second.isEmpty()) {
        p->drawText(QRect(textLeft, r.top(), textW, r.height()), Qt::AlignVCenter | Qt::AlignLeft, main);
    } else {
        p->drawText(QRect(textLeft, r.top() + 6, textW, r.height() / 2 - 4), Qt::AlignBottom | Qt::AlignLeft, main);
        f.setPixelSize(11);
        p->setFont(f);
        p->setPen(AppColors::grey600);
        p->drawText(QRect(textLeft, r.top() + r.height() / 2 + 2, textW, r.height() / 2 - 6), Qt::AlignTop | Qt::AlignLeft,
                    QFontMetrics(f).elidedText(second, Qt::ElideRight, textW));
    }
    p->setPen(AppColors::white(0.05));
    p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p->restore();
}

QSize OwnerLogDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    return {200, index.data(OwnerLogModel::SecondRole).toString().isEmpty() ? 40 : 52};
}

// --- log card ---------------------------------------------------------------------------------

OwnerMessageLogCard::OwnerMessageLogCard(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ownerMessageLogCard"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 12);
    col->setSpacing(12);
    auto* pills = new QHBoxLayout;
    pills->setSpacing(8);
    for (int i = 0; i < 2; ++i) {
        m_pills[i] = new QPushButton(this);
        m_pills[i]->setCursor(Qt::PointingHandCursor);
        auto* inner = new QHBoxLayout(m_pills[i]);
        inner->setContentsMargins(0, 0, 8, 0);
        inner->addStretch(1);
        m_badges[i] = new QLabel(m_pills[i]);
        inner->addWidget(m_badges[i]);
        connect(m_pills[i], &QPushButton::clicked, this, [this, i] { setPage(i); });
        pills->addWidget(m_pills[i]);
    }
    pills->addStretch(1);
    col->addLayout(pills);

    m_area = new QWidget(this);
    m_area->setFixedHeight(260);
    for (int i = 0; i < 2; ++i) {
        m_pages[i] = new QWidget(m_area);
        auto* pc = new QVBoxLayout(m_pages[i]);
        pc->setContentsMargins(0, 0, 0, 0);
        m_empty[i] = new QLabel(i == 0 ? QStringLiteral("Nessun messaggio inviato") : QStringLiteral("Nessun evento recente"),
                                m_pages[i]);
        m_empty[i]->setAlignment(Qt::AlignCenter);
        m_empty[i]->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(automationCss(AppColors::grey500)));
        pc->addWidget(m_empty[i]);
        m_lists[i] = new QListView(m_pages[i]);
        m_models[i] = new OwnerLogModel(this);
        m_lists[i]->setModel(m_models[i]);
        m_lists[i]->setItemDelegate(new OwnerLogDelegate(m_lists[i]));
        m_lists[i]->setFrameShape(QFrame::NoFrame);
        m_lists[i]->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_lists[i]->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_lists[i]->setSelectionMode(QAbstractItemView::NoSelection);
        m_lists[i]->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        m_lists[i]->viewport()->installEventFilter(this);
        pc->addWidget(m_lists[i]);
        m_pages[i]->setGraphicsEffect(new QGraphicsOpacityEffect(m_pages[i]));
    }
    m_area->installEventFilter(this);
    for (QLabel* e : m_empty)
        e->installEventFilter(this);
    col->addWidget(m_area);
    m_dots = new AutomationPageDots(this);
    col->addWidget(m_dots);

    m_pageAnim = new QVariantAnimation(this);
    m_pageAnim->setDuration(300);
    m_pageAnim->setStartValue(0.0);
    m_pageAnim->setEndValue(1.0);
    connect(m_pageAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        placePages(v.toReal(), 1 - m_page, m_page);
    });
    connect(m_pageAnim, &QVariantAnimation::finished, this, [this] { placePages(1.0, 1 - m_page, m_page); });
    placePages(1.0, 1, 0);
    m_pillAnim = new QVariantAnimation(this);
    m_pillAnim->setDuration(250);
    m_pillAnim->setStartValue(0.0);
    m_pillAnim->setEndValue(1.0);
    connect(m_pillAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const qreal t = v.toReal();
        for (int i = 0; i < 2; ++i) {
            const qreal target = i == m_page ? 1.0 : 0.0;
            m_pillMix[i] = m_pillMixFrom[i] + (target - m_pillMixFrom[i]) * t;
        }
        stylePills();
    });
    renderPills();
}

void OwnerMessageLogCard::setLists(const QList<QVariantMap>& messageLog, const QList<QVariantMap>& activityFeed,
                                   const QDateTime& now)
{
    QList<OwnerLogRow> sent;
    for (const QVariantMap& m : messageLog) {
        OwnerLogRow r;
        const bool failed = m.value(QStringLiteral("status")).toString() == QLatin1String("failed");
        r.glyph = failed ? QStringLiteral("⚠") : QStringLiteral("➤");
        r.color = failed ? OwnerColors::failed : OwnerColors::blue;
        const QString tmpl = m.value(QStringLiteral("template_name")).toString();
        const QString client = m.value(QStringLiteral("client_name")).toString();
        r.main = (m.contains(QStringLiteral("template_name")) && !m.value(QStringLiteral("template_name")).isNull()
                      ? tmpl
                      : QStringLiteral("Automazione"))
            + QStringLiteral(" → ")
            + (m.contains(QStringLiteral("client_name")) && !m.value(QStringLiteral("client_name")).isNull()
                   ? client
                   : QStringLiteral("Cliente"));
        r.second = automationLogTriggerLabel(m.value(QStringLiteral("trigger_type")).toString());
        r.time = formatAutomationLogTime(m.value(QStringLiteral("triggered_at")).toString(), now);
        sent << r;
    }
    QList<OwnerLogRow> events;
    for (const QVariantMap& e : activityFeed) {
        OwnerLogRow r;
        const AutomationFeedKind kind = automationFeedKind(e.value(QStringLiteral("type")).toString());
        r.glyph = kind.glyph;
        r.color = kind.color;
        const QVariant title = e.value(QStringLiteral("title"));
        const QVariant description = e.value(QStringLiteral("description"));
        const bool hasTitle = title.isValid() && !title.isNull();
        const bool hasDescription = description.isValid() && !description.isNull();
        r.main = hasTitle ? title.toString() : hasDescription ? description.toString() : QString();
        r.second = hasDescription ? description.toString() : QString();
        const QVariant time = e.value(QStringLiteral("time"));
        r.time = time.isValid() && !time.isNull() ? time.toString()
                                                  : formatAutomationLogTime(e.value(QStringLiteral("timestamp")).toString(), now);
        events << r;
    }
    m_counts[0] = int(sent.size());
    m_counts[1] = int(events.size());
    m_models[0]->setRows(sent);
    m_models[1]->setRows(events);
    for (int i = 0; i < 2; ++i) {
        m_empty[i]->setVisible(m_counts[i] == 0);
        m_lists[i]->setVisible(m_counts[i] > 0);
    }
    renderPills();
}

QString OwnerMessageLogCard::pillBadge(int page) const { return m_badges[page]->isVisible() ? m_badges[page]->text() : QString(); }

QString OwnerMessageLogCard::emptyText(int page) const { return m_counts[page] == 0 ? m_empty[page]->text() : QString(); }

bool OwnerMessageLogCard::isAnimating() const { return m_pageAnim->state() == QAbstractAnimation::Running; }

void OwnerMessageLogCard::setPage(int page)
{
    page = std::clamp(page, 0, 1);
    if (page == m_page)
        return;
    m_page = page;
    // The backgrounds change from where they are (a tap halfway starts from there).
    m_pillAnim->stop();
    for (int i = 0; i < 2; ++i)
        m_pillMixFrom[i] = m_pillMix[i];
    if (isVisible()) {
        m_pillAnim->start();
    } else {
        for (int i = 0; i < 2; ++i)
            m_pillMix[i] = i == page ? 1.0 : 0.0;
    }
    renderPills();
    static_cast<AutomationPageDots*>(m_dots)->setPage(page);
    m_pageAnim->stop();
    if (isVisible())
        m_pageAnim->start();
    else
        placePages(1.0, 1 - page, page);
}

void OwnerMessageLogCard::swipeActivityPage(int step) { setPage(m_page + step); }

void OwnerMessageLogCard::releaseSwipe(double velocityX)
{
    if (const int step = automationSwipeStep(velocityX))
        swipeActivityPage(step);
}

QColor OwnerMessageLogCard::pillBackground(int page) const
{
    return AppColors::withOpacity(kAutomationPages[page].color, 0.15 * m_pillMix[page]);
}

void OwnerMessageLogCard::stylePills()
{
    for (int i = 0; i < 2; ++i) {
        const AutomationPageInfo& info = kAutomationPages[i];
        const bool current = i == m_page;
        const QColor fg = current ? info.color : AppColors::grey500;
        m_pills[i]->setStyleSheet(
            QStringLiteral(
                "QPushButton { color: %1; background: %2; border: none; border-radius: 10px;"
                " padding: 6px %3px 6px 12px; font-size: 12px; font-weight: %4; text-align: left; "
                "}")
                .arg(automationCss(fg), automationCss(pillBackground(i)))
                .arg(current ? 40 : 12)
                .arg(current ? 700 : 500));
    }
}

void OwnerMessageLogCard::renderPills()
{
    stylePills();
    for (int i = 0; i < 2; ++i) {
        const AutomationPageInfo& info = kAutomationPages[i];
        const bool current = i == m_page;
        m_pills[i]->setText(QStringLiteral("%1  %2").arg(QString::fromUtf8(info.glyph),
                                                         QString::fromUtf8(info.label)));
        m_badges[i]->setText(QString::number(m_counts[i]));
        m_badges[i]->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 7px; padding: 0 5px;"
                                                  " font-size: 10px; font-weight: 700;")
                                       .arg(automationCss(info.color), automationCss(AppColors::withOpacity(info.color, 0.20))));
        m_badges[i]->setVisible(current);
        m_pills[i]->setMinimumWidth(std::min(160, m_pills[i]->sizeHint().width() + (current ? 28 : 0)));
    }
}

void OwnerMessageLogCard::placePages(qreal t, int from, int to)
{
    const int w = m_area->width();
    const int h = m_area->height();
    const qreal in = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    const qreal out = QEasingCurve(QEasingCurve::InCubic).valueForProgress(t);
    m_pages[to]->setGeometry(int(0.05 * w * (1.0 - in)), 0, w, h);
    static_cast<QGraphicsOpacityEffect*>(m_pages[to]->graphicsEffect())->setOpacity(in);
    m_pages[to]->setVisible(true);
    m_pages[from]->setGeometry(int(0.05 * w * out), 0, w, h);
    static_cast<QGraphicsOpacityEffect*>(m_pages[from]->graphicsEffect())->setOpacity(1.0 - out);
    m_pages[from]->setVisible(t < 1.0);
    m_pages[to]->raise();
}

bool OwnerMessageLogCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area && event->type() == QEvent::Resize) {
        placePages(isAnimating() ? m_pageAnim->currentValue().toReal() : 1.0, 1 - m_page, m_page);
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        m_dragging = true;
        m_samples = {{qint64(e->timestamp()), e->globalPosition().x()}};
        break;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            auto* e = static_cast<QMouseEvent*>(event);
            m_samples.append({qint64(e->timestamp()), e->globalPosition().x()});
            while (m_samples.size() > 2 && m_samples.last().first - m_samples.first().first > 100)
                m_samples.removeFirst();
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            m_dragging = false;
            auto* e = static_cast<QMouseEvent*>(event);
            m_samples.append({qint64(e->timestamp()), e->globalPosition().x()});
            const qint64 dt = m_samples.last().first - m_samples.first().first;
            const qreal dx = m_samples.last().second - m_samples.first().second;
            if (dt > 0)
                releaseSwipe(dx * 1000.0 / dt);
        }
        break;
    default:
        break;
    }
    return false;
}

void OwnerMessageLogCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    GlassDecoration::paint(p, QRectF(rect()), 20, GlassDecoration::Kind::card);
}

// --- zone ---------------------------------------------------------------------------------------

OwnerAutomationZone::OwnerAutomationZone(OwnerZoneContext context, QWidget* parent)
    : QWidget(parent)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("ownerAutomationZone"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->setSizeConstraint(QLayout::SetNoConstraint); // the minimum is minimumSizeHint's
    m_header = new OwnerZoneHeaderBar(OwnerColors::blue, QStringLiteral("⚡"), QStringLiteral("Automazione"),
                                      QStringLiteral("Comunicazione automatica ai clienti"), this);
    col->addWidget(m_header);
    auto* content = new QWidget(this);
    m_cards = new QBoxLayout(QBoxLayout::TopToBottom, content);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(16);

    auto* templatesCard = new AutomationGlassBox(content);
    m_templatesCard = templatesCard;
    auto* tc = new QVBoxLayout(templatesCard);
    tc->setContentsMargins(16, 16, 16, 16);
    tc->setSpacing(12);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Modelli Messaggi"), templatesCard);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 14px; font-weight: 700;"));
    head->addWidget(title);
    head->addStretch(1);
    QPointer<OwnerAutomationZone> self = this;
    m_create = new OwnerActionChip(QStringLiteral("+ Crea"), OwnerColors::blue, [self] {
        if (!self)
            return;
        if (self->m_onCreate)
            self->m_onCreate();
        else
            fireAndForget(self->openAutomationBuilder(), "[OwnerAutomation]");
    }, templatesCard);
    head->addWidget(m_create);
    tc->addLayout(head);
    m_itemsScroll = new QScrollArea(templatesCard);
    m_itemsScroll->setFrameShape(QFrame::NoFrame);
    m_itemsScroll->setWidgetResizable(true);
    m_itemsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_itemsScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_itemsScroll->viewport()->setAutoFillBackground(false);
    m_itemsHost = new QWidget(m_itemsScroll);
    m_itemsHost->setAutoFillBackground(false);
    m_itemsCol = new QVBoxLayout(m_itemsHost);
    m_itemsCol->setContentsMargins(0, 0, 0, 0);
    m_itemsCol->setSpacing(8);
    m_itemsScroll->setWidget(m_itemsHost);
    m_itemsHost->setAutoFillBackground(false); // setWidget turns it on
    tc->addWidget(m_itemsScroll);
    m_noTemplates = new QLabel(QStringLiteral("Nessun modello"), templatesCard);
    m_noTemplates->setAlignment(Qt::AlignCenter);
    m_noTemplates->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; padding: 16px;").arg(automationCss(AppColors::grey500)));
    tc->addWidget(m_noTemplates);
    tc->addStretch(1);

    m_log = new OwnerMessageLogCard(content);
    m_cards->addWidget(templatesCard, 1, Qt::AlignTop);
    m_cards->addWidget(m_log, 1, Qt::AlignTop);
    m_body = new OwnerCollapsibleBody(content, this);
    col->addWidget(m_body);
    connect(m_header, &OwnerZoneHeaderBar::tapped, this, &OwnerAutomationZone::toggle);
    renderTemplates();
    applyWidth(0); // stacked until the zone has a width
}

QSize OwnerAutomationZone::minimumSizeHint() const
{
    const int w = std::max(m_templatesCard->minimumSizeHint().width(), m_log->minimumSizeHint().width());
    return {std::min(w, kWideAbove), QWidget::minimumSizeHint().height()};
}

void OwnerAutomationZone::setData(const QList<QVariantMap>& templates, const QList<QVariantMap>& messageLog,
                                  const QList<QVariantMap>& activityFeed)
{
    m_templates = templates;
    renderTemplates();
    const QDateTime now = m_context.container ? m_context.container->read(clockProvider)->nowUtc()
                                              : QDateTime::currentDateTimeUtc();
    m_log->setLists(messageLog, activityFeed, now);
}

QList<OwnerTemplateItem*> OwnerAutomationZone::items() const
{
    QList<OwnerTemplateItem*> out;
    for (int i = 0; i < m_itemsCol->count(); ++i)
        if (auto* item = qobject_cast<OwnerTemplateItem*>(m_itemsCol->itemAt(i)->widget()))
            out << item;
    return out;
}

bool OwnerAutomationZone::isCollapsed() const { return m_body->isCollapsed(); }

void OwnerAutomationZone::setCollapsed(bool collapsed)
{
    if (collapsed == isCollapsed())
        return;
    m_body->setCollapsed(collapsed);
    m_header->setCollapsed(collapsed);
    Q_EMIT collapsedChanged(collapsed);
}

void OwnerAutomationZone::toggle() { setCollapsed(!isCollapsed()); }

void OwnerAutomationZone::setHeaderShown(bool shown)
{
    m_header->setVisible(shown);
    if (!shown)
        setCollapsed(false);
}

void OwnerAutomationZone::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    applyWidth(width());
}

void OwnerAutomationZone::applyWidth(int width)
{
    const bool wide = width > kWideAbove;
    m_wide = wide;
    const auto dir = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_cards->direction() != dir)
        m_cards->setDirection(dir);
}

void OwnerAutomationZone::renderTemplates()
{
    while (QLayoutItem* it = m_itemsCol->takeAt(0)) {
        if (QWidget* w = it->widget())
            w->deleteLater();
        delete it;
    }
    QPointer<OwnerAutomationZone> self = this;
    for (const QVariantMap& t : std::as_const(m_templates)) {
        auto* item = new OwnerTemplateItem(t, m_itemsHost);
        const QString id = item->id();
        auto recordOf = [self, id]() -> std::optional<QVariantMap> {
            if (!self)
                return std::nullopt;
            const int at = self->indexOf(id);
            if (at < 0)
                return std::nullopt;
            return self->m_templates[at];
        };
        connect(item, &OwnerTemplateItem::toggleRequested, this, [self, recordOf] {
            if (const auto r = recordOf())
                fireAndForget(self->toggleTemplate(*r), "[OwnerAutomation]");
        });
        connect(item, &OwnerTemplateItem::deleteRequested, this, [self, recordOf] {
            if (const auto r = recordOf())
                fireAndForget(self->deleteTemplate(*r), "[OwnerAutomation]");
        });
        connect(item, &OwnerTemplateItem::editRequested, this, [self, recordOf] {
            if (const auto r = recordOf())
                fireAndForget(self->openAutomationBuilder(false, *r), "[OwnerAutomation]");
        });
        m_itemsCol->addWidget(item);
        // Shown now, not on the layout's next turn: a row added to a shown list is hidden
        // until then and the height below would leave it out.
        item->show();
    }
    m_itemsScroll->setVisible(!m_templates.isEmpty());
    m_noTemplates->setVisible(m_templates.isEmpty());
    // At most 280 high; a longer list scrolls inside the card.
    const int wanted = m_itemsHost->sizeHint().height();
    m_itemsScroll->setFixedHeight(std::min(280, std::max(0, wanted)));
}

int OwnerAutomationZone::indexOf(const QString& id) const
{
    for (int i = 0; i < m_templates.size(); ++i)
        if (m_templates[i].value(QStringLiteral("id")).toString() == id)
            return i;
    return -1;
}

void OwnerAutomationZone::snack(const QString& text)
{
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(text, false, 4000);
}

QCoro::Task<> OwnerAutomationZone::toggleTemplate(QVariantMap tmpl)
{
    const QString id = tmpl.value(QStringLiteral("id")).toString();
    // A second tap while the first request runs is ignored.
    if (m_toggling.contains(id))
        co_return;
    const int at = indexOf(id);
    const bool oldValue = at >= 0 ? automationTemplateOn(m_templates[at]) : automationTemplateOn(tmpl);
    const bool newValue = !oldValue;
    if (at >= 0) {
        m_templates[at].insert(QStringLiteral("is_enabled"), newValue);
        renderTemplates();
    }
    m_toggling.insert(id);
    QPointer<OwnerAutomationZone> self = this;
    auto service = m_context.container->read(ownerServiceProvider);
    auto reload = m_context.reload;
    std::exception_ptr failure;
    try {
        co_await service->setAutomatedMessageEnabled(id, newValue);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_toggling.remove(id);
    if (!failure) {
        if (reload)
            reload(true);
        co_return;
    }
    const int now = indexOf(id);
    if (now >= 0) {
        m_templates[now].insert(QStringLiteral("is_enabled"), oldValue);
        renderTemplates();
    }
    snack(QStringLiteral("Errore: ") + kindMessage(failure, "[Automation]"));
}

QCoro::Task<> OwnerAutomationZone::deleteTemplate(QVariantMap tmpl)
{
    QPointer<OwnerAutomationZone> self = this;
    ConfirmRequest ask;
    ask.title = QStringLiteral("Elimina Modello");
    ask.message = QStringLiteral("Eliminare \"%1\"?").arg(tmpl.value(QStringLiteral("name")).toString());
    ask.confirmText = QStringLiteral("Elimina");
    ask.destructive = true;
    const bool yes = co_await confirm(this, ask);
    if (!self || !yes)
        co_return;
    const QString id = tmpl.value(QStringLiteral("id")).toString();
    const int at = indexOf(id);
    std::optional<QVariantMap> removed;
    if (at >= 0) {
        removed = m_templates.takeAt(at);
        renderTemplates();
    }
    auto service = m_context.container->read(ownerServiceProvider);
    auto reload = m_context.reload;
    std::exception_ptr failure;
    try {
        co_await service->deleteAutomatedMessage(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        if (reload)
            reload(true);
        co_return;
    }
    if (removed) {
        m_templates.insert(std::min<qsizetype>(at, m_templates.size()), *removed);
        renderTemplates();
    }
    snack(QStringLiteral("Errore: ") + kindMessage(failure, "[Automation]"));
}

QCoro::Task<> OwnerAutomationZone::openAutomationBuilder(bool runTour, std::optional<QVariantMap> tmpl)
{
    if (!m_context.container)
        co_return;
    QPointer<OwnerAutomationZone> self = this;
    auto reload = m_context.reload;
    auto* page = new OwnerAutomationBuilderScreen(*m_context.container, std::move(tmpl), runTour);
    const QVariant result = co_await ownerPushPage(m_context, this, page);
    if (self && result.toBool() && reload)
        reload(true);
}
