/*
 * Builds, searches and paints the CRM's client and membership lists. CrmListSection takes a
 * snapshot in setData and indexes the rows that apply; new data and typed text both end in render,
 * which picks one page of a stack: loading, empty, error or rows. Rows travel as whole JSON
 * objects through CrmRowsView into CrmRowsModel, and CrmRowDelegate derives all it draws from
 * them. Taps leave as signals, so the section itself opens and fetches nothing. The free functions
 * hold the panel, search and painting pieces, so that other lists can look the same.
 */
#include "workspaces/owner/crm/owner_crm_lists.h"

#include "core/theme/crm_palette.h"
#include "core/theme/theme.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/search_icon.h"
#include "kit/styled_text.h"
#include "workspaces/owner/crm/owner_crm_data.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Works on a copy, so the palette constant a caller passes in keeps its own alpha.
QColor crmAlpha(QColor c, qreal a)
{
    c.setAlphaF(a);
    return c;
}

// The row fields a search looks in. The lists are built once and live as long as the program, so
// the reference stays valid.
const QStringList& crmSearchKeys(CrmListKind kind)
{
    static const QStringList clients = {QStringLiteral("name"), QStringLiteral("username"), QStringLiteral("email"),
                                        QStringLiteral("trainer_name"), QStringLiteral("plan_name")};
    static const QStringList memberships = {QStringLiteral("name"), QStringLiteral("email"),
                                            QStringLiteral("plan_name")};
    return kind == CrmListKind::clients ? clients : memberships;
}

} // namespace

void CrmRowsModel::setRows(QList<QJsonObject> rows)
{
    // The swap must happen between begin and end: the reset makes attached views drop indexes and
    // layout that belong to the old rows.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int CrmRowsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CrmRowsModel::data(const QModelIndex& index, int role) const
{
    // An index past the end, such as one kept from a longer list, yields an empty value instead of
    // reading outside m_rows.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QJsonObject& row = m_rows.at(index.row());
    // The model is not told which kind of list it serves, so the row's shape decides: a string
    // "username" means crmDisplayName, anything else the plain "name" field.
    if (role == Qt::DisplayRole)
        return row.value(QLatin1String("username")).isString() ? crmDisplayName(row) : crmText(row, "name");
    if (role == kRowRole)
        return QVariant::fromValue(row);
    return {};
}

// Fonts are made once and reused for each row painted. contactRect measures with the same
// m_pillFont that paint draws with; if they differed, the contact button would no longer line up
// with the pill.
CrmRowDelegate::CrmRowDelegate(CrmListKind kind, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_kind(kind)
    , m_initialsFont(AppTheme::font(11, 800))
    , m_nameFont(AppTheme::font(13, 600))
    , m_lineFont(AppTheme::font(11))
    , m_pillFont(AppTheme::font(11, 700))
{
}

QSize CrmRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kRowHeight};
}

// Finds the contact button from the row alone, so painting and hit testing can share it. From the
// right edge it skips the 14 margin, 18 chevron, 6 gap, then the pill (text plus 16 padding) and a
// 4 gap. In a row from 0 to 399 with pill text 60 wide, right is 399 - 38 - 80 = 281 and the
// button starts at 249; with no pill it starts at 329.
std::optional<QRect> CrmRowDelegate::contactRect(const QRect& rowRect, const QJsonObject& row) const
{
    if (m_kind != CrmListKind::memberships || crmMembershipContact(row) == CrmContact::none)
        return std::nullopt;
    const QString pill = crmMembershipPill(row);
    const int pillW = pill.isEmpty() ? 0 : QFontMetrics(m_pillFont).horizontalAdvance(pill) + 16 + 4;
    const int right = rowRect.right() - 14 - 18 - 6 - pillW;
    return QRect(right - 32, rowRect.center().y() - 16, 32, 32);
}

// Draws the row entirely by hand, without the base class, so no selection or focus frame appears.
// The right side is laid out first because what it leaves over sets the width of the name column.
// The painter is shared with the view's other rows, hence the save and restore around everything.
void CrmRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QJsonObject row = index.data(CrmRowsModel::kRowRole).value<QJsonObject>();
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(r, AppColors::white(0.02));
    const bool clients = m_kind == CrmListKind::clients;
    const QString name = clients ? crmDisplayName(row) : crmText(row, "name");
    const QColor colour = clients ? crmClientColour(row) : crmMembershipColour(row);
    const QString line = clients ? crmClientSecondLine(row) : crmMembershipSecondLine(row);
    const QString pill = clients ? crmClientPill(row) : crmMembershipPill(row);
    const QRectF tile(r.left() + 14, r.center().y() - 18, 36, 36);
    crmPaintInitials(*p, tile, colour, m_initialsFont, name);
    // Right side, from the edge: chevron, pill, contact button.
    crmPaintChevron(*p, r);
    // Starts from the same 14 + 18 + 6 inset as contactRect; change both together.
    qreal right = r.right() - 14 - 18 - 6;
    if (!pill.isEmpty())
        right = crmPaintPill(*p, right, r.center().y(), pill, colour, m_pillFont) - 4;
    // Asks contactRect instead of using the running right edge, so the icon sits in the very area
    // that mouseReleaseEvent tests.
    if (const std::optional<QRect> c = contactRect(r, row)) {
        const CrmContact kind = crmMembershipContact(row);
        const QColor ic = kind == CrmContact::whatsapp ? CrmPalette::whatsapp : colour;
        // Half of the 18 px icon is taken off the centre, which puts it in the middle of the 32 px
        // tap area.
        IconsaxIcon::paint(*p, QPointF(c->center().x() - 9, c->center().y() - 9), QStringLiteral("conversation-box"), 18, ic);
        right = c->left() - 4;
    }
    // Name column.
    const qreal left = tile.right() + 10;
    // Never negative, even in a very narrow row. With the tile ending at 50 the column starts at
    // 60; if the right side begins at 281, the width is 281 - 8 - 60 = 213.
    const qreal width = std::max<qreal>(0, right - 8 - left);
    const QFontMetricsF nm(m_nameFont), lm(m_lineFont);
    const qreal top = r.center().y() - (nm.height() + 2 + lm.height()) / 2;
    qreal nameW = width;
    const int streak = clients ? crmInt(row, "streak") : 0;
    QString streakText;
    if (streak > 0) {
        streakText = QString::number(streak) + QStringLiteral(" max");
        // Sets aside room after the name for an 8 gap, the 14 flame, a 2 gap and the streak text.
        // With a width of 213 and text 40 wide, the name gets 149 before it is elided.
        nameW = std::max<qreal>(0, width - 8 - 14 - 2 - QFontMetricsF(AppTheme::font(11, 600)).horizontalAdvance(streakText));
    }
    const QString shownName = nm.elidedText(name, Qt::ElideRight, nameW);
    p->setFont(m_nameFont);
    p->setPen(AppColors::text);
    p->drawText(QRectF(left, top, nameW, nm.height()), Qt::AlignLeft | Qt::AlignVCenter, shownName);
    if (streak > 0) {
        // Measures the elided name, so the flame follows the text really drawn and moves left for
        // short names.
        const qreal sx = left + nm.horizontalAdvance(shownName) + 8;
        // Flame.
        QPainterPath flame;
        // The path starts and ends at the flame's bottom point, 6 below the middle of the name
        // line; its two mirrored curves meet 12 higher.
        const QPointF b(sx + 7, top + nm.height() / 2 + 6);
        flame.moveTo(b);
        flame.cubicTo(b + QPointF(-7, -1), b + QPointF(-5, -8), b + QPointF(0, -12));
        flame.cubicTo(b + QPointF(5, -8), b + QPointF(7, -1), b);
        p->setPen(Qt::NoPen);
        p->setBrush(AppColors::primary);
        p->drawPath(flame);
        p->setFont(AppTheme::font(11, 600));
        p->setPen(AppColors::primary);
        p->drawText(QRectF(sx + 16, top, width, nm.height()), Qt::AlignLeft | Qt::AlignVCenter, streakText);
    }
    p->setFont(m_lineFont);
    p->setPen(AppColors::grey600);
    p->drawText(QRectF(left, top + nm.height() + 2, width, lm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                lm.elidedText(line, Qt::ElideRight, width));
    // Divider under every row but the last.
    if (index.row() + 1 < index.model()->rowCount()) {
        p->setPen(QPen(CrmPalette::border, 1));
        p->drawLine(QPointF(r.left(), r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
    }
    p->restore();
}

// The tile is filled with a 14% tint of the colour used for the letters. Pen, brush and font stay
// changed afterwards, so a caller that needs them must save the painter.
void crmPaintInitials(QPainter& p, const QRectF& tile, const QColor& colour, const QFont& font, const QString& name)
{
    p.setPen(Qt::NoPen);
    p.setBrush(crmAlpha(colour, 0.14));
    p.drawRoundedRect(tile, 10, 10);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(tile, Qt::AlignCenter, crmInitials(name));
}

// Grows leftwards from the given right edge and returns the pill's left edge, from which the
// caller places the next item. Text 60 wide ending at 361 with no leading icon makes a 76 wide
// pill and returns 285. leadingIcon only reserves space and shifts the text; the caller draws the
// icon. Painter state is left changed.
qreal crmPaintPill(QPainter& p, qreal right, qreal centreY, const QString& text, const QColor& colour, const QFont& font,
                   qreal radius, qreal alpha, qreal leadingIcon)
{
    const QFontMetricsF pm(font);
    const qreal w = pm.horizontalAdvance(text) + 16 + leadingIcon;
    const QRectF pr(right - w, centreY - 11, w, 22);
    p.setPen(Qt::NoPen);
    p.setBrush(crmAlpha(colour, alpha));
    p.drawRoundedRect(pr, radius, radius);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(pr.adjusted(leadingIcon, 0, 0, 0), Qt::AlignCenter, text);
    return pr.left();
}

void crmPaintChevron(QPainter& p, const QRect& row)
{
    // The centre of the 18 wide slot that lies inside the 14 margin, the slot the pill and contact
    // button positions leave free.
    const QPointF chev(row.right() - 14 - 9, row.center().y());
    p.setPen(QPen(AppColors::grey600, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(chev + QPointF(-3, -5), chev + QPointF(2, 0));
    p.drawLine(chev + QPointF(2, 0), chev + QPointF(-3, 5));
}

// Keeps the delegate in m_delegate as well, because mouseReleaseEvent needs its contactRect to
// tell the two kinds of tap apart.
CrmRowsView::CrmRowsView(CrmListKind kind, QWidget* parent)
    : QListView(parent)
    , m_model(new CrmRowsModel(this))
    , m_delegate(new CrmRowDelegate(kind, this))
{
    setItemDelegate(m_delegate);
    setUp();
}

// For rows drawn by another delegate. With m_delegate null there is no contact area, so a tap on a
// row gives rowTapped. rowHeight must equal the height in the delegate's sizeHint, since the
// view's own height is computed from it.
CrmRowsView::CrmRowsView(QStyledItemDelegate* delegate, int rowHeight, QWidget* parent)
    : QListView(parent)
    , m_model(new CrmRowsModel(this))
    , m_delegate(nullptr)
    , m_rowHeight(rowHeight)
{
    // setItemDelegate does not take ownership, so the view becomes the parent and deletes the
    // delegate with itself.
    delegate->setParent(this);
    setItemDelegate(delegate);
    setUp();
}

void CrmRowsView::setUp()
{
    setModel(m_model);
    // The view may measure one row and apply it to the rest, so a delegate here must give equal
    // heights to its rows.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    // The height follows the number of rows, set in setRows, so a layout may stretch the view only
    // sideways.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
}

// The view is as tall as its rows up to kMaxHeight and scrolls beyond that. Three rows of 60 make
// 180 if the cap allows it; an empty list makes 0. The model must be filled first, because the
// height is read from it.
void CrmRowsView::setRows(QList<QJsonObject> rows)
{
    m_model->setRows(std::move(rows));
    setFixedHeight(std::min(kMaxHeight, int(m_model->rows().size()) * m_rowHeight));
}

// Repeats the height from setRows because crmShowPage sizes the stack from a page's size hint,
// which a fixed height does not change.
QSize CrmRowsView::sizeHint() const
{
    return {400, std::min(kMaxHeight, int(m_model->rows().size()) * m_rowHeight)};
}

// In viewport coordinates, so the result moves as the list scrolls.
QRect CrmRowsView::rowRect(int row) const
{
    return visualRect(m_model->index(row));
}

void CrmRowsView::mouseReleaseEvent(QMouseEvent* e)
{
    QListView::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(e->position().toPoint());
    if (!index.isValid())
        return;
    // A copy, so a slot that replaces the model's rows during the signal does not change the row
    // being delivered.
    const QJsonObject row = m_model->rows().at(index.row());
    // The button area is tested first: a tap inside it gives only contactTapped, and one elsewhere
    // on the row gives only rowTapped.
    const std::optional<QRect> contact = m_delegate ? m_delegate->contactRect(visualRect(index), row) : std::nullopt;
    if (contact && contact->contains(e->position().toPoint()))
        Q_EMIT contactTapped(row);
    else
        Q_EMIT rowTapped(row);
}

// Prepares the timer without starting it; showEvent does that. At 8 degrees every 16 ms a full
// turn takes 45 ticks, about 0.7 seconds.
CrmSpinner::CrmSpinner(QWidget* parent)
    : QWidget(parent)
    , m_colour(CrmPalette::accent)
{
    setFixedSize(20, 20);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 8) % 360;
        update();
    });
}

void CrmSpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_colour, 2, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts in sixteenths of a degree, anticlockwise when positive. The negated start
    // angle makes the 270 degree arc turn clockwise, and the inset of 2 keeps the round pen inside
    // the widget.
    p.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -m_angle * 16, 270 * 16);
}

// The timer runs only while the spinner is visible, so a hidden loading page causes no repaints.
void CrmSpinner::showEvent(QShowEvent*)
{
    m_timer.start();
}

void CrmSpinner::hideEvent(QHideEvent*)
{
    m_timer.stop();
}

CrmAttentionBanner::CrmAttentionBanner(QWidget* parent)
    : QWidget(parent)
    , m_colour(CrmPalette::accent)
{
    setObjectName(QStringLiteral("crmAttentionBanner"));
    setFixedHeight(62);
}

// Stores the full texts and asks for a repaint; they are shortened in paintEvent, where the
// current width is known.
void CrmAttentionBanner::setTexts(const QColor& colour, const QString& title, const QString& subtitle)
{
    m_colour = colour;
    m_title = title;
    m_subtitle = subtitle;
    update();
}

void CrmAttentionBanner::setIcon(Icon icon)
{
    m_icon = icon;
    update();
}

void CrmAttentionBanner::mouseReleaseEvent(QMouseEvent* e)
{
    QWidget::mouseReleaseEvent(e);
    // The widget that was pressed also gets the release when the pointer has left it, so the rect
    // test lets a user drag away to cancel.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Q_EMIT tapped();
}

// size is the full height, and the half width is 0.36 of it. At 18 the glass reaches 9 up and down
// and 6.48 to each side, with a pen 1.8 wide; for small sizes the pen stops thinning at 1.2.
// Unlike the other painters here it restores the painter itself.
void crmPaintHourglass(QPainter& p, const QPointF& centre, qreal size, const QColor& colour)
{
    const qreal h = size / 2, w = size * 0.36;
    p.save();
    p.setPen(QPen(colour, std::max<qreal>(1.2, size / 10), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(centre + QPointF(-w - 1, -h), centre + QPointF(w + 1, -h));
    p.drawLine(centre + QPointF(-w - 1, h), centre + QPointF(w + 1, h));
    // The order matters: top left, top right, bottom left, bottom right makes the sides cross in
    // the middle. Going round the corners would draw a box.
    const QPointF glass[] = {centre + QPointF(-w, -h), centre + QPointF(w, -h), centre + QPointF(-w, h),
                             centre + QPointF(w, h)};
    p.drawPolygon(glass, 4);
    p.restore();
}

void CrmAttentionBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 1.5 pen, so the border is not cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setPen(QPen(m_colour, 1.5));
    p.setBrush(CrmPalette::card);
    p.drawRoundedRect(r, 12, 12);
    // A 14 margin plus half of a 20 wide icon slot; the text starts after the other half and a gap
    // of 10.
    const QPointF c(r.left() + 14 + 10, r.center().y());
    if (m_icon == Icon::hourglass) {
        crmPaintHourglass(p, c, 18, m_colour);
    } else {
        // Error-outline icon: a ring with an exclamation mark.
        p.setPen(QPen(m_colour, 1.8));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 8.5, 8.5);
        p.drawLine(c + QPointF(0, -4.5), c + QPointF(0, 1));
        p.drawPoint(c + QPointF(0, 4));
    }
    const QFont tf = AppTheme::font(13, 700);
    const QFont sf = AppTheme::font(11);
    const QFontMetricsF tm(tf), sm(sf);
    const qreal left = c.x() + 10 + 10;
    const qreal w = r.right() - 14 - left;
    const qreal top = r.center().y() - (tm.height() + 2 + sm.height()) / 2;
    p.setFont(tf);
    p.setPen(m_colour);
    p.drawText(QRectF(left, top, w, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, tm.elidedText(m_title, Qt::ElideRight, w));
    p.setFont(sf);
    p.setPen(crmAlpha(m_colour, 0.75));
    p.drawText(QRectF(left, top + tm.height() + 2, w, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(m_subtitle, Qt::ElideRight, w));
}

// The prefix gives the two kinds of section distinct object names for their children. The final
// render brings the widgets in line with the initial data before setData is first called.
CrmListSection::CrmListSection(CrmListKind kind, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
{
    const QString prefix = kind == CrmListKind::clients ? QStringLiteral("crmClients") : QStringLiteral("crmMemberships");
    setObjectName(prefix + QStringLiteral("Section"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    m_banner = new CrmAttentionBanner(this);
    col->addWidget(m_banner);

    // crmListPanel fills this in through its reference parameter, so the panel must exist before
    // the search field and pages are added to it.
    QVBoxLayout* pcol = nullptr;
    m_panel = crmListPanel(prefix, pcol, this);
    m_search = crmPanelSearch(prefix, m_panel, pcol);
    QAction* clear = m_search->addAction(
        QIcon(IconsaxIcon::pixmap(QStringLiteral("close"), 16, AppColors::grey500, devicePixelRatioF())),
        QLineEdit::TrailingPosition);
    clear->setObjectName(prefix + QStringLiteral("SearchClear"));
    clear->setVisible(false);

    // The order in which pages are added fixes their numbers: 0 loading, 1 empty, 2 error, 3 rows.
    // render and shownState rely on them.
    m_states = new QStackedWidget(m_panel);
    auto* loading = new QWidget(m_states);
    auto* lrow = new QHBoxLayout(loading);
    lrow->setContentsMargins(0, 16, 0, 16);
    m_spinner = new CrmSpinner(loading);
    lrow->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_states->addWidget(loading);

    m_states->addWidget(crmEmptyRow(prefix, m_emptyIcon, m_emptyText, m_states));

    auto* error = new QWidget(m_states);
    auto* ecol = new QVBoxLayout(error);
    ecol->setContentsMargins(16, 16, 16, 16);
    ecol->setSpacing(10);
    m_errorText = new QLabel(error);
    m_errorText->setObjectName(prefix + QStringLiteral("Error"));
    m_errorText->setFont(AppTheme::font(13));
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    StyledText::setTextColour(m_errorText, AppColors::error);
    ecol->addWidget(m_errorText);
    m_retry = new QPushButton(QStringLiteral("Riprova"), error);
    m_retry->setObjectName(prefix + QStringLiteral("Retry"));
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px;"
                                          " padding: 6px 18px; font-weight: 700; }")
                               .arg(AppColors::primary.name()));
    ecol->addWidget(m_retry, 0, Qt::AlignHCenter);
    m_states->addWidget(error);

    m_view = new CrmRowsView(kind, m_states);
    m_view->setObjectName(prefix + QStringLiteral("List"));
    m_states->addWidget(m_view);
    pcol->addWidget(m_states);
    col->addWidget(m_panel);

    // The one place m_query changes. The clear button and clearQuery come through here too,
    // because they empty the field and that emits textChanged.
    connect(m_search, &QLineEdit::textChanged, this, [this, clear](const QString& text) {
        m_query = text;
        clear->setVisible(!text.isEmpty());
        render();
    });
    connect(clear, &QAction::triggered, m_search, &QLineEdit::clear);
    // Retrying only emits a signal; whoever listens must load again and hand the result to
    // setData.
    connect(m_retry, &QPushButton::clicked, this, &CrmListSection::retryRequested);
    connect(m_view, &CrmRowsView::rowTapped, this, &CrmListSection::rowTapped);
    connect(m_view, &CrmRowsView::contactTapped, this, &CrmListSection::contactTapped);
    render();
}

// With a group selected the index covers that group's rows, or nothing while they are absent;
// otherwise it covers base. It is built here and not on each keystroke, so typing only filters it.
void CrmListSection::setData(Data data)
{
    m_data = std::move(data);
    m_index.reset(m_data.selected ? m_data.groupRows.value_or(QList<QJsonObject>()) : m_data.base,
                  crmSearchKeys(m_kind));
    render();
}

void CrmListSection::clearQuery()
{
    m_search->clear();
}

QList<QJsonObject> CrmListSection::displayRows() const
{
    return m_index.filter(m_query);
}

// Falls back to the general accent both with no selection and when the selected key matches no
// known group.
QColor CrmListSection::accent() const
{
    if (!m_data.selected)
        return CrmPalette::accent;
    const CrmGroup* g = m_kind == CrmListKind::clients ? crmStage(*m_data.selected) : crmBucket(*m_data.selected);
    return g ? g->colour : CrmPalette::accent;
}

// A search outranks the other messages, and the quoted text is trimmed: "  ana " is shown as
// "ana". A query of blanks counts as no query.
QString CrmListSection::emptyText() const
{
    const QString q = m_query.trimmed();
    if (!q.isEmpty())
        return QStringLiteral("Nessun risultato per \"") + q + QLatin1Char('"');
    if (m_kind == CrmListKind::memberships)
        return QStringLiteral("Nessun cliente in questa categoria");
    return m_data.selected ? QStringLiteral("Nessun cliente in questo stato.")
                           : QStringLiteral("Nessun cliente a rischio! Ottima fidelizzazione.");
}

QString CrmListSection::errorText() const
{
    return m_data.error ? QStringLiteral("Errore: ") + *m_data.error : QString();
}

// Reads the stack itself, so it reports the page on screen and not what the data would suggest.
QString CrmListSection::shownState() const
{
    switch (m_states->currentIndex()) {
    case 0:
        return QStringLiteral("loading");
    case 1:
        return QStringLiteral("empty");
    case 2:
        return QStringLiteral("error");
    default:
        return QStringLiteral("rows");
    }
}

QWidget* crmListPanel(const QString& prefix, QVBoxLayout*& column, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(prefix + QStringLiteral("Panel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the border and background off the child widgets, and needs the object
    // name to be set already. HexArgb carries the border colour's alpha into the style sheet.
    panel->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                             .arg(panel->objectName(), CrmPalette::card.name(), CrmPalette::border.name(QColor::HexArgb)));
    column = new QVBoxLayout(panel);
    // One pixel on each side keeps the children from covering the panel's border.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    return panel;
}

QLineEdit* crmPanelSearch(const QString& prefix, QWidget* panel, QVBoxLayout* column)
{
    auto* search = new QLineEdit(panel);
    search->setObjectName(prefix + QStringLiteral("Search"));
    search->setPlaceholderText(QStringLiteral("Cerca cliente…"));
    search->setFont(AppTheme::font(13));
    search->setMinimumHeight(40);
    addSearchIcon(search, 16, AppColors::grey600);
    column->addWidget(search);
    auto* divider = new QWidget(panel);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(CrmPalette::border.name(QColor::HexArgb)));
    column->addWidget(divider);
    return search;
}

void crmStyleSearch(QLineEdit* search, const QColor& accent)
{
    // The unfocused border is transparent but still 1 px wide, so the text does not shift when
    // focus colours it.
    search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: white; border: 1px solid transparent;"
                                         " border-radius: 14px; padding: 4px 8px; }"
                                         " QLineEdit:focus { border: 1px solid %1; }")
                              .arg(crmAlpha(accent, 0.55).name(QColor::HexArgb)));
}

// Hands back the icon and text labels through its reference parameters, for the caller to fill
// later; both belong to the returned widget. The stretches at either end keep the pair centred.
QWidget* crmEmptyRow(const QString& prefix, QLabel*& icon, QLabel*& text, QWidget* parent)
{
    auto* empty = new QWidget(parent);
    auto* row = new QHBoxLayout(empty);
    row->setContentsMargins(16, 20, 16, 20);
    row->addStretch(1);
    icon = new QLabel(empty);
    row->addWidget(icon);
    row->addSpacing(8);
    text = new QLabel(empty);
    text->setObjectName(prefix + QStringLiteral("Empty"));
    text->setFont(AppTheme::font(13));
    text->setWordWrap(true);
    StyledText::setTextColour(text, AppColors::grey600);
    row->addWidget(text);
    row->addStretch(1);
    return empty;
}

// Only the shown page counts for the stack's height.
void crmShowPage(QStackedWidget* stack, int index)
{
    // A stack normally asks for the size of its largest page; an Ignored policy takes the hidden
    // pages out of that.
    for (int i = 0; i < stack->count(); ++i)
        stack->widget(i)->setSizePolicy(QSizePolicy::Preferred, i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    stack->setCurrentIndex(index);
    // The height is measured once, at this call, so a page's text or rows must be set before it is
    // shown.
    stack->setFixedHeight(stack->widget(index)->sizeHint().height());
}

void CrmListSection::render()
{
    // Safe to repeat, as it derives the whole display from m_data, m_query and the index. The
    // pages are tried in a fixed order: loading, error, empty, rows.
    const bool clients = m_kind == CrmListKind::clients;
    // The memberships section shows nothing at all with nothing to show and nothing asked.
    setVisible(clients || m_data.selected || !m_query.trimmed().isEmpty() || !m_data.base.isEmpty());
    const QColor colour = accent();
    // Counts the unfiltered base list, so the banner's number does not change while the user
    // types.
    const qsizetype n = m_data.base.size();
    if (clients) {
        m_banner->setVisible(!m_data.selected && n > 0);
        m_banner->setTexts(CrmPalette::accent, QStringLiteral("Clienti inattivi"),
                           n == 1 ? QStringLiteral("1 cliente a rischio richiede attenzione.")
                                  : QString::number(n) + QStringLiteral(" clienti a rischio richiedono attenzione."));
    } else {
        m_banner->setVisible(!m_data.selected);
        m_banner->setTexts(CrmPalette::accent, QStringLiteral("Abbonamenti da gestire"),
                           n == 1 ? QStringLiteral("1 abbonamento in scadenza o scaduto richiede attenzione.")
                                  : QString::number(n)
                                        + QStringLiteral(" abbonamenti in scadenza o scaduti richiedono attenzione."));
    }
    crmStyleSearch(m_search, colour);
    m_spinner->setColour(colour);
    if (m_data.loading) {
        crmShowPage(m_states, 0);
        return;
    }
    // An error takes over the page only when the selected group has no rows to show; rows already
    // held stay visible despite it.
    if (m_data.selected && m_data.error && !m_data.groupRows) {
        m_errorText->setText(errorText());
        crmShowPage(m_states, 2);
        return;
    }
    const QList<QJsonObject> rows = displayRows();
    if (rows.isEmpty()) {
        // The icon follows the reason for the emptiness: a lens for a search, a flag when no
        // client is at risk, a document for an empty group or membership list.
        const QString icon = !m_query.trimmed().isEmpty() ? QStringLiteral("lens")
                             : clients && !m_data.selected ? QStringLiteral("flag")
                                                           : QStringLiteral("document");
        m_emptyIcon->setPixmap(IconsaxIcon::pixmap(icon, 16, AppColors::grey600, devicePixelRatioF()));
        m_emptyText->setText(emptyText());
        // Drops the earlier rows, so the hidden view does not keep outdated ones.
        m_view->setRows({});
        crmShowPage(m_states, 1);
        return;
    }
    // Rows go in before the page is shown, because crmShowPage takes the stack's height from the
    // view's row count.
    m_view->setRows(rows);
    crmShowPage(m_states, 3);
}
