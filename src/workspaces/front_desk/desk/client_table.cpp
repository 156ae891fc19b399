/*
 * Draws the client list as a four-column table and supplies the labels, badges and small controls
 * that go with it. Rows flow from a row model through MemberFilterModel into a list view, and
 * ClientTableDelegate paints them. columns() sets the geometry for both the header and the rows,
 * and cells() sets the texts for both painting and tooltips, so these must stay the single source
 * for each pair. The view asks for photos after painting, while the delegate merely looks them up
 * in memory. ClientTable switches to its empty page when no row passes the filter.
 */
#include "workspaces/front_desk/desk/client_table.h"

#include "core/platform/provider_container.h"
#include "core/theme/desk_colors.h"
#include "core/theme/theme.h"
#include "core/utils/image_urls.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_image_loader.h"
#include "workspaces/front_desk/desk/desk_avatar.h"
#include "workspaces/front_desk/desk/desk_text.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QHelpEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

const QLatin1String kClientCertKey("cert_state");

bool clientStatusIsActive(const QString& s)
{
    // A trial counts as an active subscription and gets the same label.
    return s == QLatin1String("active") || s == QLatin1String("trialing");
}

// Shares of the width for name, e-mail, status and certificate. They add up to 14, the divisor in
// columns(), so a change here needs a change there.
constexpr int kClientFlex[4] = {4, 5, 2, 3};
constexpr qreal kClientPadH = 16;

} // namespace

namespace deskclients {

MemberCounts countMembers(const QJsonArray& members)
{
    // Builds a new index on each call, so the cost grows with the list.
    return countRecords(MemberIndex(members));
}

QString memberCertState(const QJsonObject& member)
{
    // A member without a readable field is treated as "missing", which certStateLabel() turns into
    // "Cert. mancante".
    return deskField(member, kClientCertKey).value_or(QStringLiteral("missing"));
}

bool deskFilterKeeps(const QJsonObject& member, const std::optional<QString>& filter)
{
    // Reads the JSON into a record and hands it to the overload for records, so both forms follow
    // one rule. listFilterKeeps() below does the same.
    return deskFilterKeeps(readMemberRecord(member), filter);
}

bool listFilterKeeps(const QJsonObject& member, const std::optional<QString>& statusFilter,
                     const std::optional<QString>& cert)
{
    return listFilterKeeps(readMemberRecord(member), statusFilter, cert);
}

DeskLabel subscriptionLabel(const std::optional<QString>& status)
{
    // No status at all means a member without a subscription, shown as "Cash". This differs from a
    // status that could not be read, which statusBadgeLabel() handles before coming here.
    if (!status)
        return {QStringLiteral("Cash"), AppColors::primary};
    if (clientStatusIsActive(*status))
        return {QStringLiteral("Attivo"), AppColors::success};
    if (*status == QLatin1String("past_due"))
        return {QStringLiteral("In ritardo"), DeskColors::lapsed};
    if (*status == QLatin1String("canceled"))
        return {QStringLiteral("Annullato"), AppColors::error};
    if (*status == QLatin1String("unpaid"))
        return {QStringLiteral("Non pagato"), AppColors::error};
    // A status with no label of its own is shown as received, in the neutral colour: "paused"
    // reads "paused".
    return {*status, AppColors::textSecondary};
}

DeskLabel unreadableStatusLabel()
{
    return {QStringLiteral("Sconosciuto"), AppColors::textHint};
}

DeskLabel unreadableCertLabel()
{
    return {QStringLiteral("Cert. sconosciuto"), AppColors::textHint};
}

DeskLabel statusBadgeLabel(MemberStatusKind kind, const std::optional<QString>& status)
{
    // The kind is tested first. Otherwise an unreadable status passed as nullopt would be shown as
    // "Cash".
    return kind == MemberStatusKind::unknown ? unreadableStatusLabel() : subscriptionLabel(status);
}

DeskLabel certBadgeLabel(MemberCertKind kind, const QString& cert)
{
    // Same order as for the status: without the test, an unreadable certificate would fall through
    // to "Cert. mancante".
    return kind == MemberCertKind::unknown ? unreadableCertLabel() : certStateLabel(cert);
}

DeskLabel certStateLabel(const QString& state)
{
    if (state == QLatin1String("valid"))
        return {QStringLiteral("Cert. valido"), AppColors::success};
    if (state == QLatin1String("expiring"))
        return {QStringLiteral("In scadenza"), AppColors::warning};
    if (state == QLatin1String("expired"))
        return {QStringLiteral("Scaduto"), AppColors::error};
    if (state == QLatin1String("pending"))
        return {QStringLiteral("Da verificare"), DeskColors::pending};
    // Takes "missing" and also any state not named above.
    return {QStringLiteral("Cert. mancante"), AppColors::error};
}

QString totalMembersText(const std::optional<int>& total)
{
    // No total yet means it is still loading, which is kept apart from a real zero: 0 gives "0
    // clienti totali", 1 gives "1 cliente totale".
    if (!total)
        return QStringLiteral("Caricamento…");
    return QString::number(*total) + QLatin1Char(' ')
           + (*total == 1 ? QStringLiteral("cliente totale") : QStringLiteral("clienti totali"));
}

} // namespace deskclients

// ClientTableDelegate

namespace {

constexpr qreal kClientPillGap = 4;
constexpr qreal kClientCellGap = 8;
// The avatar, its gap and a name of usual length.
constexpr qreal kClientNameWant = 42 + kClientCellGap + 104;

const QFont& clientNameFont()
{
    // Built on first use, when the application object exists, and then reused for each row.
    // Measuring and drawing share this font, so a text cut to fit does fit when drawn; the same
    // goes for the three fonts below.
    static const QFont font = AppTheme::font(13, 600);
    return font;
}

const QFont& clientMailFont()
{
    static const QFont font = AppTheme::font(12, 400);
    return font;
}

const QFont& clientCertFont()
{
    static const QFont font = AppTheme::font(12, 600);
    return font;
}

const QFont& clientHeaderFont()
{
    static const QFont font = AppTheme::font(11, 700);
    return font;
}

// The room the status and the certificate columns need for their widest label and title
// (a value the desk has no label for is cut, with its tooltip).
QPair<qreal, qreal> clientLabelColumns()
{
    // Measured once, on the first call, since the labels and fonts do not change while the program
    // runs.
    static const QPair<qreal, qreal> widths = [] {
        const QFontMetricsF cert(clientCertFont());
        const QFontMetricsF head(clientHeaderFont());
        // Starts from the column's title, so the header is not cut either; the labels below can
        // only widen it.
        qreal status = head.horizontalAdvance(QStringLiteral("STATO")) + kClientCellGap;
        // "Cash" belongs to the absent status, so it cannot be part of the list of codes below.
        status = std::max(status, SubscriptionBadge::pillWidth(
                                      deskclients::subscriptionLabel(std::nullopt).text) +
                                      kClientPillGap);
        // One code per label; "trialing" shares its label with "active". A label added to
        // subscriptionLabel() must be added here too, or its column may be too narrow for it.
        for (const char* s : {"active", "past_due", "canceled", "unpaid"})
            status =
                std::max(status, SubscriptionBadge::pillWidth(
                                     deskclients::subscriptionLabel(QString::fromLatin1(s)).text) +
                                     kClientPillGap);
        qreal certW = head.horizontalAdvance(QStringLiteral("CERTIFICATO")) + kClientCellGap;
        for (const char* s : {"valid", "expiring", "expired", "pending", "missing"})
            certW = std::max(certW, cert.horizontalAdvance(
                                        deskclients::certStateLabel(QString::fromLatin1(s)).text) +
                                        kClientCellGap);
        // Rounded up, so a fraction of a pixel does not cause a label to be cut.
        return QPair<qreal, qreal>(std::ceil(status), std::ceil(certW));
    }();
    return widths;
}

} // namespace

// Returns the left edge and width of the four columns, in order. With width 1032 the inner width
// is 1000, and the shares are about 286, 357, 143 and 214.
QList<QPair<qreal, qreal>> ClientTableDelegate::columns(qreal left, qreal width)
{
    // Narrower than the two side margins together, the table has no inner width, not a negative
    // one.
    const qreal inner = std::max<qreal>(0, width - 2 * kClientPadH);
    qreal w[4];
    for (int i = 0; i < 4; ++i)
        w[i] = inner * kClientFlex[i] / 14.0;
    // A narrow table keeps the labels whole: the name and the e-mail give up the room.
    const auto [statusMin, certMin] = clientLabelColumns();
    // For example, take minimums of 100 and 110, an e-mail floor of 50 and an inner width of 420.
    // The plain shares are 120, 150, 60 and 90, so status and certificate grow to 100 and 110 and
    // 210 remains. The name's share of that is about 93, but it is raised to the wanted 154, which
    // is below the limit of 210 - 50 = 160. The e-mail gets the last 56.
    if (w[2] < statusMin || w[3] < certMin) {
        w[2] = std::max(w[2], statusMin);
        w[3] = std::max(w[3], certMin);
        // The name goes before the e-mail: the desk looks for a person by name.
        const qreal rest = std::max<qreal>(0, inner - w[2] - w[3]);
        const qreal share = rest * kClientFlex[0] / (kClientFlex[0] + kClientFlex[1]);
        // The e-mail keeps the width of its title.
        const qreal mailFloor =
            QFontMetricsF(clientHeaderFont()).horizontalAdvance(QStringLiteral("EMAIL")) +
            kClientCellGap;
        w[0] = std::max<qreal>(0, std::min(rest - mailFloor, std::max(share, kClientNameWant)));
        // When the room is too small for the e-mail floor, the name still gets its plain share.
        // With 60 left and a floor of 50, the line above gives 10; this one raises it to about 27,
        // and the e-mail takes 33.
        w[0] = std::max(w[0], std::min(share, rest));
        w[1] = rest - w[0];
    }
    QList<QPair<qreal, qreal>> out;
    // The columns touch each other; the gaps between texts are taken off inside the cells, not
    // here.
    qreal x = left + kClientPadH;
    for (const qreal cw : w) {
        out.append({x, cw});
        x += cw;
    }
    return out;
}

// Gives, for each cell of a row, the full text, the box it is drawn in and the text that fits
// there. paint() and helpEvent() both call it, so a tooltip appears exactly where a text was cut.
ClientTableDelegate::RowCells ClientTableDelegate::cells(const QRectF& r, const QModelIndex& index)
{
    const auto cols = columns(r.left(), r.width());
    // A column can be narrower than its gap, so the width is held at zero or above before eliding.
    const auto cut = [](const QFont& font, const QString& text, qreal width) {
        return QFontMetrics(font).elidedText(text, Qt::ElideRight, int(std::max<qreal>(0, width)));
    };
    RowCells out;
    // The avatar (32) and 10 pixels before the name.
    out.name.full = index.data(ClientTableModel::displayNameRole).toString();
    // A name column of the wanted 154 leaves 154 - 42 - 8 = 104 for the text.
    out.name.box = QRectF(cols[0].first + 42, r.top(),
                          std::max<qreal>(0, cols[0].second - 42 - kClientCellGap), r.height());
    out.name.shown = cut(clientNameFont(), out.name.full, out.name.box.width());
    out.email.full = index.data(ClientTableModel::emailRole).toString();
    out.email.box = QRectF(cols[1].first, r.top(),
                           std::max<qreal>(0, cols[1].second - kClientCellGap), r.height());
    out.email.shown = cut(clientMailFont(), out.email.full, out.email.box.width());
    // An invalid variant stands for "no status" and must become nullopt. Turned into a string it
    // would be empty, and would get the fallback label instead of "Cash".
    const QVariant status = index.data(ClientTableModel::statusRole);
    out.status.full =
        deskclients::statusBadgeLabel(
            deskclients::MemberStatusKind(index.data(ClientTableModel::statusKindRole).toInt()),
            status.isValid() ? std::optional<QString>(status.toString()) : std::nullopt)
            .text;
    out.status.box = QRectF(cols[2].first, r.top(),
                            std::max<qreal>(0, cols[2].second - kClientPillGap), r.height());
    // Uses the pill's own rule, because the dot and the padding take part of the cell; paintPill()
    // cuts the text the same way.
    out.status.shown = SubscriptionBadge::pillText(out.status.full, out.status.box.width());
    out.cert.full =
        deskclients::certBadgeLabel(
            deskclients::MemberCertKind(index.data(ClientTableModel::certKindRole).toInt()),
            index.data(ClientTableModel::certRole).toString())
            .text;
    // The last column needs no gap, as the table's side margin follows it.
    out.cert.box = QRectF(cols[3].first, r.top(), cols[3].second, r.height());
    out.cert.shown = cut(clientCertFont(), out.cert.full, out.cert.box.width());
    return out;
}

bool ClientTableDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Other kinds of help events, and positions outside the rows, are left to the base class.
    if (!event || !view || event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // Worked out again from the row's rectangle, since the delegate stores nothing between
    // painting and hovering.
    const RowCells row = cells(option.rect, index);
    for (const Cell* cell : {&row.name, &row.email, &row.status, &row.cert}) {
        if (cell->isCut() && cell->box.contains(event->pos())) {
            // Passing the cell's box makes Qt hide the tooltip when the mouse leaves that cell.
            QToolTip::showText(event->globalPos(), cell->full, view->viewport(),
                               cell->box.toRect());
            return true;
        }
    }
    // Whole texts need no tooltip.
    QToolTip::hideText();
    // Hiding removes a tooltip left from a neighbouring cut cell. True is still returned, as the
    // event has been dealt with and the base class should not add a tooltip of its own.
    event->ignore();
    return true;
}

void ClientTableDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    // The view uses one painter for all its rows, so pen, font and hints must be put back at the
    // end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = option.rect;
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(r, AppColors::white(0.03));
    p->setPen(QPen(AppColors::white(0.04), 1));
    p->drawLine(QPointF(r.left(), r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));

    const auto cols = columns(r.left(), r.width());
    const RowCells row = cells(r, index);
    // Avatar and name.
    const QRectF avatar(cols[0].first, r.center().y() - 16, 32, 32);
    const QVariant photo = index.data(ClientTableModel::photoUrlRole);
    QImage picture;
    // Painting just looks in memory and does not start a load; ClientTableView does that
    // afterwards and repaints. The 64 by 64 size has to match the one requested there. Without a
    // picture, the avatar is painted from the name and a null image.
    if (photo.isValid()) {
        auto loader = ImageLoader::shared();
        picture = loader->cached(photo.toString(), QSize(64, 64));
    }
    paintDeskAvatar(*p, avatar, row.name.full, picture);
    p->setFont(clientNameFont());
    p->setPen(AppColors::text);
    p->drawText(row.name.box, Qt::AlignVCenter | Qt::AlignLeft, row.name.shown);
    // E-mail.
    p->setFont(clientMailFont());
    p->setPen(AppColors::textSecondary);
    p->drawText(row.email.box, Qt::AlignVCenter | Qt::AlignLeft, row.email.shown);
    // Subscription and certificate.
    const QVariant status = index.data(ClientTableModel::statusRole);
    // The label is looked up again because cells() keeps the text alone, and the pill also needs
    // the colour. paintPill() takes the full text and cuts it itself.
    SubscriptionBadge::paintPill(
        *p, row.status.box,
        deskclients::statusBadgeLabel(
            deskclients::MemberStatusKind(index.data(ClientTableModel::statusKindRole).toInt()),
            status.isValid() ? std::optional<QString>(status.toString()) : std::nullopt));
    // Looked up for its colour; the text drawn is the already cut one from cells().
    const deskclients::DeskLabel cert = deskclients::certBadgeLabel(
        deskclients::MemberCertKind(index.data(ClientTableModel::certKindRole).toInt()),
        index.data(ClientTableModel::certRole).toString());
    p->setFont(clientCertFont());
    p->setPen(cert.colour);
    p->drawText(row.cert.box, Qt::AlignVCenter | Qt::AlignLeft, row.cert.shown);
    p->restore();
}

QSize ClientTableDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The height is the same for every row, which setUniformItemSizes() in ClientTable depends on.
    return QSize(200, kRowHeight);
}

// ClientTableHeader

ClientTableHeader::ClientTableHeader(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("clientTableHeader"));
    setFixedHeight(36);
}

QSize ClientTableHeader::sizeHint() const
{
    return QSize(400, 36);
}

void ClientTableHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QPen(AppColors::white(0.06), 1));
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    p.setFont(clientHeaderFont());
    p.setPen(AppColors::textHint);
    // The same function that lays out the rows places the titles, so they follow the columns when
    // the table is resized.
    const auto cols = ClientTableDelegate::columns(0, width());
    const char* titles[] = {"CLIENTE", "EMAIL", "STATO", "CERTIFICATO"};
    for (int i = 0; i < 4; ++i)
        p.drawText(QRectF(cols[i].first, 0, cols[i].second, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, QString::fromLatin1(titles[i]));
}

// ClientTable

namespace {

// The number of rows the list lays out in one go in batched mode.
constexpr int kLayoutBatch = 256;

// Loads the photos of the rows painted and repaints a row once its photo is in memory.
class ClientTableView : public QListView {
public:
    explicit ClientTableView(QWidget* parent)
        : QListView(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QListView::paintEvent(event);
        // A point just inside the top left corner finds the first visible row. An empty list has
        // none, and there is nothing to load.
        const QModelIndex first = indexAt(QPoint(4, 1));
        if (!first.isValid())
            return;
        auto loader = ImageLoader::shared();
        for (int row = first.row(); row < model()->rowCount(); ++row) {
            const QModelIndex idx = model()->index(row, 0);
            const QRect r = visualRect(idx);
            // visualRect() is in viewport coordinates, so the loop ends at the first row below the
            // visible part and does not walk the whole list.
            if (r.top() > viewport()->height())
                break;
            const QVariant photo = idx.data(ClientTableModel::photoUrlRole);
            if (!photo.isValid())
                continue;
            const QString url = photo.toString();
            // Skips photos already asked for and those already in memory.
            if (m_asked.contains(url) || !loader->cached(url, QSize(64, 64)).isNull())
                continue;
            // Noted before the request goes out, because a repaint can come before the answer.
            // Without this set, a photo that fails to load would be requested again at every
            // paint.
            m_asked.insert(url);
            loader->load(url, QSize(64, 64), viewport(),
                         [vp = viewport()](const ImageResult& result) {
                             // On success the whole viewport is repainted, and the delegate then
                             // finds the picture in memory. A failure changes nothing on screen.
                             if (result.ok())
                                 vp->update();
                         });
        }
    }

private:
    // Addresses requested so far, kept as long as the view lives.
    QSet<QString> m_asked;
};

} // namespace

ClientTable::ClientTable(RowCallback onRow, QWidget* parent)
    : QWidget(parent)
    , m_onRow(std::move(onRow))
{
    setObjectName(QStringLiteral("clientTable"));
    m_stack = new QStackedLayout(this);

    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("clientTableEmpty"));
    auto* emptyCol = new QVBoxLayout(m_empty);
    emptyCol->addStretch(1);
    emptyCol->addWidget(new IconsaxIcon(QStringLiteral("contact"), 44, AppColors::white(0.18), m_empty),
                        0, Qt::AlignHCenter);
    auto* emptyText = new QLabel(QStringLiteral("Nessun cliente trovato"), m_empty);
    emptyText->setObjectName(QStringLiteral("clientTableEmptyText"));
    QPalette pal = emptyText->palette();
    pal.setColor(QPalette::WindowText, AppColors::textHint);
    emptyText->setPalette(pal);
    emptyCol->addSpacing(10);
    emptyCol->addWidget(emptyText, 0, Qt::AlignHCenter);
    emptyCol->addStretch(1);

    m_list = new QWidget(this);
    auto* col = new QVBoxLayout(m_list);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new ClientTableHeader(m_list));
    m_own = new ClientTableModel(this);
    // m_own is the table's own model, and m_model the one now shown; they differ after useModel().
    m_model = m_own;
    m_filter = new MemberFilterModel(this);
    m_filter->setSourceModel(m_model);
    // A change of filter or data that resets the filter model also rechecks which page to show.
    connect(m_filter, &QAbstractItemModel::modelReset, this, &ClientTable::updateEmpty);
    m_view = new ClientTableView(m_list);
    m_view->setObjectName(QStringLiteral("clientTableView"));
    m_view->setModel(m_filter);
    // The view does not take ownership of a delegate, so it is given the view as its parent to be
    // deleted with it.
    m_view->setItemDelegate(new ClientTableDelegate(m_view));
    // Lets the view measure one row for all of them. It holds as long as sizeHint() gives a fixed
    // height.
    m_view->setUniformItemSizes(true);
    // The rows past the first batch are laid out in the next turns of the event loop: a
    // first frame (and a keystroke's) lays out a screenful, not 20,000 rows.
    m_view->setLayoutMode(QListView::Batched);
    m_view->setBatchSize(kLayoutBatch);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setMouseTracking(true);
    // A click opens a client through the callback, so rows are not selected.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setAutoFillBackground(false);
    m_view->setCursor(Qt::PointingHandCursor);
    // The index belongs to the filter model, so the member is read through its role and not by row
    // number, which would differ from the source's.
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (m_onRow && index.isValid())
            m_onRow(index.data(ClientTableModel::memberRole).toJsonObject());
    });
    col->addWidget(m_view, 1);

    // The first page added is the current one, so the empty page shows until updateEmpty() runs.
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_list);
}

void ClientTable::setMembers(const QJsonArray& members)
{
    // Goes back to the table's own model if useModel() had put another in place. The source is not
    // set again when it is already right.
    if (m_model != m_own) {
        m_model = m_own;
        m_filter->setSourceModel(m_own);
    }
    m_own->setMembers(members);
    updateEmpty();
}

void ClientTable::useModel(MemberRowModel* rows)
{
    // From here the table shows the caller's rows, until setMembers() switches back. The table
    // does not take the model over, so the caller has to keep it alive.
    m_model = rows;
    m_filter->setSourceModel(rows);
    updateEmpty();
}

void ClientTable::updateEmpty()
{
    // Counts the rows after filtering, so a filter that matches nobody shows the same page as an
    // empty list.
    m_stack->setCurrentWidget(m_filter->rowCount() == 0 ? m_empty : m_list);
}

bool ClientTable::showsEmpty() const
{
    return m_stack->currentWidget() == m_empty;
}

// SubscriptionBadge

SubscriptionBadge::SubscriptionBadge(const std::optional<QString>& status, QWidget* parent)
    : QWidget(parent)
    , m_label(deskclients::subscriptionLabel(status))
{
    // The pill is 22 high and painted around the middle, which leaves a pixel above and below.
    setMinimumHeight(24);
}

QSize SubscriptionBadge::sizeHint() const
{
    return QSize(int(std::ceil(pillWidth(m_label.text))), 24);
}

const QFont& SubscriptionBadge::pillFont()
{
    static const QFont font = AppTheme::font(11, 600);
    return font;
}

qreal SubscriptionBadge::pillWidth(const QString& text)
{
    // The few labels' widths, measured once (the font is fixed).
    static QHash<QString, qreal> advances;
    auto adv = advances.constFind(text);
    if (adv == advances.constEnd()) {
        // Texts can include unknown statuses that come with the data, so the store is limited. It
        // is emptied before the insert, so adv points at a live entry afterwards.
        if (advances.size() >= 256)
            advances.clear();
        adv = advances.insert(text, QFontMetricsF(pillFont()).horizontalAdvance(text));
    }
    // 19 before the text for margin, dot and gap, 6 after it, and 2 to spare.
    return *adv + 27;
}

QString SubscriptionBadge::pillText(const QString& text, qreal cellWidth)
{
    // The text gets the pill less 25, the 19 and 6 around it. A text 40 wide has a pill of 67 and
    // 42 of room, so it stays whole; in a cell of 60 it has 35 and is cut.
    const qreal w = std::min(cellWidth, pillWidth(text));
    return QFontMetricsF(pillFont()).elidedText(text, Qt::ElideRight, w - 25);
}

qreal SubscriptionBadge::paintPill(QPainter& p, const QRectF& cell,
                                   const deskclients::DeskLabel& label)
{
    // The pill is as wide as its text needs, but not wider than the cell. This width is also the
    // return value.
    const qreal w = std::min(cell.width(), pillWidth(label.text));
    // The key names what the picture depends on: text, colour and width, the latter with 17 digits
    // so that close widths stay apart. Anything new that changes the drawing below must be added
    // to it.
    const QString key = QStringLiteral("pill|%1|%2|%3").arg(label.text).arg(label.colour.rgba()).arg(w, 0, 'g', 17);
    // Half of the 22 px height above the centre line, so the pill sits in the middle of the cell.
    // The painter given to the function below works in the pill's own coordinates, from 0,0.
    paintDeskPiece(p, QPointF(cell.left(), cell.center().y() - 11), QSizeF(w, 22), key,
                   [&](QPainter& ip) {
                       ip.setRenderHint(QPainter::Antialiasing);
                       const QRectF pill(0, 0, w, 22);
                       ip.setPen(Qt::NoPen);
                       ip.setBrush(AppColors::withOpacity(label.colour, 0.14));
                       ip.drawRoundedRect(pill, 11, 11);
                       ip.setBrush(label.colour);
                       // The dot covers 9 to 14 from the left, and the text starts at 19.
                       ip.drawEllipse(QRectF(pill.left() + 9, pill.center().y() - 2.5, 5, 5));
                       ip.setFont(pillFont());
                       ip.setPen(label.colour);
                       ip.drawText(pill.adjusted(19, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                                   pillText(label.text, cell.width()));
                   });
    return w;
}

void SubscriptionBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintPill(p, QRectF(rect()), m_label);
}

// CertStateText

CertStateText::CertStateText(const QString& state, QWidget* parent)
    : QLabel(parent)
{
    // Text and colour are fixed when the label is built; a new state needs a new widget.
    const deskclients::DeskLabel l = deskclients::certStateLabel(state);
    m_colour = l.colour;
    setText(l.text);
    setFont(AppTheme::font(12, 600));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, l.colour);
    setPalette(pal);
}

// QuickActionIcon

QuickActionIcon::QuickActionIcon(DeskGlyph glyph, const QString& tooltip, std::function<void()> onTap,
                                 QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    setFixedSize(42, 42);
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new DeskGlyphIcon(glyph, 18, AppColors::textSecondary, this), 0, Qt::AlignCenter);
}

void QuickActionIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::white(0.06), 1));
    p.setBrush(AppColors::white(0.04));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void QuickActionIcon::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the icon does nothing, so a press can be called off by dragging away. An
    // empty callback is allowed.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}
