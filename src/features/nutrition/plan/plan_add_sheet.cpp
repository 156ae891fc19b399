/*
 * Builds and runs the bottom sheet that adds one meal to a given day of the plan, starting from a
 * suggested recipe, a food search, a photo or a barcode. Typing, filter pills, the suggestions
 * switch and search state changes all lead to render(), which picks the visible page and rebuilds
 * the rows from the recipes and the foods held by the search. The flows are coroutines that
 * collect a name, four figures and a meal slot and meet in saveAndClose(), which stores the meal,
 * invalidates the weekly plan and closes the sheet. The sheet can be destroyed while a flow is
 * suspended, so each flow checks a QPointer to it after waiting, and ends with flowFinished if the
 * sheet still exists.
 */
#include "features/nutrition/plan/plan_add_sheet.h"

#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "features/live/websocket_service.h"
#include "features/nutrition/diet_wizard_parts.h"
#include "features/nutrition/food_search_run.h"
#include "features/nutrition/food_search_sheet.h"
#include "features/nutrition/plan_food_picker.h"
#include "features/nutrition/scan/live_scanner_page.h"
#include "features/nutrition/scan/meal_scan.h"
#include "features/workouts/client_workout_ops.h"
#include "features/workouts/workout_ops_provider.h"
#include "kit/app_overlay.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Writes the colour as #AARRGGBB, a form Qt style sheets accept. The default name() format drops
// the alpha, which would turn the translucent fills used here opaque.
QString addSheetHex(const QColor& c) { return c.name(QColor::HexArgb); }

// Pairs the key saved with the meal with the label on its button, in the order the buttons appear.
// The two can differ in wording: spuntino_pomeriggio is shown as "Merenda". The table is built
// once, so the returned reference stays valid.
const QList<QPair<QString, QString>>& addSheetSlots()
{
    static const QList<QPair<QString, QString>> slotTable{{"colazione", "Colazione"},
                                                      {"spuntino_mattina", "Spuntino Mattina"},
                                                      {"pranzo", "Pranzo"},
                                                      {"spuntino_pomeriggio", "Merenda"},
                                                      {"cena", "Cena"}};
    return slotTable;
}

// A reply number rounded, halves away from zero; numeric texts read the same way.
int addSheetRounded(const QJsonValue& v) { return scanToInt(v); }
// A reply number with its fraction dropped; numeric texts read the same way; none when absent.
std::optional<int> addSheetCut(const QJsonValue& v)
{
    // The cast truncates toward zero, so 37.9 becomes 37.
    if (v.isDouble())
        return static_cast<int>(v.toDouble());
    if (v.isString()) {
        bool ok = false;
        // A decimal comma is turned into a point before parsing, so " 12,5 " is read as 12.5 and
        // cut to 12. A text with a unit, such as "30 g", fails to parse and counts as no value.
        const double d = v.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (ok && std::isfinite(d))
            return static_cast<int>(d);
    }
    // Absent, null and other non-numeric values end here. The empty result lets the caller tell
    // "no figure" from a real 0 and try another key.
    return std::nullopt;
}

// Returns the value of the first key that is present and not null, so the order of keys is their
// precedence. A 0, an empty text or false still counts as present and stops the search. When no
// key matches the result is Undefined, which callers test to supply a default.
QJsonValue addSheetFirst(const QJsonObject& o, std::initializer_list<const char*> keys)
{
    for (const char* k : keys) {
        const QJsonValue v = o.value(QLatin1String(k));
        if (!v.isUndefined() && !v.isNull())
            return v;
    }
    return QJsonValue(QJsonValue::Undefined);
}

// Draws the rows straight from the model's roles, without a widget per row. Header rows are a
// small caption, recipe and food rows are rounded cards. sizeHint() and paint() share fixed pixel
// measures, so a change to the text layout in one needs a matching change in the other.
class PlanAddRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int kind = index.data(PlanAddRowsModel::KindRole).toInt();
        if (kind == PlanAddRowsModel::Header)
            return {option.rect.width(), 34};
        // A recipe card loses 6 px to the gap and 16 px to padding, which leaves 64 of its 86 px.
        // The title and two detail lines need 22 + 18 + 18 = 58.
        return {option.rect.width(), kind == PlanAddRowsModel::Recipe ? 86 : 78};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view uses the same painter for other rows, so pen, brush and font changes must be
        // undone. The header branch returns early and therefore has its own restore().
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const int kind = index.data(PlanAddRowsModel::KindRole).toInt();
        QRect r = option.rect;
        QFont f = option.font;
        if (kind == PlanAddRowsModel::Header) {
            f.setPixelSize(11);
            f.setWeight(QFont::Bold);
            p->setFont(f);
            p->setPen(AppColors::textSecondary);
            p->drawText(r.adjusted(2, 10, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        index.data(PlanAddRowsModel::TitleRole).toString());
            p->restore();
            return;
        }
        // Three pixels are left free above and below, which puts 6 px between neighbouring cards
        // while the rows themselves touch.
        const QRect card = r.adjusted(0, 3, 0, -3);
        p->setPen(Qt::NoPen);
        p->setBrush(AppColors::white(0.04));
        p->drawRoundedRect(card, 12, 12);
        QRect inner = card.adjusted(12, 8, -12, -8);
        if (kind == PlanAddRowsModel::Recipe) {
            f.setPixelSize(28);
            p->setFont(f);
            p->setPen(AppColors::text);
            p->drawText(QRect(inner.left(), inner.top(), 40, inner.height()), Qt::AlignCenter,
                        index.data(PlanAddRowsModel::EmojiRole).toString());
            // The emoji column takes 40 px and a gap of 10, so the text of a recipe starts 50 px
            // further in.
            inner.setLeft(inner.left() + 50);
        } else {
            f.setPixelSize(18);
            p->setFont(f);
            p->setPen(AppColors::textSecondary);
            p->drawText(inner, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("›"));
            // Keeps the last 20 px free for the chevron, so a long title is elided before it
            // reaches it.
            inner.setRight(inner.right() - 20);
        }
        f.setPixelSize(14);
        f.setWeight(QFont::DemiBold);
        p->setFont(f);
        p->setPen(AppColors::text);
        // The metrics must come from the font just set on the painter. Measured with another size
        // or weight, the title would be cut too early or run past the card.
        const QString title = QFontMetrics(f).elidedText(index.data(PlanAddRowsModel::TitleRole).toString(),
                                                         Qt::ElideRight, inner.width());
        p->drawText(QRect(inner.left(), inner.top(), inner.width(), 20), Qt::AlignLeft | Qt::AlignVCenter, title);
        f.setPixelSize(12);
        f.setWeight(QFont::Normal);
        p->setFont(f);
        p->setPen(AppColors::textSecondary);
        int y = inner.top() + 22;
        const QString sub = index.data(PlanAddRowsModel::SubtitleRole).toString();
        const QString figures = index.data(PlanAddRowsModel::FiguresRole).toString();
        // A food shows its brand first and then the figures, while a recipe shows the figures
        // first and then its badges. An empty line is skipped without moving y, so a food with no
        // brand has its figures directly under the title.
        for (const QString& line : {kind == PlanAddRowsModel::Food ? sub : figures,
                                    kind == PlanAddRowsModel::Food ? figures : sub}) {
            if (line.isEmpty())
                continue;
            p->drawText(QRect(inner.left(), y, inner.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(f).elidedText(line, Qt::ElideRight, inner.width()));
            y += 18;
        }
        p->restore();
    }
};

// A pill: 8 above and below a 12 px label; rounded 20, which at this height is half of it
// (style sheets draw nothing round for a radius over half the height).
constexpr int kAddSheetPillHeight = 34;
constexpr int kAddSheetPillRadius = kAddSheetPillHeight / 2;

// Makes a filter pill in its selected or plain look. toggleFilter() also uses it as a template,
// copying text and style sheet from a throwaway pill, so both looks are defined only here. In the
// style strings the colours fill the lower place markers first and the radius then takes the one
// that is left.
QPushButton* addSheetPill(const QString& label, bool selected, QWidget* parent)
{
    auto* b = new QPushButton(selected ? QStringLiteral("✓ ") + label : label, parent);
    b->setCheckable(true);
    b->setChecked(selected);
    b->setCursor(Qt::PointingHandCursor);
    QColor fill = AppColors::primary;
    fill.setAlphaF(0.22);
    b->setStyleSheet(selected ? QStringLiteral("QPushButton { background: %1; border: 1px solid %2; color: %2; border-radius: %3px;"
                                               " padding: 8px 14px; font-size: 12px; font-weight: 800; }")
                                    .arg(addSheetHex(fill), addSheetHex(AppColors::primary))
                                    .arg(kAddSheetPillRadius)
                              : QStringLiteral("QPushButton { background: %1; border: 1px solid %2; color: %3; border-radius: %4px;"
                                               " padding: 8px 14px; font-size: 12px; font-weight: 800; }")
                                    .arg(addSheetHex(AppColors::white(0.05)), addSheetHex(AppColors::white(0.10)),
                                         addSheetHex(AppColors::grey300))
                                    .arg(kAddSheetPillRadius));
    b->setFixedHeight(kAddSheetPillHeight);
    return b;
}

} // namespace

int PlanAddRowsModel::rowCount(const QModelIndex& parent) const
{
    // The rows form a flat list, so a valid parent, meaning a row, has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

// Serves display texts and the row kind only. The recipe pointer and the food position are not
// available through a role, which is why activate() goes to the row itself.
QVariant PlanAddRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& r = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        return r.kind;
    case Qt::DisplayRole:
    case TitleRole:
        return r.title;
    case SubtitleRole:
        return r.subtitle;
    case FiguresRole:
        return r.figures;
    case EmojiRole:
        return r.emoji;
    default:
        return {};
    }
}

void PlanAddRowsModel::setRows(QList<Row> rows)
{
    // The reset calls must enclose the swap, so that the view drops its cached positions and asks
    // again for row counts and heights. Indexes taken before the reset no longer stand for the
    // same rows.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Builds the whole widget tree once; later changes only switch pages, texts and rows. The search
// callback refers to the container directly, so the container must outlive the search run.
PlanAddSheet::PlanAddSheet(ProviderContainer& container, DietHost host, int dayIndex,
                           QString dayName, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_host(std::move(host))
    , m_dayIndex(dayIndex)
    , m_dayName(std::move(dayName))
    , m_search(new FoodSearchRun(
          container.read(foodSearchTimersProvider), kDebounce,
          [&container](QString query) -> QCoro::Task<QList<OffFood>> {
              // Held for the whole search.
              const std::shared_ptr<ClientWorkoutOps> service =
                  container.read(clientWorkoutOpsProvider);
              QList<OffFood> found = co_await searchFoods(query, foodBackendOf(service));
              co_return found;
          },
          QStringLiteral("[Diet] plan food search failed:"), this))
{
    connect(m_search, &FoodSearchRun::stateChanged, this, &PlanAddSheet::render);
    connect(m_search, &FoodSearchRun::finished, this, &PlanAddSheet::searchFinished);
    setObjectName(QStringLiteral("planAddSheet"));
    prepareFoodCatalogue();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 12);
    column->setSpacing(10);
    column->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);

    auto* header = new QHBoxLayout;
    auto* title = StyledText::label(this->title(), 17, 800, AppColors::text, this,
                                    StyledText::Option::fontInSheet);
    title->setObjectName(QStringLiteral("planAddTitle"));
    header->addWidget(title, 1);
    auto* camera = new QToolButton(this);
    camera->setObjectName(QStringLiteral("planAddScan"));
    camera->setText(QStringLiteral("📷"));
    camera->setToolTip(QStringLiteral("Scansiona"));
    camera->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; font-size: 18px; }")
                              .arg(addSheetHex(AppColors::primary)));
    connect(camera, &QAbstractButton::clicked, this, [this] { openScanner(); });
    header->addWidget(camera);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("planAddClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Chiudi"));
    close->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; font-size: 16px; }")
                             .arg(addSheetHex(AppColors::text)));
    // The sheet that holds this widget is looked up at click time, because it does not exist yet
    // while the constructor runs.
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (AppSheet* s = AppSheet::of(this))
            s->close();
    });
    header->addWidget(close);
    column->addLayout(header);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("planAddSearch"));
    m_field->setPlaceholderText(QStringLiteral("es. pollo, barilla, yogurt…"));
    m_field->setClearButtonEnabled(true);
    // The field takes the keyboard only when clicked, so tabbing through the sheet does not land
    // in it.
    m_field->setFocusPolicy(Qt::ClickFocus);
    connect(m_field, &QLineEdit::textChanged, this, &PlanAddSheet::onSearchChanged);
    column->addWidget(m_field);

    auto* switchRow = new QHBoxLayout;
    switchRow->addWidget(StyledText::label(QStringLiteral("📖"), 14, 400, AppColors::text, this,
                                           StyledText::Option::fontInSheet));
    switchRow->addWidget(StyledText::label(QStringLiteral("Includi pasti consigliati"), 13, 600,
                                           AppColors::text, this, StyledText::Option::fontInSheet),
                         1);
    m_switch = new QCheckBox(this);
    m_switch->setObjectName(QStringLiteral("planAddSuggestions"));
    // Checked before toggled is connected. Otherwise this call would run render() while the body
    // pages it switches between have not been created.
    m_switch->setChecked(true);
    connect(m_switch, &QCheckBox::toggled, this, [this](bool on) {
        m_suggestions = on;
        render();
    });
    switchRow->addWidget(m_switch);
    column->addLayout(switchRow);

    auto* pillScroll = new QScrollArea(this);
    pillScroll->setObjectName(QStringLiteral("planAddPills"));
    pillScroll->setFixedHeight(40);
    pillScroll->setFrameShape(QFrame::NoFrame);
    pillScroll->setWidgetResizable(true);
    pillScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pillScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pillScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* pills = new QWidget;
    pills->setObjectName(QStringLiteral("planAddPillRow"));
    pills->setStyleSheet(QStringLiteral("#planAddPillRow { background: transparent; }"));
    auto* pillLine = new QHBoxLayout(pills);
    pillLine->setContentsMargins(0, 0, 0, 0);
    pillLine->setSpacing(8);
    for (const DietFilter& f : dietFilters()) {
        const QString label = f.label;
        QPushButton* pill = addSheetPill(label, false, pills);
        pill->setObjectName(QStringLiteral("planAddPill"));
        // The plain label is kept as a property because the visible text of a selected pill starts
        // with a tick. toggleFilter() needs the bare label to look it up among the active filters.
        pill->setProperty("label", label);
        connect(pill, &QAbstractButton::clicked, this, [this, label] { toggleFilter(label); });
        pillLine->addWidget(pill);
        m_pills.append(pill);
    }
    pillLine->addStretch();
    pillScroll->setWidget(pills);
    // Remembers the scroll area and not the inner row, so hiding it also gives up its fixed 40 px
    // of height.
    m_pillRow = pillScroll;
    column->addWidget(pillScroll);

    m_body = new QStackedWidget(this);
    auto* spinnerPage = new QWidget(m_body);
    auto* sp = new QVBoxLayout(spinnerPage);
    sp->addWidget(new ProgressRing(32, 3, AppColors::primary, spinnerPage), 0, Qt::AlignCenter);
    m_message = StyledText::label(QString(), 13, 500, AppColors::textSecondary, m_body,
                                  StyledText::Option::fontInSheet);
    m_message->setObjectName(QStringLiteral("planAddMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("planAddList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Headers, recipes and foods have different heights. With uniform sizes the view would apply
    // the height of the first row to them all.
    m_list->setUniformItemSizes(false);
    m_model = new PlanAddRowsModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new PlanAddRowDelegate(m_list));
    connect(m_list, &QListView::clicked, this, &PlanAddSheet::activate);
    // The order of these three calls fixes the page numbers: 0 is the spinner, 1 the message and 2
    // the list. render() and bodyShown() use the numbers directly, so a new page belongs at the
    // end or needs both changed.
    m_body->addWidget(spinnerPage);
    m_body->addWidget(m_message);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);
    // Fills the body before anything is typed. It has to come last, since it touches the pill row,
    // the message, the model and the stacked pages.
    render();
}

PlanAddSheet::~PlanAddSheet() = default;

// Shows the sheet over the overlay found from context and returns at once, without a result. The
// overlay is looked up before the sheet is created, so when there is none nothing is allocated and
// nothing appears.
void PlanAddSheet::open(QWidget* context, ProviderContainer& container, DietHost host, int dayIndex,
                        QString dayName)
{
    OverlayHost* overlay = OverlayHost::of(context);
    if (!overlay)
        return;
    auto* sheet = new PlanAddSheet(container, std::move(host), dayIndex, std::move(dayName));
    SheetOptions options;
    options.isScrollControlled = true;
    // 0.92 of the window: the overlay may not have taken the window's size yet.
    const int tall = static_cast<int>(context->window()->height() * 0.92);
    // The same figure serves as the upper limit and, through setTallHeight(), as the lower bound
    // in sizeHint(). In a window 1000 px high the sheet therefore asks for 920 px even when it
    // only shows a spinner.
    options.maxHeight = tall;
    sheet->setTallHeight(tall);
    overlay->openSheet(sheet, AppColors::surface, options);
}

// Asks for at least the tall height, so the sheet does not shrink and grow as the body changes
// between spinner, message and list. The body has the stretch and takes up the extra room.
QSize PlanAddSheet::sizeHint() const
{
    const QSize base = QWidget::sizeHint();
    return {base.width(), std::max(base.height(), m_tall)};
}

QString PlanAddSheet::title() const
{
    return QStringLiteral("Aggiungi pasto — ") + m_dayName;
}

// Applies the active pills first and then the typed text. It returns nothing while suggestions are
// off. The result holds pointers that render() stores in the rows, so the recipes they point to
// have to stay in place as long as the rows are shown.
QList<const RecipeSuggestion*> PlanAddSheet::filteredRecipes() const
{
    QList<const RecipeSuggestion*> out;
    if (!m_suggestions)
        return out;
    const QString q = m_query.trimmed().toLower();
    for (const RecipeSuggestion* r : filterRecipes(recipeSuggestions(), m_filters)) {
        if (!q.isEmpty()) {
            // Name and ingredients are searched as one lower-case text. The bar between them keeps
            // a plain query from matching the end of the name together with the first ingredient,
            // while a query may span two neighbouring ingredients, which are joined by a space.
            const QString text = r->name.toLower() + QStringLiteral(" | ") + r->ingredients.join(QLatin1Char(' ')).toLower();
            if (!text.contains(q))
                continue;
        }
        out.append(r);
    }
    return out;
}

void PlanAddSheet::onSearchChanged(const QString& text)
{
    // The query is stored first because render() reads it, both here and when the search run
    // reports a change. This first render narrows the recipes at once, without waiting for the
    // food search.
    m_query = text;
    render();
    m_search->setText(text);
}

// Adds the label to the active filters or removes it, then restyles the existing pills. They are
// not replaced, since this runs inside the click of one of them.
void PlanAddSheet::toggleFilter(const QString& label)
{
    if (m_filters.contains(label))
        m_filters.removeAll(label);
    else
        m_filters.append(label);
    for (QAbstractButton* pill : m_pills) {
        const QString l = pill->property("label").toString();
        const bool on = m_filters.contains(l);
        QPushButton* fresh = addSheetPill(l, on, nullptr);
        pill->setText(fresh->text());
        // A checkable button has already flipped itself on the click. Setting the state from the
        // filter list keeps the list as the one source of truth.
        pill->setChecked(on);
        pill->setStyleSheet(fresh->styleSheet());
        // The template pill has no parent, so nothing else would delete it.
        delete fresh;
    }
    render();
}

const QList<OffFood>& PlanAddSheet::foodResults() const
{
    return m_search->foods();
}

// Names the visible page. The hint and the other messages share page 1 and are told apart by how
// the text begins, so rewording the hint in render() means changing the prefix here as well.
QString PlanAddSheet::bodyShown() const
{
    switch (m_body->currentIndex()) {
    case 0:
        return QStringLiteral("spinner");
    case 2:
        return QStringLiteral("list");
    default:
        return m_message->text().startsWith(QStringLiteral("Cerca per")) ? QStringLiteral("hint")
                                                                           : QStringLiteral("message");
    }
}

QString PlanAddSheet::messageText() const
{
    return m_message->text();
}

// Chooses what the body shows, testing the cases in order: spinner, hint, "nothing found", list.
// It reads only current state, so it can be called after any change and as often as needed.
void PlanAddSheet::render()
{
    m_pillRow->setVisible(m_suggestions);
    // The spinner appears only while there are no foods to show. If foods from an earlier search
    // are still held, the list stays up during the new one. The early return also means recipes
    // are not listed behind the spinner.
    if (m_search->isSearching() && m_search->foods().isEmpty()) {
        m_body->setCurrentIndex(0);
        return;
    }
    const QList<const RecipeSuggestion*> recipes = filteredRecipes();
    // With nothing typed and suggestions switched off there was nothing to look for, so the text
    // explains how to begin and does not report an empty result.
    if (recipes.isEmpty() && m_search->foods().isEmpty() && m_query.isEmpty() && !m_suggestions) {
        m_message->setText(QStringLiteral("Cerca per nome o brand. Attiva \"pasti consigliati\" per vedere le ricette suggerite."));
        m_body->setCurrentIndex(1);
        return;
    }
    if (recipes.isEmpty() && m_search->foods().isEmpty()) {
        // Without a query this point is reached only with suggestions on, so the active pills must
        // have left no recipe and the message blames the filters.
        m_message->setText(!m_query.isEmpty()
                               ? QStringLiteral("Nessun risultato per \"") + m_query + QStringLiteral("\".")
                               : QStringLiteral("Nessuna ricetta corrisponde ai filtri attivi."));
        m_body->setCurrentIndex(1);
        return;
    }
    QList<PlanAddRowsModel::Row> rows;
    if (!recipes.isEmpty()) {
        rows.append({PlanAddRowsModel::Header, QStringLiteral("PASTI CONSIGLIATI · %1").arg(recipes.size()), {}, {}, {}});
        for (const RecipeSuggestion* r : recipes) {
            PlanAddRowsModel::Row row{PlanAddRowsModel::Recipe, r->name, {}, {}, r->emoji};
            row.figures = QStringLiteral("%1 kcal · P %2 · C %3 · G %4").arg(r->kcal).arg(r->protein).arg(r->carbs).arg(r->fat);
            // The badge row is created only to obtain its texts and is destroyed at the end of the
            // statement.
            row.subtitle = RecipeBadgeRow(*r).texts().join(QStringLiteral("  ·  "));
            row.recipe = r;
            rows.append(row);
        }
    }
    if (!m_search->foods().isEmpty()) {
        rows.append({PlanAddRowsModel::Header,
                     QStringLiteral("ALIMENTI · %1").arg(m_search->foods().size()),
                     {},
                     {},
                     {}});
        for (int i = 0; i < m_search->foods().size(); ++i) {
            const OffFood& f = m_search->foods().at(i);
            PlanAddRowsModel::Row row{PlanAddRowsModel::Food, f.name, f.brand, {}, {}};
            row.figures = QStringLiteral("%1 kcal · P %2 · C %3 · G %4 (per 100g)")
                              .arg(f.kcal100).arg(f.protein100).arg(f.carbs100).arg(f.fat100);
            // Stores the position in the search results, not the food. The number fits only the
            // results this render saw, so the rows must be rebuilt when the results change, which
            // the stateChanged connection does.
            row.food = i;
            rows.append(row);
        }
    }
    m_model->setRows(std::move(rows));
    m_body->setCurrentIndex(2);
}

// Starts the flow that belongs to the tapped row and does not wait for it. Header rows match
// neither branch and do nothing. The food position is checked again against the current results
// before use.
void PlanAddSheet::activate(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const PlanAddRowsModel::Row& row = m_model->rowAt(index.row());
    if (row.kind == PlanAddRowsModel::Recipe && row.recipe)
        onRecipeTap(*row.recipe);
    else if (row.kind == PlanAddRowsModel::Food && row.food >= 0 &&
             row.food < m_search->foods().size())
        onFoodTap(m_search->foods().at(row.food));
}

// Asks for the amount, then for the meal slot, then saves. The food is taken by value, so a new
// search while the dialogs are open cannot change it. handleBarcodeResult() joins the same path
// with its own starting amount.
QCoro::Task<> PlanAddSheet::onFoodTap(OffFood food, int initialGrams)
{
    QPointer<PlanAddSheet> self = this;
    const std::optional<OffFood> start = food;
    const std::optional<PickedPlanFood> picked = co_await showPlanFoodPicker(this, m_container, start, initialGrams);
    // Covers two endings: the sheet is gone, or the picker was dismissed. The signal may only be
    // emitted in the second, because emitting it needs a living sheet.
    if (!self || !picked) {
        if (self)
            Q_EMIT flowFinished();
        co_return;
    }
    const std::optional<QString> slot = co_await askMealSlot();
    if (!self)
        co_return;
    if (!slot) {
        Q_EMIT flowFinished();
        co_return;
    }
    // The picker's food is used from here on, not the one passed in. Its figures are per 100 g, so
    // they are scaled to the chosen grams, which also go into the name, as in "Yogurt (150g)".
    const OffFood& f = picked->food;
    const int g = picked->grams;
    const QString name = QStringLiteral("%1 (%2g)").arg(f.name).arg(g);
    const QString slotKey = *slot;
    co_await saveAndClose(name, scaledPortion(f.kcal100, g), scaledPortion(f.protein100, g),
                          scaledPortion(f.carbs100, g), scaledPortion(f.fat100, g), slotKey);
}

QCoro::Task<> PlanAddSheet::onRecipeTap(RecipeSuggestion recipe)
{
    QPointer<PlanAddSheet> self = this;
    const std::optional<bool> answer = co_await showRecipeDetail(this, recipe);
    if (!self)
        co_return;
    // A dismissed detail view gives no answer and counts the same as a refusal.
    if (!answer.value_or(false)) {
        Q_EMIT flowFinished();
        co_return;
    }
    const std::optional<QString> slot = co_await askMealSlot();
    if (!self)
        co_return;
    if (!slot) {
        Q_EMIT flowFinished();
        co_return;
    }
    const QString slotKey = *slot;
    // A recipe is saved with its own figures as they stand; no amount is asked for, unlike with a
    // food.
    co_await saveAndClose(recipe.name, recipe.kcal, recipe.protein, recipe.carbs, recipe.fat, slotKey);
}

// Shows the five slots in a second sheet and returns the key of the one tapped, or nothing when it
// is dismissed. After the wait it uses only the result and no member, so it can finish even if
// this sheet has gone; the callers make that check.
QCoro::Task<std::optional<QString>> PlanAddSheet::askMealSlot()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("planSlotChoice"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 8, 16, 16);
    col->addWidget(new SheetDragHandle(content), 0, Qt::AlignHCenter);
    col->addWidget(StyledText::label(QStringLiteral("In quale pasto?"), 16, 800, AppColors::text,
                                     content, StyledText::Option::fontInSheet));
    for (const auto& [key, label] : addSheetSlots()) {
        auto* b = new QPushButton(label, content);
        b->setObjectName(QStringLiteral("planSlot_") + key);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; color: %1; background: transparent; border: none;"
                                        " padding: 12px 4px; font-size: 14px; }")
                             .arg(addSheetHex(AppColors::text)));
        const QString k = key;
        connect(b, &QAbstractButton::clicked, content, [content, k] {
            // Runs through a queued connection, so the sheet closes only after the button has
            // finished handling its click. The key passed to close() comes back as the result
            // awaited below.
            if (AppSheet* s = AppSheet::of(content))
                s->close(k);
        }, Qt::QueuedConnection);
        col->addWidget(b);
    }
    const QVariant result = co_await showAppBottomSheet(this, content, AppColors::surface);
    if (!result.isValid() || result.toString().isEmpty())
        co_return std::nullopt;
    co_return result.toString();
}

// The common end of all flows. On failure it shows the error and leaves the sheet open, so another
// attempt is possible. On success it has the plan reloaded and closes the sheet with true.
QCoro::Task<> PlanAddSheet::saveAndClose(QString name, int calories, int protein, int carbs, int fat, QString slot)
{
    QPointer<PlanAddSheet> self = this;
    // The container and the host are taken into locals because they are needed after the wait,
    // when members can no longer be read if the sheet was destroyed.
    ProviderContainer& c = m_container;
    const DietHost host = m_host;
    std::shared_ptr<ClientWorkoutOps> service = c.read(clientWorkoutOpsProvider);
    std::exception_ptr failure;
    try {
        // The service takes carbs second and protein last, not in the order of this method's own
        // parameters. All four figures are ints, so a swap would compile without complaint.
        co_await service->addMealToPlan(calories, carbs, m_dayIndex, fat, name, slot, protein);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self) {
            if (OverlayHost* overlay = OverlayHost::of(this))
                overlay->showSnack(QStringLiteral("Errore: ") + DietWizardShell::errorText(failure), false, 4000);
            Q_EMIT flowFinished();
        }
        co_return;
    }
    // Done before the check on the sheet: the meal is stored by now, so the plan has to be
    // refreshed even if the sheet was closed in the meantime.
    if (host.weeklyMealPlan)
        c.invalidate(*host.weeklyMealPlan);
    if (!self)
        co_return;
    // Emitted before close(), since closing may end this widget's life.
    Q_EMIT flowFinished();
    if (AppSheet* s = AppSheet::of(this))
        s->close(true);
}

// Hands the scanner's result to the barcode or the photo flow, which then take care of
// flowFinished themselves. An unknown kind or an empty payload ends the flow here.
QCoro::Task<> PlanAddSheet::openScanner()
{
    QPointer<PlanAddSheet> self = this;
    const std::optional<ScanResult> scan = co_await CameraScannerModal::show(this, m_container);
    if (!self)
        co_return;
    if (!scan) {
        Q_EMIT flowFinished();
        co_return;
    }
    if (scan->kind == QLatin1String("barcode") && !scan->code.isEmpty())
        co_await handleBarcodeResult(scan->code);
    else if (scan->kind == QLatin1String("photo") && !scan->bytes.isEmpty())
        co_await handlePhotoResult(scan->bytes);
    else
        Q_EMIT flowFinished();
}

QCoro::Task<> PlanAddSheet::handlePhotoResult(QByteArray bytes)
{
    QPointer<PlanAddSheet> self = this;
    // Closed through its own handle on every path, whatever became of the sheet.
    AnalyzingOverlay overlay = AnalyzingOverlay::open(this, QStringLiteral("Analizzando il pasto..."));
    // The shared pointer lives in the coroutine's frame and keeps the service alive until the
    // request is over, even if the sheet or the provider lets go of it.
    std::shared_ptr<ClientWorkoutOps> service = m_container.read(clientWorkoutOpsProvider);
    std::optional<QJsonObject> reply;
    try {
        reply = co_await service->scanMeal(bytes);
    } catch (...) {
        // The error goes only to the log. The reply stays empty, and that is what the code after
        // the overlay is closed treats as a failure.
        qDebug().noquote() << "[Diet] plan photo analysis failed:" << exceptionText(std::current_exception());
    }
    overlay.close();
    if (!self)
        co_return;
    if (!reply) {
        if (OverlayHost* host = OverlayHost::of(this))
            host->showSnack(QStringLiteral("Scansione fallita, riprova"), false, 4000);
        Q_EMIT flowFinished();
        co_return;
    }
    const QJsonValue data = reply->value(QStringLiteral("data"));
    // The fields may sit in a "data" object or directly in the reply; both forms are read the same
    // way from here on.
    const QJsonObject d = data.isObject() ? data.toObject() : *reply;
    const QJsonValue nameValue = addSheetFirst(d, {"meal_name", "name"});
    // The default name is used only when both keys are absent or null. Going through QVariant also
    // turns a numeric name into text.
    const QString name = nameValue.isUndefined() ? QStringLiteral("Pasto scansionato")
                                                 : nameValue.toVariant().toString();
    // These are totals for the whole scanned meal, so they are saved without asking for grams or
    // scaling. The total_ keys win over the short ones when both are present.
    const int kcal = addSheetRounded(addSheetFirst(d, {"total_kcal", "cals"}));
    const int protein = addSheetRounded(addSheetFirst(d, {"total_protein", "protein"}));
    const int carbs = addSheetRounded(addSheetFirst(d, {"total_carbs", "carbs"}));
    const int fat = addSheetRounded(addSheetFirst(d, {"total_fat", "fat"}));
    const std::optional<QString> slot = co_await askMealSlot();
    if (!self)
        co_return;
    if (!slot) {
        Q_EMIT flowFinished();
        co_return;
    }
    const QString slotKey = *slot;
    co_await saveAndClose(name, kcal, protein, carbs, fat, slotKey);
}

QCoro::Task<> PlanAddSheet::handleBarcodeResult(QString code)
{
    QPointer<PlanAddSheet> self = this;
    AnalyzingOverlay overlay = AnalyzingOverlay::open(this, QStringLiteral("Cercando prodotto…"));
    std::shared_ptr<ClientWorkoutOps> service = m_container.read(clientWorkoutOpsProvider);
    std::optional<QJsonObject> reply;
    try {
        reply = co_await service->lookupBarcode(code);
    } catch (...) {
        qDebug().noquote() << "[Diet] plan barcode lookup failed:" << exceptionText(std::current_exception());
    }
    overlay.close();
    if (!self)
        co_return;
    const QString status = reply ? reply->value(QStringLiteral("status")).toString() : QString();
    // A status of "not_found" wins even if the found flag is true. "success" is enough without the
    // flag, and with any other status or none the flag decides. Testing reply here is also what
    // makes it valid to dereference further down.
    const bool found = reply && status != QLatin1String("not_found") &&
                       (status == QLatin1String("success") || reply->value(QStringLiteral("found")).toBool());
    if (!found) {
        if (OverlayHost* host = OverlayHost::of(this))
            host->showSnack(QStringLiteral("Prodotto non trovato per ") + code, false, 4000);
        Q_EMIT flowFinished();
        co_return;
    }
    const QJsonValue data = reply->value(QStringLiteral("data"));
    const QJsonValue product = reply->value(QStringLiteral("product"));
    // The product is looked for under "data", then under "product", and last in the reply itself.
    const QJsonObject p = data.isObject() ? data.toObject() : product.isObject() ? product.toObject() : *reply;
    const QJsonValue per100 = p.value(QStringLiteral("per_100g"));
    // Without a per_100g object the nutrients are read from the product, and those figures are
    // then taken as values per 100 g.
    const QJsonObject n = per100.isObject() ? per100.toObject() : p;
    // The serving size comes first and the package weight is only tried when there is no readable
    // serving. A serving of "37,5" gives 37 g.
    std::optional<int> portion = addSheetCut(p.value(QStringLiteral("serving_quantity")));
    if (!portion)
        portion = addSheetCut(p.value(QStringLiteral("package_weight")));
    OffFood food;
    const QJsonValue name = addSheetFirst(p, {"name", "product_name"});
    food.name = name.isUndefined() ? QStringLiteral("Prodotto") : name.toVariant().toString();
    const QJsonValue brand = addSheetFirst(p, {"brand", "brands"});
    food.brand = brand.isUndefined() ? QString() : brand.toVariant().toString();
    food.kcal100 = addSheetRounded(addSheetFirst(n, {"cals", "calories", "energy_kcal"}));
    food.protein100 = addSheetRounded(addSheetFirst(n, {"protein", "proteins"}));
    food.carbs100 = addSheetRounded(addSheetFirst(n, {"carbs", "carbohydrates"}));
    food.fat100 = addSheetRounded(addSheetFirst(n, {"fat", "fats"}));
    // The picker needs a positive amount, so a missing, zero or negative one becomes 100 g. That
    // includes a fraction below one gram, which was already cut to 0.
    const int grams = portion.value_or(100) > 0 ? portion.value_or(100) : 100;
    co_await onFoodTap(food, grams);
}
