/*
 * Shows a model as a list with a search field, an optional sort box and a message in place of the
 * list when no row is left. Typed text goes from the field to the proxy, which compares it with
 * one prepared lower-case key per source row instead of asking the model each time. The keys must
 * therefore stay in step with the source rows, which the proxy's handlers for the model's signals
 * see to. Each change to the visible rows ends in updateEmpty(), which picks the list or the
 * message. Rows are reported outwards as source rows, not as positions in the filtered list.
 */
#include "kit/list_frame.h"

#include "kit/card_list_view.h"

#include "core/theme/theme.h"
#include "core/theme/theme_metrics.h"
#include "kit/styled_text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPalette>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

ListFilterProxy::ListFilterProxy(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    // Edits in the source do not re-sort or refilter by themselves; that happens on sort(), on
    // invalidate() or when the keys are rebuilt.
    setDynamicSortFilter(false);
}

void ListFilterProxy::setSourceModel(QAbstractItemModel* model)
{
    // Drops the handlers on the old model; otherwise its changes would go on altering keys that
    // now describe another model's rows.
    if (QAbstractItemModel* old = sourceModel())
        disconnect(old, nullptr, this, nullptr);
    // Keys first: the base class refilters on these same signals after this connection.
    if (model) {
        // With no keys, filterAcceptsRow() accepts rows rather than judging new ones by old texts.
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_keys.clear(); });
        connect(model, &QAbstractItemModel::modelReset, this, &ListFilterProxy::rebuildKeys);
        connect(model, &QAbstractItemModel::layoutChanged, this, &ListFilterProxy::rebuildKeys);
        connect(model, &QAbstractItemModel::rowsMoved, this, &ListFilterProxy::rebuildKeys);
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex& parent, int first, int last) {
                    if (parent.isValid())
                        return;
                    // Empty places are made first so that later keys move along: inserting rows 2
                    // and 3 shifts the old key 2 to 4. updateKeys() then fills the gap. Child rows
                    // have no keys and are skipped.
                    for (int r = first; r <= last; ++r)
                        m_keys.insert(r, QString());
                    updateKeys(first, last);
                });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex& parent, int first, int last) {
                    if (!parent.isValid())
                        m_keys.remove(first, last - first + 1);
                });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& tl, const QModelIndex& br) {
                    if (!tl.parent().isValid())
                        updateKeys(tl.row(), br.row());
                });
    }
    QSortFilterProxyModel::setSourceModel(model);
    // Runs after the base class has taken the model, since rebuildKeys() reads it through
    // sourceModel().
    rebuildKeys();
}

void ListFilterProxy::setFilterRoles(const QList<int>& roles)
{
    // An empty list falls back to the display text, so there is always something to search.
    m_roles = roles.isEmpty() ? QList<int>{Qt::DisplayRole} : roles;
    rebuildKeys();
}

void ListFilterProxy::setFilterText(const QString& text)
{
    const QString needle = text.trimmed().toLower();
    // Compared after trimming and lower-casing, so a trailing space or a change of case costs no
    // refilter.
    if (needle == m_needle)
        return;
    m_needle = needle;
    // One layout change for the whole refilter: the row-by-row removals and insertions of a
    // filter change cost the view a signal per run of rows, thousands for a scattered match.
    invalidate();
}

void ListFilterProxy::rebuildKeys()
{
    m_keys.clear();
    QAbstractItemModel* model = sourceModel();
    if (!model)
        return;
    m_keys.resize(model->rowCount());
    // For an empty model this is updateKeys(0, -1), whose loop does not run.
    updateKeys(0, int(m_keys.size()) - 1);
    invalidateRowsFilter();
}

// Recomputes the keys of source rows first to last, limited to the rows that have one. A key joins
// the texts of the filter roles in lower case, read from column 0.
void ListFilterProxy::updateKeys(int first, int last)
{
    QAbstractItemModel* model = sourceModel();
    if (!model)
        return;
    for (int r = std::max(0, first); r <= last && r < m_keys.size(); ++r) {
        const QModelIndex i = model->index(r, 0);
        QString key;
        for (int role : m_roles) {
            // The line break keeps a search from matching across the end of one role's text and
            // the start of the next.
            if (!key.isEmpty())
                key += QLatin1Char('\n');
            key += i.data(role).toString();
        }
        m_keys[r] = key.toLower();
    }
}

// A row passes when its key contains the search text anywhere: " Neri " is stored as "neri" and
// finds "anna neri 4". Child rows and rows without a key pass too, so a row is not hidden for lack
// of a key.
bool ListFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (m_needle.isEmpty() || sourceParent.isValid())
        return true;
    if (sourceRow < 0 || sourceRow >= m_keys.size())
        return true;
    return m_keys.at(sourceRow).contains(m_needle);
}

ListRowDelegate::ListRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_titleFont(AppTheme::font(15, 500))
    , m_subtitleFont(AppTheme::font(12))
    , m_trailingFont(AppTheme::font(13, 600))
    , m_titleMetrics(m_titleFont)
    , m_subtitleMetrics(m_subtitleFont)
    , m_trailingMetrics(m_trailingFont)
{
}

// Paints the trailing text first, because its width decides how much room the title and subtitle
// get. The painter's state is saved and restored, so fonts and pens do not leak into the next row.
void ListRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    painter->save();
    const QRect r = option.rect;
    if (option.state & QStyle::State_Selected)
        painter->fillRect(r, AppColors::white(0.06));
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(r, AppColors::white(0.03));
    const QRect text = r.adjusted(AppSpacing::lg, AppSpacing::sm, -AppSpacing::lg, -AppSpacing::sm);
    const QString trailing = index.data(ListRoles::trailing).toString();
    int right = text.right();
    if (!trailing.isEmpty()) {
        painter->setFont(m_trailingFont);
        painter->setPen(AppColors::text);
        const int w = m_trailingMetrics.horizontalAdvance(trailing);
        painter->drawText(QRect(text.right() - w, text.top(), w, text.height()),
                          Qt::AlignVCenter | Qt::AlignRight, trailing);
        // The trailing text is never cut; the title and subtitle give way and end in an ellipsis.
        right -= w + AppSpacing::md;
    }
    const QString subtitle = index.data(ListRoles::subtitle).toString();
    const QRect main(text.left(), text.top(), right - text.left(), text.height());
    painter->setFont(m_titleFont);
    painter->setPen(AppColors::text);
    const QString title = m_titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                        main.width());
    if (subtitle.isEmpty()) {
        painter->drawText(main, Qt::AlignVCenter | Qt::AlignLeft, title);
    } else {
        // With a subtitle the area is split at half height: of 40 pixels the title sits at the
        // bottom of the upper 20, and the subtitle starts at 22, which leaves a gap of 2.
        painter->drawText(main.adjusted(0, 0, 0, -main.height() / 2),
                          Qt::AlignBottom | Qt::AlignLeft, title);
        painter->setFont(m_subtitleFont);
        painter->setPen(AppColors::textSecondary);
        painter->drawText(main.adjusted(0, main.height() / 2 + 2, 0, 0),
                          Qt::AlignTop | Qt::AlignLeft,
                          m_subtitleMetrics.elidedText(subtitle, Qt::ElideRight, main.width()));
    }
    painter->setPen(AppColors::white(0.06));
    painter->drawLine(r.left() + AppSpacing::lg, r.bottom(), r.right() - AppSpacing::lg,
                      r.bottom());
    painter->restore();
}

QSize ListRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kRowHeight};
}

ListFrame::ListFrame(QWidget* parent)
    : QWidget(parent)
{
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("listFilter"));
    m_filter->setPlaceholderText(QStringLiteral("Cerca"));
    m_filter->setClearButtonEnabled(true);
    m_filter->setFont(AppTheme::font(TextStyle::bodyLarge));
    m_proxy = new ListFilterProxy(this);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->setSortLocaleAware(false);

    m_view = new CardListView(this);
    m_view->setObjectName(QStringLiteral("listView"));
    // The view measures one row and uses that height for the others, so a delegate given to
    // setDelegate() must also return the same height for each row.
    m_view->setUniformItemSizes(true);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setMouseTracking(true);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setItemDelegate(new ListRowDelegate(m_view));
    m_view->setModel(m_proxy);
    m_view->viewport()->setAutoFillBackground(false);
    // The page shows through; a palette, not a style sheet, keeps each paint on the plain style.
    QPalette palette = m_view->palette();
    palette.setBrush(QPalette::Base, Qt::transparent);
    m_view->setPalette(palette);

    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("listEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setFont(AppTheme::font(TextStyle::bodyLarge));
    StyledText::setTextColour(m_empty, AppColors::textSecondary);

    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_view);
    m_stack->addWidget(m_empty);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(AppSpacing::sm);
    bar->addWidget(m_filter, 1);
    m_bar = bar;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppSpacing::md);
    layout->addLayout(bar);
    layout->addWidget(m_stack, 1);

    connect(m_filter, &QLineEdit::textChanged, this, &ListFrame::setFilterText);
    // The view's index counts visible rows, so it is mapped first: if the filter leaves source
    // rows 3 and 11, activating the second one emits 11.
    connect(m_view, &QListView::activated, this,
            [this](const QModelIndex& i) { Q_EMIT activated(m_proxy->mapToSource(i).row()); });
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &ListFrame::updateEmpty);
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &ListFrame::updateEmpty);
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, &ListFrame::updateEmpty);
    // Needed for filtering: setFilterText() on the proxy reports its result as a layout change,
    // not as inserted or removed rows.
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, &ListFrame::updateEmpty);
    updateEmpty();
}

void ListFrame::setModel(QAbstractItemModel* model)
{
    m_proxy->setSourceModel(model);
    // Applies the choice now shown in the sort box to the new model, or the source order when
    // there is no box.
    applySort(m_sort ? m_sort->currentIndex() : -1);
    updateEmpty();
}

void ListFrame::setDelegate(QAbstractItemDelegate* delegate)
{
    // The view does not take ownership in setItemDelegate(), so the parent is set here; delegate
    // must not be null. The previous delegate remains a child of the view until the view is
    // deleted.
    delegate->setParent(m_view);
    m_view->setItemDelegate(delegate);
}

void ListFrame::setFilterRoles(const QList<int>& roles)
{
    m_proxy->setFilterRoles(roles);
    updateEmpty();
}

void ListFrame::setFilterPlaceholder(const QString& text)
{
    m_filter->setPlaceholderText(text);
}

void ListFrame::setEmptyText(const QString& noRows, const QString& noMatches)
{
    m_noRows = noRows;
    m_noMatches = noMatches;
    updateEmpty();
}

void ListFrame::setSortChoices(const QList<SortChoice>& choices)
{
    m_choices = choices;
    // No box has been made and none is wanted, so the list stays in its present order.
    if (!m_sort && choices.isEmpty())
        return;
    if (!m_sort) {
        // Made with the first choices: most lists never sort.
        m_sort = new QComboBox(this);
        m_sort->setObjectName(QStringLiteral("listSort"));
        m_bar->addWidget(m_sort);
        connect(m_sort, qOverload<int>(&QComboBox::currentIndexChanged), this, &ListFrame::applySort);
    }
    // Clearing and refilling the box changes its current index, which would sort against a
    // half-filled box. With signals blocked, the single applySort() below does the work: the first
    // choice, or the source order if there are none.
    const QSignalBlocker block(m_sort);
    m_sort->clear();
    for (const SortChoice& c : choices)
        m_sort->addItem(c.label);
    m_sort->setVisible(!choices.isEmpty());
    applySort(choices.isEmpty() ? -1 : 0);
}

void ListFrame::setFilterText(const QString& text)
{
    // Keeps the field and the filter the same when called from code. The second pass finds the
    // texts equal and goes on to the proxy, so the recursion ends after one round.
    if (m_filter->text() != text) {
        m_filter->setText(text); // comes back here through textChanged
        return;
    }
    m_proxy->setFilterText(text);
    updateEmpty();
}

bool ListFrame::isShowingEmpty() const
{
    return m_stack->currentWidget() == m_empty;
}

// Returns -1 for a position outside the visible rows, as an invalid index maps to an invalid one.
int ListFrame::sourceRow(int visibleRow) const
{
    return m_proxy->mapToSource(m_proxy->index(visibleRow, 0)).row();
}

void ListFrame::applySort(int choice)
{
    // Column -1 puts the proxy back into the source model's order.
    if (choice < 0 || choice >= m_choices.size()) {
        m_proxy->sort(-1);
        return;
    }
    // The role is set before sort(), which compares the rows by it.
    m_proxy->setSortRole(m_choices.at(choice).role);
    m_proxy->sort(0, m_choices.at(choice).order);
}

void ListFrame::updateEmpty()
{
    // The proxy's count decides whether the message shows, the source's count which one: 200
    // source rows with none visible give the "no matches" text, while an empty or absent model
    // gives the "no rows" text.
    const bool none = m_proxy->rowCount() == 0;
    const bool anyRows = m_proxy->sourceModel() && m_proxy->sourceModel()->rowCount() > 0;
    m_empty->setText(anyRows ? m_noMatches : m_noRows);
    m_stack->setCurrentWidget(none ? static_cast<QWidget*>(m_empty) : m_view);
}
