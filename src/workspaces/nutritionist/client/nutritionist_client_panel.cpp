/*
 * Builds the detail panel of a client: header, metric tiles and collapsible sections for body
 * data, diet, charts and notes, plus a small segmented switch. The constructor creates the widgets
 * once; setDetail then fills them from a JSON object, which it also keeps for later clicks. Which
 * sections are open is decided by the dashboard's state: a click on a header asks the dashboard to
 * toggle its key, and refreshSections compares that state with what each section shows and
 * animates the difference. Headers, the health row and the notes list get their clicks through a
 * single event filter.
 */
#include "workspaces/nutritionist/client/nutritionist_client_panel.h"
#include "workspaces/nutritionist/client/nutritionist_goals_diet.h"

#include "workspaces/nutritionist/planner/nutritionist_planner_area.h"

#include "core/theme/theme.h"
#include "features/records/client_full_details_sheet.h"
#include "kit/busy_button.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_avatar.h"
#include "workspaces/nutritionist/client/nutritionist_health_sheet.h"
#include "workspaces/nutritionist/dashboard/nutritionist_client_rows.h"
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_screen.h"
#include "workspaces/nutritionist/nutritionist_provider.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

QLabel* panelLabel(const QString& text, int size, int weight, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(AppTheme::font(size, weight));
    // HexArgb keeps the colour's alpha; the plain name() form would drop it and draw translucent
    // colours solid.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return l;
}

// A value without text, such as a missing or null one, becomes a dash, so the tiles and the
// measures line keep their shape.
QString panelShown(const QJsonObject& o, const char* key)
{
    const QString t = nutritionistValueText(o.value(QLatin1String(key)));
    return t.isEmpty() ? QStringLiteral("—") : t;
}

QWidget* panelLine(Qt::Orientation o, QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::white(0.06).name(QColor::HexArgb)));
    // Only the thickness is fixed; the surrounding layout stretches the line in the other
    // direction.
    if (o == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}

// The section's arrow: down when closed, turned half a turn while open.
class PanelArrow : public QWidget {
public:
    explicit PanelArrow(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(20, 20);
    }
    // t runs from 0 (closed) to 1 (open) and takes the values in between during the animation: 0.5
    // draws the arrow turned by 90 degrees.
    void setTurn(qreal t)
    {
        m_turn = t;
        update();
    }
    qreal turn() const { return m_turn; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The origin moves to the middle of the 20 px square, so the arrow turns on the spot;
        // otherwise it would swing around the top left corner.
        p.translate(10, 10);
        p.rotate(180.0 * m_turn);
        p.setPen(QPen(AppColors::grey500, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(-4, -2), QPointF(0, 2), QPointF(4, -2)}));
    }

private:
    qreal m_turn = 0;
};

} // namespace

// ---- segments

NutritionistSegments::NutritionistSegments(QList<std::pair<QString, QString>> segments, QWidget* parent)
    : QWidget(parent)
    , m_segments(std::move(segments))
{
    setFixedHeight(28);
    setCursor(Qt::PointingHandCursor);
}

// Moves the highlight without emitting tapped. A value that matches no segment leaves none
// highlighted.
void NutritionistSegments::setCurrent(const QString& value)
{
    m_current = value;
    update();
}

// Adds up the widths that segmentRect lays out: 2 px at both ends and each text plus 20. Texts of
// 30 and 40 px give 4 + 50 + 60 = 114. Font and padding must stay the same in both methods, or the
// last segment is cut off or leaves a gap.
QSize NutritionistSegments::sizeHint() const
{
    const QFontMetrics fm(AppTheme::font(11, 600));
    int w = 4;
    for (const auto& s : m_segments)
        w += fm.horizontalAdvance(s.second) + 20;
    return {w, 28};
}

// Painting and hit testing both use this, so a click lands on what is drawn. With texts of 30 and
// 40 px the second segment starts at 2 + 50 = 52 and is 60 wide. An index out of range gives a
// null rectangle, which contains no point.
QRect NutritionistSegments::segmentRect(int i) const
{
    const QFontMetrics fm(AppTheme::font(11, 600));
    int x = 2;
    for (int k = 0; k < m_segments.size(); ++k) {
        const int w = fm.horizontalAdvance(m_segments[k].second) + 20;
        if (k == i)
            return {x, 2, w, height() - 4};
        x += w;
    }
    return {};
}

void NutritionistSegments::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::white(0.05));
    p.drawRoundedRect(QRectF(rect()), 14, 14);
    p.setFont(AppTheme::font(11, 600));
    for (int i = 0; i < m_segments.size(); ++i) {
        const QRect r = segmentRect(i);
        const bool on = m_segments[i].first == m_current;
        if (on) {
            // The text of the segment before has left a pen set, which would outline the
            // highlight.
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::white(0.14));
            p.drawRoundedRect(QRectF(r), 12, 12);
        }
        p.setPen(on ? QColor(Qt::white) : AppColors::grey500);
        p.drawText(r, Qt::AlignCenter, m_segments[i].second);
    }
}

// Reports the segment under the release, even when it is the current one. The highlight does not
// move here but only when setCurrent is called.
void NutritionistSegments::mouseReleaseEvent(QMouseEvent* e)
{
    for (int i = 0; i < m_segments.size(); ++i)
        if (segmentRect(i).contains(e->position().toPoint()))
            Q_EMIT tapped(m_segments[i].first);
}

// ---- panel

NutritionistClientPanel::NutritionistClientPanel(NutritionistDashboardScreen* dashboard, QWidget* parent)
    : QWidget(parent)
    , m_dashboard(dashboard)
{
    setObjectName(QStringLiteral("clientDetailPanel"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(4, 4, 4, 24);
    col->setSpacing(14);
    col->addWidget(buildHeader());
    m_fullDetails = new QPushButton(QStringLiteral("Visualizza dettagli completi"), this);
    m_fullDetails->setObjectName(QStringLiteral("fullDetailsButton"));
    m_fullDetails->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("profile"), 18, AppColors::primary)));
    m_fullDetails->setCursor(Qt::PointingHandCursor);
    m_fullDetails->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %2; border-radius: 12px;"
                                                " padding: 8px 14px; background: transparent; font-weight: 600; }")
                                     .arg(AppColors::primary.name(), AppColors::withOpacity(AppColors::primary, 0.5).name(QColor::HexArgb)));
    connect(m_fullDetails, &QPushButton::clicked, this, [this] {
        // The id is read at the click, so the button follows whichever detail was set last. Going
        // through nutritionistValueText lets numeric ids work as well as strings.
        const QString id = nutritionistValueText(m_detail.value(QLatin1String("id")));
        if (m_dashboard && !id.isEmpty())
            fireAndForget(showClientFullDetailsSheet(m_dashboard, m_dashboard->container(), id), "[Nutritionist]");
    });
    col->addWidget(m_fullDetails, 0, Qt::AlignLeft);
    col->addWidget(groupCard({buildOverviewCard()}));
    auto* bodyCard = new QWidget(this);
    auto* bodyCol = new QVBoxLayout(bodyCard);
    bodyCol->setContentsMargins(0, 0, 0, 0);
    bodyCol->setSpacing(0);
    addSection(bodyCol, QStringLiteral("body_composition"), QStringLiteral("Composizione Corporea"),
               buildBodyCompositionForm());
    bodyCol->addWidget(panelLine(Qt::Horizontal, bodyCard));
    addSection(bodyCol, QStringLiteral("goals_diet"), QStringLiteral("Obiettivi & Dieta"), buildGoalsDietContent());
    col->addWidget(groupCard({bodyCard}));
    auto* chartCard = new QWidget(this);
    auto* chartCol = new QVBoxLayout(chartCard);
    chartCol->setContentsMargins(0, 0, 0, 0);
    chartCol->setSpacing(0);
    addSection(chartCol, QStringLiteral("charts"), QStringLiteral("Grafici Progressi"), buildChartsContent());
    chartCol->addWidget(panelLine(Qt::Horizontal, chartCard));
    addSection(chartCol, QStringLiteral("notes"), QStringLiteral("Note"), buildNotesContent());
    col->addWidget(groupCard({chartCard}));
    col->addStretch(1);
    // Sections have to be registered before this call. The panel is not visible yet, so those the
    // dashboard already holds as expanded open at once, without animation.
    refreshSections();
    // A guarded pointer lets the callback ignore a notes value that arrives after the panel is
    // gone.
    QPointer<NutritionistClientPanel> self = this;
    dashboard->container().watch(nutritionistNotesProvider, this,
                                 std::function<void(const AsyncValue<QJsonArray>&)>(
                                     [self](const AsyncValue<QJsonArray>& v) {
                                         if (self)
                                             self->showNotes(v);
                                     }));
}

QWidget* NutritionistClientPanel::groupCard(const QList<QWidget*>& children)
{
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("clientGroupCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The selector names the card, so its border and background do not spread to the widgets
    // inside it.
    card->setStyleSheet(QStringLiteral("QWidget#clientGroupCard { background: %1; border: 1px solid %2;"
                                       " border-radius: 16px; }")
                            .arg(AppColors::white(0.03).name(QColor::HexArgb), AppColors::white(0.06).name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    for (QWidget* w : children) {
        w->setParent(card);
        col->addWidget(w);
    }
    return card;
}

QWidget* NutritionistClientPanel::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    m_avatarHolder = new QWidget(header);
    m_avatarHolder->setObjectName(QStringLiteral("clientAvatar"));
    // Twice the avatar radius of 28 used in setDetail. The holder has no layout, so the two sizes
    // have to be kept in step by hand.
    m_avatarHolder->setFixedSize(56, 56);
    row->addWidget(m_avatarHolder);
    auto* col = new QVBoxLayout;
    col->setSpacing(6);
    m_name = panelLabel(QString(), 20, 700, AppColors::text, header);
    m_name->setObjectName(QStringLiteral("clientDetailName"));
    col->addWidget(m_name);
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    m_status = panelLabel(QString(), 11, 700, AppColors::text, header);
    m_status->setObjectName(QStringLiteral("clientDetailStatus"));
    line->addWidget(m_status);
    m_measures = panelLabel(QString(), 13, 400, AppColors::grey500, header);
    m_measures->setObjectName(QStringLiteral("clientDetailMeasures"));
    line->addWidget(m_measures);
    line->addStretch(1);
    col->addLayout(line);
    row->addLayout(col, 1);
    return header;
}

QWidget* NutritionistClientPanel::buildOverviewCard()
{
    auto* box = new QWidget(this);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_tileBox = new QWidget(box);
    m_tiles = new QGridLayout(m_tileBox);
    m_tiles->setContentsMargins(0, 0, 0, 0);
    m_tiles->setSpacing(0);
    col->addWidget(m_tileBox);
    col->addWidget(panelLine(Qt::Horizontal, box));
    m_healthRow = new QWidget(box);
    m_healthRow->setObjectName(QStringLiteral("healthProfileRow"));
    m_healthRow->setCursor(Qt::PointingHandCursor);
    // A plain widget has no clicked signal; eventFilter recognises this row by its pointer and
    // opens the health sheet.
    m_healthRow->installEventFilter(this);
    auto* row = new QHBoxLayout(m_healthRow);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto* badge = new QWidget(m_healthRow);
    // The 18 px icon inside is placed by hand at (32 - 18) / 2 = 7.
    badge->setFixedSize(32, 32);
    badge->setAttribute(Qt::WA_StyledBackground);
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 9px;")
                             .arg(AppColors::withOpacity(AppColors::primary, 0.15).name(QColor::HexArgb)));
    (new IconsaxIcon(QStringLiteral("document"), 18, AppColors::primary, badge))->move(7, 7);
    row->addWidget(badge);
    row->addWidget(
        panelLabel(QStringLiteral("Profilo salute"), 14, 600, AppColors::text, m_healthRow));
    row->addStretch(1);
    auto* open =
        new IconsaxIcon(QStringLiteral("open-in-new"), 16, AppColors::grey500, m_healthRow);
    open->setObjectName(QStringLiteral("healthRowOpenIcon"));
    row->addWidget(open);
    col->addWidget(m_healthRow);
    return box;
}

// Rebuilds the whole grid on each call, because the third row comes and goes with the data.
void NutritionistClientPanel::fillTiles(const QJsonObject& d)
{
    // takeAt only detaches the layout item, so the widget and the item are both deleted here;
    // without that the old tiles would stay on screen under the new ones.
    while (QLayoutItem* item = m_tiles->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    struct TileDef {
        const char* label;
        const char* key;
        const char* unit;
    };
    QList<QList<TileDef>> rows{
        {{"Peso", "weight", "kg"}, {"Grasso corporeo", "body_fat_pct", "%"}},
        {{"Massa magra", "lean_mass", "kg"}, {"Massa grassa", "fat_mass", "kg"}}};
    // A JSON null counts as absent, but a 0 counts as present.
    auto present = [&d](const char* k) {
        const QJsonValue v = d.value(QLatin1String(k));
        return !v.isUndefined() && !v.isNull();
    };
    // One of the three values is enough to bring the row in; the others then show a dash.
    if (present("bmi") || present("bmr") || present("tdee"))
        rows.append({{"BMI", "bmi", ""}, {"BMR", "bmr", "kcal"}, {"TDEE", "tdee", "kcal"}});
    m_tileRows.clear();
    // Three tiles in the third row: six columns, each tile spans its share.
    int gridRow = 0;
    for (const QList<TileDef>& defs : rows) {
        // A separator takes a grid row of its own: the tiles end up in rows 0, 2 and 4, the lines
        // in 1 and 3.
        if (gridRow > 0)
            m_tiles->addWidget(panelLine(Qt::Horizontal, m_tileBox), gridRow++, 0, 1, 6);
        QStringList texts;
        // Two tiles span 3 columns each and start at 0 and 3; three tiles span 2 and start at 0, 2
        // and 4. The number of tiles in a row has to divide 6.
        const int span = 6 / int(defs.size());
        for (int i = 0; i < defs.size(); ++i) {
            auto* tile = new QWidget(m_tileBox);
            tile->setObjectName(QStringLiteral("metricTile"));
            auto* tc = new QVBoxLayout(tile);
            tc->setContentsMargins(8, 14, 8, 14);
            tc->setSpacing(2);
            const QString value = panelShown(d, defs[i].key);
            const QString unit = QString::fromLatin1(defs[i].unit);
            auto* v = new QLabel(tile);
            v->setTextFormat(Qt::RichText);
            v->setAlignment(Qt::AlignCenter);
            // The value is escaped because the label renders rich text. The strings go into one
            // arg call, so a value that contains something like %3 is not taken for a placeholder.
            v->setText(QStringLiteral("<span style='font-size:18px;font-weight:700;color:%1'>%2</span>"
                                      "<span style='font-size:11px;color:%3'> %4</span>")
                           .arg(AppColors::text.name(), value.toHtmlEscaped(), AppColors::grey500.name(), unit));
            tc->addWidget(v);
            auto* l = panelLabel(QString::fromLatin1(defs[i].label), 11, 500, AppColors::grey500, tile);
            l->setAlignment(Qt::AlignCenter);
            tc->addWidget(l);
            auto* cell = new QWidget(m_tileBox);
            auto* cellRow = new QHBoxLayout(cell);
            cellRow->setContentsMargins(0, 0, 0, 0);
            cellRow->setSpacing(0);
            // The divider belongs to the cell on its right, so the first tile of a row has none.
            if (i > 0)
                cellRow->addWidget(panelLine(Qt::Vertical, cell));
            cellRow->addWidget(tile, 1);
            m_tiles->addWidget(cell, gridRow, i * span, 1, span);
            // The plain text of the tile for tileRows: "72.5 kg|Peso", or "24|BMI" when there is
            // no unit.
            texts << (unit.isEmpty() ? value : value + QLatin1Char(' ') + unit) + QLatin1Char('|') +
                         QString::fromLatin1(defs[i].label);
        }
        m_tileRows << texts;
        ++gridRow;
    }
    // Equal stretch keeps the columns the same width, so that tiles within a row share it evenly
    // whatever their text.
    for (int c = 0; c < 6; ++c)
        m_tiles->setColumnStretch(c, 1);
}

// Registers a header and a clip widget around content under key. The same key is looked up in the
// dashboard's expandedSections, so the two have to match exactly. Height and arrow have separate
// animations, which refreshSections starts.
void NutritionistClientPanel::addSection(QVBoxLayout* card, const QString& key, const QString& title, QWidget* content)
{
    NutritionistSection s;
    s.header = new QWidget(this);
    s.header->setObjectName(QStringLiteral("sectionHeader_") + key);
    s.header->setCursor(Qt::PointingHandCursor);
    s.header->installEventFilter(this);
    auto* row = new QHBoxLayout(s.header);
    row->setContentsMargins(16, 14, 16, 14);
    row->addWidget(panelLabel(title, 14, 700, AppColors::text, s.header));
    row->addStretch(1);
    auto* arrow = new PanelArrow(s.header);
    // refreshSections casts this back to PanelArrow without a check, so no other kind of widget
    // may be stored here.
    s.arrow = arrow;
    row->addWidget(arrow);
    s.clip = new QWidget(this);
    s.clip->setObjectName(QStringLiteral("sectionBody_") + key);
    auto* clipCol = new QVBoxLayout(s.clip);
    clipCol->setContentsMargins(16, 0, 16, 16);
    clipCol->setAlignment(Qt::AlignTop);
    content->setParent(s.clip);
    clipCol->addWidget(content);
    s.content = content;
    s.turn = new QVariantAnimation(this);
    s.turn->setDuration(200);
    connect(s.turn, &QVariantAnimation::valueChanged, arrow, [arrow](const QVariant& v) { arrow->setTurn(v.toReal()); });
    s.grow = new QVariantAnimation(this);
    s.grow->setDuration(250);
    s.grow->setEasingCurve(QEasingCurve::OutCubic);
    // The lambdas below capture the widget, not s, which is a local that ends with this method.
    QWidget* clip = s.clip;
    // The animation works on the maximum height, so the content is cut off at the bottom as the
    // section opens or closes.
    connect(s.grow, &QVariantAnimation::valueChanged, clip, [clip](const QVariant& v) { clip->setMaximumHeight(v.toInt()); });
    connect(s.grow, &QVariantAnimation::finished, clip, [clip, this, key] {
        // The state is read when the animation ends, not when it was started, so the section
        // settles on what the dashboard holds by then.
        const bool open = m_dashboard && m_dashboard->state().expandedSections.contains(key);
        clip->setVisible(open);
        // With the limit lifted, an open section can follow later changes in its content. A closed
        // one is hidden first, so it does not flash at full height.
        clip->setMaximumHeight(QWIDGETSIZE_MAX);
    });
    clip->hide();
    card->addWidget(s.header);
    card->addWidget(s.clip);
    m_sections.insert(key, s);
}

void NutritionistClientPanel::refreshSections()
{
    if (!m_dashboard)
        return;
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
        NutritionistSection& s = it.value();
        const bool open = m_dashboard->state().expandedSections.contains(it.key());
        auto* arrow = static_cast<PanelArrow*>(s.arrow);
        // s.open is the state last aimed for, not the end of the animation, so a refresh in the
        // middle of one does not restart it.
        if (open == s.open)
            continue;
        s.open = open;
        s.turn->stop();
        s.grow->stop();
        // A panel that is not on screen jumps straight to the final state.
        if (!isVisible()) {
            arrow->setTurn(open ? 1 : 0);
            s.clip->setMaximumHeight(QWIDGETSIZE_MAX);
            s.clip->setVisible(open);
            continue;
        }
        // Starting from the present angle lets a section that is toggled halfway turn back without
        // a jump.
        s.turn->setStartValue(arrow->turn());
        s.turn->setEndValue(open ? 1.0 : 0.0);
        s.turn->start();
        const int full = s.clip->sizeHint().height();
        // Measured before show() below. A section caught while closing at 120 of 300 px grows
        // again from 120; a hidden one starts at 0.
        const int from = s.clip->isHidden() ? 0 : s.clip->height();
        // The limit goes on before the widget is shown, or it could appear at full height before
        // the animation begins.
        s.clip->setMaximumHeight(from);
        s.clip->show();
        s.grow->setStartValue(from);
        // Opening aims for the natural height, with 1 px as the least. Closing ends at 0, after
        // which the finished handler hides the clip.
        s.grow->setEndValue(open ? std::max(1, full) : 0);
        s.grow->start();
    }
}

// key must be one passed to addSection, since the lookup result is dereferenced directly. The
// answer changes when an animation starts, not when it ends.
bool NutritionistClientPanel::isSectionShown(const QString& key) const
{
    const NutritionistSection& s = *m_sections.constFind(key);
    return s.open;
}

NutritionistPlannerArea* NutritionistClientPanel::plannerArea() const
{
    return m_goalsDiet ? m_goalsDiet->plannerArea() : nullptr;
}

void NutritionistClientPanel::setDetail(const QJsonObject& detail)
{
    // Stored whole, because the full details button and the health row read it at click time.
    m_detail = detail;
    if (m_goalsDiet)
        m_goalsDiet->setDetail(detail);
    const QJsonValue name = detail.value(QLatin1String("name"));
    // A name that is not a string counts as empty, which leaves the title blank and makes the
    // avatar's fallback a question mark.
    const QString shown = name.isString() ? name.toString() : QString();
    m_name->setText(shown);
    const QString status = detail.value(QLatin1String("status")).toString();
    const QColor c = nutritionistclients::statusColor(status);
    m_status->setText(nutritionistclients::statusLabel(status));
    m_status->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 2px 8px;")
                                .arg(c.name(), AppColors::withOpacity(c, 0.15).name(QColor::HexArgb)));
    // A detail without a status draws no badge rather than an empty one.
    m_status->setVisible(!status.isEmpty());
    // Reads like "72.5kg  ·  18% grasso"; a missing value leaves its unit behind the dash, as in
    // "—kg".
    m_measures->setText(panelShown(detail, "weight") + QStringLiteral("kg  ·  ") +
                        panelShown(detail, "body_fat_pct") + QStringLiteral("% grasso"));
    // Direct children only: deleting a widget deletes its own children, so a recursive list would
    // hold pointers that are already gone.
    qDeleteAll(m_avatarHolder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    const QString picture = detail.value(QLatin1String("profile_picture")).toString();
    NetAvatarParams params;
    if (!picture.isEmpty())
        params.url = picture;
    params.radius = 28;
    params.backgroundColor = AppColors::withOpacity(AppColors::primary, 0.15);
    params.fallback = NetAvatar::initialFallback(shown.isEmpty() ? QStringLiteral("?") : shown, 28);
    auto* avatar = new NetAvatar(params, m_avatarHolder);
    avatar->setObjectName(QStringLiteral("clientDetailAvatar"));
    // A child created under a parent that is already visible stays hidden until it is shown
    // explicitly.
    avatar->show();
    // Without an id the button's click would do nothing, so it is hidden.
    m_fullDetails->setVisible(!nutritionistValueText(detail.value(QLatin1String("id"))).isEmpty());
    fillTiles(detail);
    // The order has to match that of the inputs in m_body, which are paired with these keys by
    // index; more than four inputs would run past the array.
    const char* bodyKeys[] = {"weight", "body_fat_pct", "fat_mass", "lean_mass"};
    for (int i = 0; i < m_body.size(); ++i) {
        // Replaces whatever is in the field, including text typed but not yet saved.
        m_body[i].edit->setText(nutritionistValueText(detail.value(QLatin1String(bodyKeys[i]))));
        nutritionistClearError(m_body[i]);
    }
    refreshCharts();
}

QString NutritionistClientPanel::shownName() const
{
    return m_name->text();
}

QString NutritionistClientPanel::statusText() const
{
    return m_status->text();
}

QString NutritionistClientPanel::measuresText() const
{
    return m_measures->text();
}

QList<QStringList> NutritionistClientPanel::tileRows() const
{
    return m_tileRows;
}

bool NutritionistClientPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested before the cast, which is valid only for mouse events. Other buttons fall
    // through to the base class.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == m_healthRow && m_dashboard) {
            showNutritionistHealthSheet(m_dashboard, m_detail);
            return true;
        }
        for (auto it = m_sections.cbegin(); it != m_sections.cend(); ++it)
            if (watched == it.value().header && m_dashboard) {
                // Only asks the dashboard to change its state; the section itself moves when
                // refreshSections runs.
                m_dashboard->toggleSection(it.key());
                return true;
            }
        // Mouse events of a list view arrive at its viewport, not at the view, so that is the
        // object compared here. The positions are then already in the coordinates indexAt expects.
        if (m_notesView && watched == m_notesView->viewport()) {
            const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QModelIndex index = m_notesView->indexAt(pos);
            // The flag is true for the last 36 px of the row: in a viewport 300 px wide, for x
            // above 264.
            if (index.isValid())
                tapNote(index.row(), pos.x() > m_notesView->viewport()->width() - 36);
            // Releases on the empty space under the notes are consumed as well, so the view does
            // not handle them.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
