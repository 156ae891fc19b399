/*
 * Lets the user search foods, read their facts, pick several and carry the picks into a recap
 * sheet. Typed text goes to FoodSearchRun, whose signals refill the list model and call render. A
 * click on a row's icon toggles the pick in the shared FoodSelection, while a click elsewhere on
 * the row opens the detail sheet, which can make the same toggle. The model and delegate show
 * picks by asking the search sheet through SelectedRole. After the recap, the sheet either closes
 * with a snack or stays open and shows how many foods failed.
 */
#include "features/nutrition/food_search_sheet.h"

#include "core/theme/theme.h"
#include "core/utils/image_urls.h"
#include "features/live/websocket_service.h"
#include "features/nutrition/batch_portion_sheet.h"
#include "features/nutrition/diet_figures.h"
#include "features/nutrition/diet_sheet.h"
#include "features/nutrition/food_search_run.h"
#include "features/workouts/client_workout_ops.h"
#include "features/workouts/workout_ops_provider.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_image.h"
#include "kit/net_image_loader.h"
#include "kit/primary_button.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

// The search sheet reads this once, when it is built, whereas the service below is read again at
// each search.
const Provider<TimerSource> foodSearchTimersProvider{
    QStringLiteral("foodSearchTimersProvider"),
    [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};

const Provider<FoodSearchService> foodSearchServiceProvider{
    QStringLiteral("foodSearchServiceProvider"), [](ProviderContainer& c) {
        auto service = std::make_shared<FoodSearchService>();
        ProviderContainer* container = &c;
        service->search = [container](QString query) -> QCoro::Task<QList<OffFood>> {
            // Read per search: the service follows the session.
            std::shared_ptr<ClientWorkoutOps> ops = container->read(clientWorkoutOpsProvider);
            // ops stays in the coroutine frame until searchFoods has answered, so a session change
            // in the middle of a search can't release it here.
            co_return co_await searchFoods(query, foodBackendOf(ops));
        };
        return service;
    }};

// Scans in order with sameFood as the identity test and returns the first match, or -1 when the
// food isn't picked. The position holds only until entries changes, so callers use it at once.
int FoodSelection::indexOf(const OffFood& food) const
{
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries[i]->food.sameFood(food))
            return int(i);
    return -1;
}

namespace {

constexpr int kFoodThumbSide = 44;
constexpr int kFoodRowHeight = 76;
// The gap belongs to the item: a row is 76 + 8 = 84 pixels high, and both paint and toggleRect cut
// the last 8 off to get the card.
constexpr int kFoodRowGap = 8;

QString foodMacroLine(const OffFood& f)
{
    return QStringLiteral("P%1 · C%2 · G%3").arg(f.protein100).arg(f.carbs100).arg(f.fat100);
}

// Returns an empty string when there is no usable picture. The model uses the result both as the
// load key and to find the rows of a finished load, so the same food must give the same text each
// time.
QString foodThumbUrl(const OffFood& f)
{
    const std::optional<QString> resolved = resolveImageUrl(f.imageUrl);
    if (!resolved)
        return {};
    return netImageUrl(resolved, NetImageSize::thumb).value_or(QString());
}

} // namespace

FoodResultModel::FoodResultModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

// The reset makes attached views drop their indexes and read every row again. m_requested is left
// as it is, so addresses asked for under an earlier result list still count as asked.
void FoodResultModel::setFoods(QList<OffFood> foods)
{
    beginResetModel();
    m_foods = std::move(foods);
    endResetModel();
}

void FoodResultModel::setSelectedTest(std::function<bool(const OffFood&)> test)
{
    m_selected = std::move(test);
    selectionChanged();
}

// Tells views to ask for SelectedRole again on all rows, without touching the foods. With 30 foods
// the range is rows 0 to 29; an empty list is skipped because its last row would be -1 and give an
// invalid index.
void FoodResultModel::selectionChanged()
{
    if (!m_foods.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_foods.size()) - 1), {SelectedRole});
}

int FoodResultModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: only the invisible root has rows, so a valid parent reports none.
    return parent.isValid() ? 0 : int(m_foods.size());
}

QVariant FoodResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_foods.size())
        return {};
    const OffFood& f = m_foods[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case FoodNameRole:
        return f.name;
    case BrandRole:
        return f.brand;
    case MacroLineRole:
        return foodMacroLine(f);
    case SelectedRole:
        // Until a test is set, every row counts as not picked.
        return m_selected ? m_selected(f) : false;
    case ThumbRole: {
        const QString url = foodThumbUrl(f);
        if (url.isEmpty())
            return {};
        // 44 * 2 = 88 pixels a side, which gives a display of double density enough detail for the
        // 44-pixel thumbnail.
        const QSize side(kFoodThumbSide * 2, kFoodThumbSide * 2);
        std::shared_ptr<ImageLoader> loader = ImageLoader::shared();
        const QImage image = loader->cached(url, side);
        if (!image.isNull())
            return image;
        // Painting asks for this role again and again, so the set limits each address to one load
        // per model. The row shows the fallback glyph until the callback below announces the
        // image, and the next read then finds it in the loader's cache.
        if (!m_requested.contains(url)) {
            m_requested.insert(url);
            QPointer<const FoodResultModel> self = this;
            // data() is const, but the loader is given a non-const model and the signal must be
            // emitted on one, hence the casts here and in the callback.
            loader->load(url, side, const_cast<FoodResultModel*>(this), [self, url](const ImageResult& r) {
                if (!self || !r.ok())
                    return;
                auto* model = const_cast<FoodResultModel*>(self.data());
                // Rows are looked up by address, not by a remembered number, because setFoods may
                // have replaced the list during the load. Foods that share a picture are all
                // refreshed, and if none is left nothing happens.
                for (int i = 0; i < model->m_foods.size(); ++i)
                    if (foodThumbUrl(model->m_foods[i]) == url)
                        Q_EMIT model->dataChanged(model->index(i), model->index(i), {ThumbRole});
            });
        }
        return {};
    }
    default:
        return {};
    }
}

FoodResultDelegate::FoodResultDelegate(Style style, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_style(style)
{
}

// Used by paint to place the icon and by the sheet's event filter to tell a pick from a click on
// the row, so drawing and hit area move together. A row at 0,0 of 400 by 84 gives a card of 400 by
// 76 and a square at x = 399 - 12 - 28 = 359, y = 37 - 14 = 23.
QRect FoodResultDelegate::toggleRect(const QRect& row)
{
    const QRect card = row.adjusted(0, 0, 0, -kFoodRowGap);
    return QRect(card.right() - 12 - 28, card.center().y() - 14, 28, 28);
}

QSize FoodResultDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The height is the same for every row, which the view's uniform item sizes depend on. The
    // width of 400 stands in when the option carries none.
    return {option.rect.width() > 0 ? option.rect.width() : 400, kFoodRowHeight + kFoodRowGap};
}

void FoodResultDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The inset of 0.7 is half the 1.4 selection pen, so the stroke stays within the card and
    // isn't cut at the item's edge.
    const QRectF card = QRectF(option.rect.adjusted(0, 0, 0, -kFoodRowGap)).adjusted(0.7, 0.7, -0.7, -0.7);
    const bool selected = m_style == Style::selectable && index.data(FoodResultModel::SelectedRole).toBool();
    QPainterPath shape;
    shape.addRoundedRect(card, 14, 14);
    if (selected) {
        p->fillPath(shape, AppColors::withOpacity(AppColors::primary, 0.12));
        p->setPen(QPen(AppColors::withOpacity(AppColors::primary, 0.6), 1.4));
        p->drawPath(shape);
    } else {
        p->fillPath(shape, AppColors::white(0.04));
    }

    // Thumbnail, or the meal glyph.
    const QRectF thumb(card.left() + 12, card.center().y() - kFoodThumbSide / 2.0, kFoodThumbSide, kFoodThumbSide);
    QPainterPath thumbShape;
    thumbShape.addRoundedRect(thumb, 10, 10);
    p->fillPath(thumbShape, AppColors::white(0.06));
    const QImage image = index.data(FoodResultModel::ThumbRole).value<QImage>();
    if (!image.isNull()) {
        p->save();
        p->setClipPath(thumbShape);
        // Scales the picture to cover the square while keeping its proportions, then centres it;
        // the clip removes the overflow. An 80 by 40 image becomes 88 by 44 and loses 22 pixels on
        // each side.
        const QSizeF scaled = QSizeF(image.size()).scaled(thumb.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(thumb.center().x() - scaled.width() / 2, thumb.center().y() - scaled.height() / 2,
                            scaled.width(), scaled.height());
        p->drawImage(target, image);
        p->restore();
    } else {
        IconsaxIcon::paint(*p, thumb.center() - QPointF(11, 11), QStringLiteral("meal"), 22, AppColors::grey500);
    }

    const qreal textLeft = thumb.right() + 12;
    // Mirrors toggleRect: 12 of margin and 28 of icon, plus 10 of air. For an item 400 wide the
    // text runs from 68.7 to 349.3, so 280.6 pixels. The floor of 40 on the next line keeps very
    // narrow rows from getting a zero or negative width.
    const qreal textRight = card.right() - 12 - 28 - 10;
    const qreal width = std::max<qreal>(40, textRight - textLeft);
    const QString name = index.data(FoodResultModel::FoodNameRole).toString();
    const QString brand = index.data(FoodResultModel::BrandRole).toString();
    QFont nameFont = AppTheme::font(14, 600);
    QFont smallFont = AppTheme::font(12, 400);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF smallMetrics(smallFont);

    // The energy and macro figures come straight from the food, not through a role. With another
    // model class the pointer stays null and that line is left out, though its height is still
    // counted in the block.
    const OffFood* food = nullptr;
    if (auto* model = qobject_cast<const FoodResultModel*>(index.model()))
        food = &model->foods()[index.row()];

    QStringList lines;
    // The name on two lines at most.
    const QString elided = nameMetrics.elidedText(name, Qt::ElideRight, width * 2 - 8);
    const qreal nameHeight = nameMetrics.horizontalAdvance(elided) > width ? nameMetrics.height() * 2
                                                                           : nameMetrics.height();
    qreal blockHeight = nameHeight + smallMetrics.height() + 2;
    if (!brand.isEmpty())
        blockHeight += smallMetrics.height();
    // The lines are measured first so that the whole block, with or without a brand, sits centred
    // on the card.
    qreal y = card.center().y() - blockHeight / 2;
    p->setFont(nameFont);
    p->setPen(AppColors::text);
    p->drawText(QRectF(textLeft, y, width, nameHeight), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, elided);
    y += nameHeight;
    p->setFont(smallFont);
    if (!brand.isEmpty()) {
        p->setPen(AppColors::textSecondary);
        p->drawText(QRectF(textLeft, y, width, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    smallMetrics.elidedText(brand, Qt::ElideRight, width));
        y += smallMetrics.height();
    }
    y += 2;
    if (food) {
        qreal x = textLeft;
        QString kcal = QString::number(food->kcal100) + QStringLiteral(" kcal");
        QString macros = m_style == Style::selectable
                             ? foodMacroLine(*food)
                             : QStringLiteral("· P %1 · C %2 · G %3 (per 100g)")
                                   .arg(food->protein100)
                                   .arg(food->carbs100)
                                   .arg(food->fat100);
        QFont kcalFont = AppTheme::font(12, 700);
        p->setFont(kcalFont);
        p->setPen(AppColors::primary);
        // drawText with a point takes the baseline, so the ascent is added to the line's top. All
        // three pieces use the ascent of the 12-pixel regular font and so share one baseline,
        // whatever their own size or weight.
        p->drawText(QPointF(x, y + smallMetrics.ascent()), kcal);
        x += QFontMetricsF(kcalFont).horizontalAdvance(kcal) + 8;
        p->setFont(smallFont);
        p->setPen(AppColors::grey300);
        p->drawText(QPointF(x, y + smallMetrics.ascent()), macros);
        x += smallMetrics.horizontalAdvance(macros) + 6;
        if (m_style == Style::selectable) {
            QFont tiny = AppTheme::font(10, 400);
            p->setFont(tiny);
            p->setPen(AppColors::grey600);
            p->drawText(QPointF(x, y + smallMetrics.ascent()), QStringLiteral("/100g"));
        }
    }

    // Selection icon: a filled check when picked, an outlined plus otherwise; a chevron in the picker.
    const QRectF icon = toggleRect(option.rect);
    if (m_style == Style::selectable) {
        const QRectF circle = icon.adjusted(3, 3, -3, -3);
        if (selected) {
            p->setPen(Qt::NoPen);
            p->setBrush(AppColors::primary);
            p->drawEllipse(circle);
            p->setPen(QPen(AppColors::background, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF c = circle.center();
            p->drawPolyline(QPolygonF{c + QPointF(-5, 0), c + QPointF(-1.5, 3.5), c + QPointF(5, -4)});
        } else {
            p->setBrush(Qt::NoBrush);
            p->setPen(QPen(AppColors::grey500, 1.6));
            p->drawEllipse(circle);
            const QPointF c = circle.center();
            p->setPen(QPen(AppColors::grey300, 1.8, Qt::SolidLine, Qt::RoundCap));
            p->drawLine(c + QPointF(-5, 0), c + QPointF(5, 0));
            p->drawLine(c + QPointF(0, -5), c + QPointF(0, 5));
        }
    } else {
        const QPointF c = icon.center();
        p->setPen(QPen(AppColors::grey500, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p->drawPolyline(QPolygonF{c + QPointF(-3, -6), c + QPointF(3, 0), c + QPointF(-3, 6)});
    }
    p->restore();
}

QString formatFoodGrams(std::optional<double> value)
{
    if (!value)
        return QStringLiteral("—");
    const int decimals = *value < 10 ? 1 : 0;
    return QString::number(*value, 'f', decimals) + QStringLiteral(" g");
}

// Takes grams and shows milligrams: 0.4 becomes "400 mg".
QString formatFoodMilligrams(std::optional<double> value)
{
    if (!value)
        return QStringLiteral("—");
    return QString::number(dietfig::roundedHalfAway(*value * 1000)) + QStringLiteral(" mg");
}

// ---------------------------------------------------------------------------------------------

FoodDetailSheet::FoodDetailSheet(OffFood food, bool selected, std::function<void()> onToggle,
                                 QWidget* parent)
    : QWidget(parent)
    , m_food(std::move(food))
    , m_onToggle(std::move(onToggle))
    , m_toggle(nullptr)
{
    setObjectName(QStringLiteral("foodDetailSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("foodDetailClose"));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    close->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; font-size: 16px; }").arg(AppColors::text.name()));
    close->setCursor(Qt::PointingHandCursor);
    // Closes with an empty result and without calling m_onToggle, so the selection stays as it
    // was.
    connect(close, &QToolButton::clicked, this, [this] { closeDietSheet(this, QVariant()); });
    header->addWidget(close);
    header->addWidget(StyledText::label(QStringLiteral("Valori nutrizionali"), 17, 700,
                                        AppColors::text, this, StyledText::Option::paletteColour),
                      1);
    header->addWidget(StyledText::label(QStringLiteral("per 100g"), 12, 400, AppColors::grey500,
                                        this, StyledText::Option::paletteColour));
    column->addLayout(header);

    auto* identity = new QHBoxLayout;
    identity->setSpacing(14);
    NetImageParams params;
    params.url = resolveImageUrl(m_food.imageUrl);
    params.size = NetImageSize::thumb;
    params.width = 80;
    params.height = 80;
    params.fit = ImageFit::cover;
    params.cornerRadius = 14;
    params.backgroundColor = AppColors::white(0.06);
    params.fallback = new IconsaxIcon(QStringLiteral("meal"), 32, AppColors::grey500);
    auto* picture = new NetImage(params, this);
    picture->setFixedSize(80, 80);
    identity->addWidget(picture);
    auto* names = new QVBoxLayout;
    auto* name = StyledText::label(m_food.name, 16, 700, AppColors::text, this,
                                   StyledText::Option::paletteColour);
    name->setObjectName(QStringLiteral("foodDetailName"));
    name->setWordWrap(true);
    names->addWidget(name);
    if (!m_food.brand.isEmpty())
        names->addWidget(StyledText::label(m_food.brand, 13, 400, AppColors::textSecondary, this,
                                           StyledText::Option::paletteColour));
    names->addStretch(1);
    identity->addLayout(names, 1);
    column->addLayout(identity);

    // The main macros are plain integers and always have a figure; the optional nutrients go
    // through formatFoodGrams, which can answer with a dash.
    const auto g = [](int v) { return QString::number(v) + QStringLiteral(" g"); };
    // The braced list is evaluated from left to right, so m_rows records the rows in the order in
    // which they are shown. They are built before detailSection runs and hence before the title is
    // added to m_sections.
    column->addWidget(detailSection(
        QStringLiteral("ENERGIA & MACRO"),
        {detailRow(QStringLiteral("Energia"), QString::number(m_food.kcal100) + QStringLiteral(" kcal"),
                   AppColors::primary, true),
         detailRow(QStringLiteral("Proteine"), g(m_food.protein100), AppColors::summaryProtein),
         detailRow(QStringLiteral("Carboidrati"), g(m_food.carbs100), AppColors::summaryCarbs),
         detailRow(QStringLiteral("  di cui zuccheri"), formatFoodGrams(m_food.sugars100), AppColors::grey500),
         detailRow(QStringLiteral("Grassi"), g(m_food.fat100), AppColors::macroCarbs),
         detailRow(QStringLiteral("  di cui saturi"), formatFoodGrams(m_food.saturatedFat100), AppColors::grey500),
         detailRow(QStringLiteral("Fibre"), formatFoodGrams(m_food.fiber100), AppColors::grey500)}));
    // Without a sodium value the whole section is left out, where the optional nutrients above
    // keep their row and show a dash.
    if (m_food.sodium100)
        column->addWidget(detailSection(
            QStringLiteral("SALI"),
            {detailRow(QStringLiteral("Sodio"), formatFoodMilligrams(m_food.sodium100), AppColors::grey500)}));

    auto* note = StyledText::label(
        QStringLiteral(
            "Dati forniti da OpenFoodFacts. I valori non disponibili sono indicati con \"—\"."),
        11, 400, AppColors::grey600, this, StyledText::Option::paletteColour);
    QFont italic = note->font();
    italic.setItalic(true);
    note->setFont(italic);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addStretch(1);

    m_toggle = new PrimaryButton(selected ? QStringLiteral("Rimuovi") : QStringLiteral("Aggiungi"),
                                 [this] {
                                     if (m_onToggle)
                                         m_onToggle();
                                 },
                                 this);
    m_toggle->setObjectName(QStringLiteral("foodDetailToggle"));
    m_toggle->setIcon(QIcon());
    // The wording is settled by the state at opening and isn't updated afterwards; the toggle
    // handed in by openFoodDetail closes this sheet, so a changed pick is seen on the next
    // opening.
    m_toggle->setLabel((selected ? QStringLiteral("−  ") : QStringLiteral("+  "))
                       + (selected ? QStringLiteral("Rimuovi") : QStringLiteral("Aggiungi")));
    m_toggle->setFullWidth(true);
    column->addWidget(m_toggle);
}

// Builds a caption over a rounded panel and moves the given rows into it. The title also goes into
// m_sections, a plain record of what is shown.
QWidget* FoodDetailSheet::detailSection(const QString& title, const QList<QWidget*>& rows)
{
    m_sections << title;
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* caption = StyledText::label(title, 11, 700, AppColors::grey500, box,
                                      StyledText::Option::paletteColour);
    column->addWidget(caption);
    auto* panel = new QWidget(box);
    panel->setObjectName(QStringLiteral("foodDetailPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    // The object name in the selector keeps the background off the labels inside the panel.
    // HexArgb is needed because QColor's default name drops the alpha, which would turn the faint
    // white into a solid colour.
    panel->setStyleSheet(QStringLiteral("#foodDetailPanel { background: %1; border-radius: 14px; }")
                             .arg(AppColors::white(0.04).name(QColor::HexArgb)));
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(14, 10, 14, 10);
    inner->setSpacing(8);
    for (QWidget* r : rows) {
        // detailRow creates its rows without a parent; from here on the panel owns and deletes
        // them.
        r->setParent(panel);
        inner->addWidget(r);
    }
    column->addWidget(panel);
    return box;
}

// Returns a widget without a parent, so the caller must adopt it, as detailSection does. The label
// and value are also appended to m_rows, and an invalid colour falls back to the normal text
// colour.
QWidget* FoodDetailSheet::detailRow(const QString& label, const QString& value, const QColor& color,
                                    bool bold)
{
    m_rows.append({label, value});
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* l =
        StyledText::label(label, 14, 400, AppColors::text, row, StyledText::Option::paletteColour);
    l->setTextFormat(Qt::PlainText);
    line->addWidget(l, 1);
    auto* v =
        StyledText::label(value, 14, bold ? 700 : 500, color.isValid() ? color : AppColors::text,
                          row, StyledText::Option::paletteColour);
    v->setObjectName(QStringLiteral("foodDetailValue"));
    line->addWidget(v);
    return row;
}

// ---------------------------------------------------------------------------------------------

std::function<QCoro::Task<QList<OffFood>>(QString query)>
foodServiceSearch(ProviderContainer& container)
{
    // Only a reference to the container is captured, so the container must live as long as the
    // returned callable can be run. A failure in the service passes through the await and ends in
    // the catch of FoodSearchRun::run.
    return [&container](QString query) -> QCoro::Task<QList<OffFood>> {
        // Held for the whole search.
        const std::shared_ptr<FoodSearchService> service =
            container.read(foodSearchServiceProvider);
        QList<OffFood> found = co_await service->search(query);
        co_return found;
    };
}

FoodSearchSheet::FoodSearchSheet(ProviderContainer& container, DietHost host, QWidget* parent,
                                 QString mealType)
    : QWidget(parent)
    , m_container(container)
    , m_host(std::move(host))
    , m_mealType(std::move(mealType))
    , m_search(new FoodSearchRun(container.read(foodSearchTimersProvider), kDebounce,
                                 foodServiceSearch(container),
                                 QStringLiteral("[Diet] food search failed:"), this))
    , m_selection(std::make_shared<FoodSelection>())
    , m_field(new QLineEdit(this))
    , m_clear(new QToolButton(m_field))
    , m_spinner(new ProgressRing(26, 2.5, AppColors::primary, this))
    , m_messageLabel(StyledText::label({}, 14, 400, AppColors::grey500, this,
                                       StyledText::Option::paletteColour))
    , m_list(new QListView(this))
    , m_model(new FoodResultModel(this))
    , m_unloggedLabel(
          StyledText::label({}, 13, 500, AppColors::amber, this, StyledText::Option::paletteColour))
    , m_continue(new PrimaryButton(this))
{
    setObjectName(QStringLiteral("foodSearchSheet"));
    prepareFoodCatalogue();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new IconsaxIcon(QStringLiteral("lens"), 20, AppColors::primary, this));
    header->addWidget(StyledText::label(QStringLiteral("Cerca alimento"), 18, 700, AppColors::text,
                                        this, StyledText::Option::paletteColour),
                      1);
    header->addWidget(StyledText::label(QStringLiteral("via OpenFoodFacts"), 11, 400,
                                        AppColors::grey600, this,
                                        StyledText::Option::paletteColour));
    column->addLayout(header);

    m_field->setObjectName(QStringLiteral("foodSearchField"));
    m_field->setPlaceholderText(QStringLiteral("Es. pasta barilla, petto di pollo, yogurt…"));
    m_field->setMinimumHeight(46);
    // The lens and the clear button are children laid over the field, so 30 pixels on either side
    // keep the typed text from running under them.
    m_field->setTextMargins(30, 0, 30, 0);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border-radius: 14px; color: %2; "
                                          "padding: 0 8px; font-size: 14px; border: 1px solid %3; }")
                               .arg(AppColors::white(0.06).name(QColor::HexArgb), AppColors::text.name(),
                                    AppColors::white(0.08).name(QColor::HexArgb)));
    auto* lens = new IconsaxIcon(QStringLiteral("lens"), 18, AppColors::grey500, m_field);
    lens->setObjectName(QStringLiteral("foodSearchLens"));
    lens->move(12, 14);
    m_clear->setObjectName(QStringLiteral("foodSearchClear"));
    m_clear->setText(QStringLiteral("✕"));
    m_clear->setAutoRaise(true);
    m_clear->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; font-size: 16px; }").arg(AppColors::text.name()));
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setFixedSize(28, 28);
    m_clear->hide();
    // The clearing still fires textChanged, which hides this button. The old results stay until
    // the wait ends and the run finds the text too short.
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_field->clear(); // textEdited does not fire on clear(): pass it on ourselves
        onChanged(QString());
    });
    m_field->installEventFilter(this);
    // textChanged also covers changes made by code, so the button follows the real content. The
    // search below listens to textEdited, which only the user's editing fires.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_clear->setVisible(!t.isEmpty());
    });
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& t) { onChanged(t); });
    // The run already holds the current text, because each edit was passed on at once and only the
    // search itself waits.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_search->searchNow(); });
    connect(m_search, &FoodSearchRun::foodsChanged, this,
            [this] { m_model->setFoods(m_search->foods()); });
    connect(m_search, &FoodSearchRun::stateChanged, this, &FoodSearchSheet::render);
    // Only runs that reached the service are passed on; finished(false), for a text under two
    // characters, stops here.
    connect(m_search, &FoodSearchRun::finished, this, [this](bool searched) {
        if (searched)
            Q_EMIT searchFinished();
    });
    column->addWidget(m_field);

    m_spinner->setObjectName(QStringLiteral("foodSearchSpinner"));
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_messageLabel->setObjectName(QStringLiteral("foodSearchMessage"));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    column->addWidget(m_messageLabel);

    m_list->setObjectName(QStringLiteral("foodSearchResults"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new FoodResultDelegate(FoodResultDelegate::Style::selectable, m_list));
    // Lets the view measure one row and use that size for all. Together with the batches of 30
    // below it keeps long result lists from being laid out in one go.
    m_list->setUniformItemSizes(true);
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(30);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view's own selection is off because picks live in m_selection, outlast a new search and
    // reach the delegate through SelectedRole.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // Mouse events of a scroll area arrive at its viewport, so a filter on the list itself
    // wouldn't see the clicks.
    m_list->viewport()->installEventFilter(this);
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    m_model->setSelectedTest([this](const OffFood& f) { return isSelected(f); });
    column->addWidget(m_list, 1);

    m_unloggedLabel->setObjectName(QStringLiteral("foodSearchUnlogged"));
    m_unloggedLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(m_unloggedLabel);
    m_continue->setObjectName(QStringLiteral("foodSearchContinue"));
    m_continue->setFullWidth(true);
    // The returned task is dropped; a QCoro task starts at once and carries on without its handle,
    // so the recap still runs to its end.
    m_continue->setAction([this] { openRecap(); });
    column->addWidget(m_continue);
    // Sets the starting visibility: nothing is searched or picked yet, so the spinner, message,
    // failure text and button are all hidden.
    render();
}

FoodSearchSheet::~FoodSearchSheet() = default;

QString FoodSearchSheet::message() const
{
    return m_search->message().value_or(QString());
}

bool FoodSearchSheet::isLoading() const
{
    return m_search->isSearching();
}

int FoodSearchSheet::answersApplied() const
{
    return m_search->answersApplied();
}

int FoodSearchSheet::answersDropped() const
{
    return m_search->answersDropped();
}

// Gives an empty text for zero, the singular for one, and otherwise the count, such as "3 alimenti
// non registrati: riprova".
QString FoodSearchSheet::unloggedText() const
{
    if (m_unlogged <= 0)
        return {};
    return m_unlogged == 1 ? QStringLiteral("1 alimento non registrato: riprova")
                           : QStringLiteral("%1 alimenti non registrati: riprova").arg(m_unlogged);
}

void FoodSearchSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Focus is given on the first showing only, so a later hide and show doesn't pull it back to
    // the field.
    if (m_focused)
        return;
    m_focused = true;
    QPointer<FoodSearchSheet> self = this;
    // Waits for the next turn of the event loop, so that the field is focused after this show
    // event has been handled.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_field->setFocus(Qt::OtherFocusReason);
    });
}

bool FoodSearchSheet::eventFilter(QObject* watched, QEvent* event)
{
    // No layout manages the clear button, so it is placed by hand on each resize. In a field of
    // 360 by 46 the 28-pixel button goes to x = 360 - 28 - 8 = 324 and y = (46 - 28) / 2 = 9.
    if (watched == m_field && event->type() == QEvent::Resize)
        m_clear->move(m_field->width() - m_clear->width() - 8, (m_field->height() - m_clear->height()) / 2);
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* e = static_cast<QMouseEvent*>(event);
        const QModelIndex index = m_list->indexAt(e->position().toPoint());
        if (index.isValid() && e->button() == Qt::LeftButton) {
            // A copy, so the click's work doesn't depend on the model's list, which a new answer
            // can replace.
            const OffFood food = m_model->foods()[index.row()];
            // The 28-pixel icon square grows by 8 on each side to a 44 by 44 target. Only a left
            // release on a row is consumed; everything else goes on to the view.
            if (FoodResultDelegate::toggleRect(m_list->visualRect(index)).adjusted(-8, -8, 8, 8).contains(e->position().toPoint()))
                toggleSelect(food);
            else
                openFoodDetail(food);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FoodSearchSheet::onChanged(const QString& text)
{
    m_search->setText(text);
}

bool FoodSearchSheet::isSelected(const OffFood& food) const
{
    return m_selection->indexOf(food) >= 0;
}

// Unpicking discards the whole entry with anything set on it, and picking again starts a new one.
// The sheet's meal type is written only when it isn't empty, so otherwise the entry keeps its own
// default. render then updates the rows and the button.
void FoodSearchSheet::toggleSelect(const OffFood& food)
{
    const int at = m_selection->indexOf(food);
    if (at >= 0) {
        m_selection->entries.removeAt(at);
    } else {
        auto entry = std::make_shared<SelectedFoodEntry>();
        entry->food = food;
        if (!m_mealType.isEmpty())
            entry->mealType = m_mealType;
        m_selection->entries << entry;
    }
    render();
}

// The food is taken by value because the coroutine is suspended while the facts are open, long
// after the caller's local has gone.
QCoro::Task<> FoodSearchSheet::openFoodDetail(OffFood food)
{
    QPointer<FoodSearchSheet> self = this;
    // The toggle must exist before the sheet it closes, so it finds the sheet through this shared
    // cell, filled right after construction. The QPointer inside turns null if the sheet is
    // deleted first.
    auto holder = std::make_shared<QPointer<FoodDetailSheet>>();
    // The toggle acts on the search sheet, then closes the facts.
    auto toggle = [self, holder, food] {
        if (self)
            self->toggleSelect(food);
        if (*holder)
            closeDietSheet(holder->data(), QVariant());
    };
    auto* sheet = new FoodDetailSheet(food, isSelected(food), toggle);
    *holder = sheet;
    co_await showDietSheet(this, sheet, 0.85, 0.5, 0.95);
}

QCoro::Task<> FoodSearchSheet::openRecap()
{
    if (m_selection->entries.isEmpty())
        co_return;
    QPointer<FoodSearchSheet> self = this;
    // A shared handle of its own, so the counters can still be read after the await.
    std::shared_ptr<FoodSelection> selection = m_selection;
    auto* recap = new BatchPortionSheet(m_container, m_host, selection);
    // Cleared on each opening, so a recap that is closed without logging doesn't report the counts
    // of an earlier one.
    selection->lastLogged = 0;
    selection->lastFailed = 0;
    const QVariant result = co_await showDietSheet(this, recap, 0.85, 0.55, 0.95);
    if (!self)
        co_return;
    if (result.isValid() && result.toBool()) {
        const int logged = selection->lastLogged;
        // Looked up while this sheet is still in place, because the snack is shown after the sheet
        // has been told to close.
        OverlayHost* overlay = OverlayHost::of(this);
        QPointer<OverlayHost> overlayAlive = overlay;
        // Puts the closing off to the next turn of the event loop, so the sheet isn't closed from
        // inside its own coroutine. recapFinished therefore goes out before the sheet closes and
        // the snack appears.
        QTimer::singleShot(0, this, [self, overlayAlive, logged] {
            if (!self)
                return;
            closeDietSheet(self, QVariant());
            if (overlayAlive)
                overlayAlive->showSnack(logged == 1 ? QStringLiteral("1 pasto registrato")
                                                    : QStringLiteral("%1 pasti registrati").arg(logged),
                                        AppColors::surface, 4000);
        });
        Q_EMIT recapFinished();
        co_return;
    }
    // Any other result keeps the sheet and its picks, so the user can try again; the failed count
    // feeds the amber text through render.
    m_unlogged = selection->lastFailed;
    render();
    Q_EMIT recapFinished();
}

// The one place that turns search state and selection into widgets. It runs after each state
// change of the search, each toggle and a recap that leaves the sheet open, and it can be repeated
// freely because it only reads state, apart from resetting m_unlogged.
void FoodSearchSheet::render()
{
    m_spinner->setVisible(m_search->isSearching());
    m_messageLabel->setVisible(!m_search->isSearching() && m_search->message().has_value());
    m_messageLabel->setText(message());
    // Picks aren't stored in the model, so the rows must be told to ask again, or their check
    // marks would stay out of date.
    m_model->selectionChanged();
    const int n = int(m_selection->entries.size());
    m_continue->setVisible(n > 0);
    m_continue->setLabel(n == 1 ? QStringLiteral("Continua con 1 alimento  →")
                                : QStringLiteral("Continua con %1 alimenti  →").arg(n));
    // With no picks left there is nothing to retry, so the failure notice goes too. This must come
    // before the text and visibility below, which read m_unlogged.
    if (n == 0)
        m_unlogged = 0;
    m_unloggedLabel->setText(unloggedText());
    m_unloggedLabel->setVisible(m_unlogged > 0);
}

// The sheet is built without a parent and handed to showDietSheet. Its search keeps a reference to
// the container, which must outlive the sheet.
QCoro::Task<> showFoodSearchSheet(QWidget* context, ProviderContainer& container, DietHost host,
                                  QString mealType)
{
    auto* sheet = new FoodSearchSheet(container, std::move(host), nullptr, std::move(mealType));
    co_await showDietSheet(context, sheet, 0.85, 0.5, 0.95);
}
