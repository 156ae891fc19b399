/*
 * Shows a searchable column of client cards and turns a workout or split dropped on one into an
 * assignment request. The model holds the clients with the search, lit and busy state; the view
 * tests drags against it, lights a card by client id and drives the fade; the delegate paints what
 * the model's roles return. An accepted drop goes from the view's signal to assignDropped and on
 * to runAssignment, which marks the client busy, awaits the service and reports the outcome.
 * Typing only announces the new text: cards are filtered once setSearch is called with it. A
 * change to the visible rows has to be followed by syncEmpty.
 */
#include "workspaces/trainer/workouts/client_drop_list.h"

#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "core/theme/theme.h"
#include "core/theme/trainer_workouts_palette.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/trainer_service.h"
#include "workspaces/trainer/trainer_service_provider.h"
#include "workspaces/trainer/workouts/client_column_rules.h"
#include "workspaces/trainer/workouts/workouts_list_models.h"
#include "workspaces/trainer/workouts/workouts_widgets.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace cc = clientcolumn;
namespace ui = workoutsui;
namespace P = TrainerWorkoutsPalette;

// --- ClientColumnModel

void ClientColumnModel::setClients(const QList<TrainerClient>& clients)
{
    // The search, the lit id and the busy ids live outside the entries, so they carry over to the
    // new list. Status line, letter and lower-cased name are worked out once here rather than at
    // each paint.
    beginResetModel();
    m_entries.clear();
    m_entries.reserve(clients.size());
    for (const TrainerClient& c : clients) {
        const cc::StatusLine line = cc::statusLine(c);
        m_entries.append({c, c.name.toLower(), cc::avatarLetter(c.name), int(line.kind), line.text});
    }
    // m_visible holds indexes into the list just replaced, so it must be rebuilt before
    // endResetModel lets views read rows again.
    refilter();
    endResetModel();
}

void ClientColumnModel::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    beginResetModel();
    m_search = search;
    refilter();
    endResetModel();
}

// Maps visible rows to entry indexes; callers run it inside a model reset. With Anna, Luca and
// Gianni, the search "AN" leaves {0, 2}, so row 1 is Gianni. An empty search keeps everyone.
void ClientColumnModel::refilter()
{
    m_visible.clear();
    const QString lower = m_search.toLower();
    for (int i = 0; i < m_entries.size(); ++i)
        if (lower.isEmpty() || m_entries.at(i).lowerName.contains(lower))
            m_visible << i;
}

// Takes a visible row, not an entry index. A row out of range yields a client with null strings
// instead of failing.
TrainerClient ClientColumnModel::clientAt(int row) const
{
    if (row < 0 || row >= m_visible.size())
        return TrainerClient(QString(), QString(), QString(), QString(), false, 0);
    return m_entries.at(m_visible.at(row)).client;
}

QStringList ClientColumnModel::visibleNames() const
{
    QStringList out;
    for (int i : m_visible)
        out << m_entries.at(i).client.name;
    return out;
}

// Looks the row up by id at each call, because a search or a new list can move the card; -1 also
// covers a lit client that the search hides.
int ClientColumnModel::litRow() const
{
    if (m_lit.isNull())
        return -1;
    for (int r = 0; r < m_visible.size(); ++r)
        if (m_entries.at(m_visible.at(r)).client.id == m_lit)
            return r;
    return -1;
}

void ClientColumnModel::setLit(const QString& clientId)
{
    // Qt compares a null and an empty string as equal, yet here null means that no card is lit, so
    // nullness is compared too.
    if (clientId == m_lit && clientId.isNull() == m_lit.isNull())
        return;
    // The old row has to be found before m_lit changes. Going from row 1 to row 3 then repaints
    // just those two.
    const int before = litRow();
    m_lit = clientId;
    const int after = litRow();
    for (int r : {before, after})
        if (r >= 0)
            Q_EMIT dataChanged(index(r), index(r));
}

void ClientColumnModel::setLitProgress(qreal t)
{
    m_litProgress = t;
    const int r = litRow();
    if (r >= 0)
        Q_EMIT dataChanged(index(r), index(r));
}

// Sends no dataChanged, since no role exposes the busy state; it is asked for through isBusy when
// a drop is judged.
void ClientColumnModel::setBusy(const QString& clientId, bool busy)
{
    if (busy)
        m_busy.insert(clientId);
    else
        m_busy.remove(clientId);
}

int ClientColumnModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: an item has no children, so a valid parent must report zero rows.
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant ClientColumnModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_visible.size())
        return {};
    const Entry& e = m_entries.at(m_visible.at(index.row()));
    switch (role) {
    case Qt::DisplayRole:
    case nameRole:
        return e.client.name;
    case letterRole:
        return e.letter;
    case statusKindRole:
        return e.statusKind;
    case statusTextRole:
        return e.statusText;
    case litRole:
        // One progress value serves the whole model; cards other than the lit one read 0.0, so a
        // card that loses the light drops back at once.
        return !m_lit.isNull() && e.client.id == m_lit ? m_litProgress : 0.0;
    default:
        return {};
    }
}

// --- ClientDropCardDelegate

namespace {

// Blends linearly from a at t = 0 to b at t = 1, alpha included, so the fade can run between
// translucent colours.
QColor clientMix(const QColor& a, const QColor& b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

void clientElided(QPainter* p, const QRectF& r, const QString& text, const QFont& f, const QColor& c)
{
    p->setFont(f);
    p->setPen(c);
    p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(f).elidedText(text, Qt::ElideRight, r.width()));
}

} // namespace

ClientDropCardDelegate::ClientDropCardDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_nameFont(AppTheme::font(14, 600))
    , m_letterFont(AppTheme::font(15, 700))
    , m_badgeFont(AppTheme::font(11, 600))
    , m_noneFont(AppTheme::font(12, 400))
{
    m_noneFont.setItalic(true);
}

void ClientDropCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const qreal lit = index.data(ClientColumnModel::litRole).toReal();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The 4 px taken off top and bottom make the gap between cards: a 72 px row holds a 64 px
    // card, with 8 px to the next one.
    const QRectF card = QRectF(option.rect).adjusted(1, 4, -1, -4);
    const QColor fill = clientMix(AppColors::white(0.04), AppColors::withOpacity(AppColors::primary, 0.08), lit);
    const QColor border = clientMix(AppColors::white(0.06), AppColors::withOpacity(AppColors::primary, 0.4), lit);
    // The border grows from 1 to 2 px as the card lights. The rectangle is inset by half the pen
    // width so that the stroke stays within the card.
    const qreal borderWidth = 1.0 + lit;
    p->setPen(QPen(border, borderWidth));
    p->setBrush(fill);
    p->drawRoundedRect(card.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2), 14, 14);

    const QRectF avatar(card.left() + 12, card.center().y() - 20, 40, 40);
    p->setPen(Qt::NoPen);
    p->setBrush(AppColors::withOpacity(AppColors::primary, 0.15));
    p->drawEllipse(avatar);
    p->setFont(m_letterFont);
    p->setPen(AppColors::primary);
    p->drawText(avatar, Qt::AlignCenter, index.data(ClientColumnModel::letterRole).toString());

    qreal right = card.right() - 12;
    // Colours can blend but the glyph and the text cannot, so these swap at the halfway point of
    // the fade, about 100 ms in.
    if (lit > 0.5) {
        IconsaxIcon::paint(*p, QPointF(right - 20, card.center().y() - 10), QStringLiteral("add-item"), 20,
                           AppColors::primary);
        // Reserves 20 px for the glyph and 8 px of space, so the name and the status line are
        // elided before they reach it.
        right -= 28;
    }
    const qreal x = avatar.right() + 12;
    const qreal width = right - x;
    clientElided(p, QRectF(x, card.center().y() - 20, width, 20), index.data(ClientColumnModel::nameRole).toString(),
                 m_nameFont, AppColors::text);
    const QRectF line(x, card.center().y() + 2, width, 20);
    if (lit > 0.5) {
        clientElided(p, line, QStringLiteral("Rilascia per assegnare"), m_badgeFont, AppColors::primary);
    } else {
        const auto kind = cc::StatusLine::Kind(index.data(ClientColumnModel::statusKindRole).toInt());
        const QString text = index.data(ClientColumnModel::statusTextRole).toString();
        if (kind == cc::StatusLine::Kind::none) {
            clientElided(p, line, text, m_noneFont, AppColors::textHint);
        } else {
            const QColor colour = kind == cc::StatusLine::Kind::split ? P::indigo : P::green;
            const QFontMetricsF fm(m_badgeFont);
            const QString shown = fm.elidedText(text, Qt::ElideRight, width - 16);
            // The 16 px are 8 px of padding on each side. A 60 px text gets a 76 px badge; a long
            // one was elided to width - 16, which keeps the badge within the column.
            const QRectF badge(x, line.top(), std::min(width, fm.horizontalAdvance(shown) + 16), line.height());
            p->setPen(Qt::NoPen);
            p->setBrush(AppColors::withOpacity(colour, 0.12));
            p->drawRoundedRect(badge, 6, 6);
            p->setFont(m_badgeFont);
            p->setPen(colour);
            p->drawText(badge, Qt::AlignCenter, shown);
        }
    }
    p->restore();
}

QSize ClientDropCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kCardHeight};
}

// --- ClientDropView

ClientDropView::ClientDropView(ClientColumnModel* model, QWidget* parent)
    : QListView(parent)
    , m_model(model)
{
    setModel(model);
    setItemDelegate(new ClientDropCardDelegate(this));
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setMouseTracking(true);
    // Lets the view measure one row and reuse the result, which holds because sizeHint gives the
    // same size to each row.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(200);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { m_model->setLitProgress(v.toReal()); });
}

// Shared by move and drop, so a card that lights and a card that accepts follow the same rule.
// Besides a foreign payload, empty space below the cards and a busy client give -1.
int ClientDropView::targetRow(const QPoint& pos, const QJsonObject& payload) const
{
    if (!cc::acceptsPayload(payload))
        return -1;
    const int row = indexAt(pos).row();
    if (row < 0 || m_model->isBusy(m_model->clientAt(row).id))
        return -1;
    return row;
}

void ClientDropView::light(const QString& clientId)
{
    // Move events keep coming while the pointer stays on one card; without this return each of
    // them would restart the fade from zero.
    if (clientId == m_model->litId() && clientId.isNull() == m_model->litId().isNull())
        return;
    m_model->setLit(clientId);
    m_fade->stop();
    if (clientId.isNull()) {
        // Going dark has no fade: setLit has already repainted the old card at 0.0, and the
        // progress is reset for the next one.
        m_model->setLitProgress(0.0);
        return;
    }
    m_model->setLitProgress(0.0);
    m_fade->start();
}

void ClientDropView::dragEnterEvent(QDragEnterEvent* e)
{
    // Only workout and split cards are taken; anything else leaves the cards as they are.
    if (!cc::acceptsPayload(PayloadListView::payloadOf(e->mimeData()))) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // An enter event is also a move event, so the card under the entry point is judged and lit
    // without waiting for the first move.
    dragMoveEvent(e);
}

void ClientDropView::dragMoveEvent(QDragMoveEvent* e)
{
    const QPoint pos = e->position().toPoint();
    const int row = targetRow(pos, PayloadListView::payloadOf(e->mimeData()));
    if (row < 0) {
        light(QString());
        e->ignore();
        return;
    }
    light(m_model->clientAt(row).id);
    e->acceptProposedAction();
}

void ClientDropView::dragLeaveEvent(QDragLeaveEvent* e)
{
    light(QString());
    e->accept();
}

void ClientDropView::dropEvent(QDropEvent* e)
{
    // No leave event follows a drop, so the light is put out here, before the drop is judged,
    // whether or not it is then taken.
    light(QString());
    const QJsonObject payload = PayloadListView::payloadOf(e->mimeData());
    const int row = targetRow(e->position().toPoint(), payload);
    if (row < 0) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    Q_EMIT dropped(row, payload);
}

void ClientDropView::mousePressEvent(QMouseEvent* e)
{
    // Other buttons store -1, so a release after them cannot count as a tap.
    m_pressRow = e->button() == Qt::LeftButton ? indexAt(e->position().toPoint()).row() : -1;
    e->accept();
}

void ClientDropView::mouseReleaseEvent(QMouseEvent* e)
{
    const int row = m_pressRow;
    // Cleared before anything is emitted, so one press gives at most one tap. Pressing on row 2
    // and releasing on row 3 gives none.
    m_pressRow = -1;
    if (e->button() == Qt::LeftButton && row >= 0 && indexAt(e->position().toPoint()).row() == row)
        Q_EMIT tapped(row);
    e->accept();
}

// --- ClientDropList

ClientDropList::ClientDropList(ProviderContainer& container, std::function<void()> refresh, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_refresh(std::move(refresh))
{
    setObjectName(QStringLiteral("clientDropList"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    m_search = ui::searchBar(QStringLiteral("Cerca clienti..."), this);
    m_search->setObjectName(QStringLiteral("clientSearch"));
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& t) { Q_EMIT searchChanged(t); });
    col->addWidget(m_search);
    m_model = new ClientColumnModel(this);
    m_stack = new QStackedWidget(this);
    m_view = new ClientDropView(m_model, m_stack);
    m_view->setObjectName(QStringLiteral("clientCards"));
    // Page order matters: showsEmpty and syncEmpty rely on the cards being page 0 and the empty
    // text page 1.
    m_stack->addWidget(m_view);
    m_empty =
        StyledText::label(QStringLiteral("Nessun cliente"), 14, 500, AppColors::grey500, m_stack);
    m_empty->setObjectName(QStringLiteral("clientEmptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_empty);
    col->addWidget(m_stack, 1);
    connect(m_view, &ClientDropView::tapped, this, [this](int row) { showClientModal(m_model->clientAt(row)); });
    // The row is turned into a client at once, while it is still valid; from here on the
    // assignment goes by client, so later filtering cannot redirect it.
    connect(m_view, &ClientDropView::dropped, this, [this](int row, const QJsonObject& payload) {
        assignDropped(m_model->clientAt(row), payload);
    });
    syncEmpty();
}

void ClientDropList::setClients(const QList<TrainerClient>& clients)
{
    m_model->setClients(clients);
    syncEmpty();
}

void ClientDropList::setSearch(const QString& text)
{
    // When the text came from typing it already matches, and skipping setText leaves the cursor
    // where it is. Otherwise the blocker keeps textChanged from echoing back as searchChanged.
    if (m_search->text() != text) {
        const QSignalBlocker block(m_search);
        m_search->setText(text);
    }
    m_model->setSearch(text);
    syncEmpty();
}

bool ClientDropList::showsEmpty() const
{
    return m_stack->currentIndex() == 1;
}

void ClientDropList::syncEmpty()
{
    m_stack->setCurrentIndex(m_model->rowCount() ? 0 : 1);
}

// Client and payload are taken by value because a coroutine keeps its parameters across
// suspension, whereas references could dangle. The task starts eagerly, so the client is marked
// busy before the first wait and a second drop meanwhile is turned away.
QCoro::Task<> ClientDropList::assignDropped(TrainerClient client, QJsonObject payload)
{
    // One request per drop: a card whose assignment runs takes none.
    if (!cc::acceptsPayload(payload) || m_model->isBusy(client.id))
        co_return;
    const bool split = payload.value(QLatin1String("type")).toString() == QLatin1String("split");
    // The body carries the local calendar day, derived from the UTC clock; near midnight the two
    // days can differ.
    const QString today = cc::localDay(m_container.read(clockProvider)->nowUtc());
    const OJson body = cc::dropBody(payload, client.id, today);
    co_await runAssignment(client, cc::payloadLabel(payload), split, body);
}

QCoro::Task<> ClientDropList::runAssignment(TrainerClient client, QString label, bool split, OJson body)
{
    // The widget may be destroyed while the request runs. Service and refresh callback are
    // therefore copied into the coroutine before the wait, and the widget is reached only through
    // the QPointer afterwards.
    const std::shared_ptr<TrainerService> service = m_container.read(trainerServiceProvider);
    const std::function<void()> refresh = m_refresh;
    QPointer<ClientDropList> self = this;
    m_model->setBusy(client.id, true);
    std::exception_ptr failure;
    try {
        if (split)
            co_await service->assignSplit(body);
        else
            co_await service->assignWorkout(body);
    } catch (...) {
        // Keeping the exception lets success and failure share the step that frees the card;
        // otherwise a failed request would leave it refusing drops.
        failure = std::current_exception();
    }
    if (self)
        self->m_model->setBusy(client.id, false);
    if (failure) {
        if (self)
            ui::snack(self, ui::failureText(failure));
        co_return;
    }
    // Runs without checking self, as the posted assignment concerns the rest of the page too.
    // Since it may itself remove this widget, self is tested again below.
    if (refresh)
        refresh();
    if (self)
        ui::snack(self, cc::assignedText(label, client.name), P::green);
}
