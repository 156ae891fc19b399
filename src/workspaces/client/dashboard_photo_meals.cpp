/*
 * Builds the dashboard row that shows a progress photo beside today's meals. The row is made first
 * and both tiles under it; each tile then watches its own provider and updates itself, so neither
 * waits for the other. The meals card swaps the content of one inner layout between spinner,
 * message and entries, while the photo tile keeps its widgets and changes only the url and the
 * camera's visibility. The row holds no data: its width decides the size of the tiles and its own
 * height.
 */
#include "kit/styled_text.h"
#include "workspaces/client/dashboard_card_parts.h"
#include "workspaces/client/dashboard_cards.h"

#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/home_colors.h"
#include "core/theme/theme.h"
#include "features/live/intent_sheets.h"
#include "features/workouts/builder/workout_builder_route.h"
#include "features/workouts/list/workout_list_routes.h"
#include "kit/app_overlay.h"
#include "kit/glass_card.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_avatar.h"
#include "kit/net_image.h"
#include "kit/primary_button.h"
#include "kit/progress_ring.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/dashboard_rules.h"
#include "workspaces/client/gym_invite_sheet.h"
#include "workspaces/client/week_schedule_page.h"

#include <QDate>
#include <QDebug>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

#include <cmath>

namespace dashboard {

namespace {

// The icon set's glyph for a meal type; cutlery ("meal") for any other.
QString mealIconName(const QString& type)
{
    // The match is exact, so the raw "meal_type" must be passed in, not the upper-cased heading
    // made from it.
    if (type == QLatin1String("colazione"))
        return QStringLiteral("salad2");
    if (type == QLatin1String("spuntino_mattina") || type == QLatin1String("spuntino_pomeriggio"))
        return QStringLiteral("drumstick");
    return QStringLiteral("meal");
}

// "PASTI DI OGGI": today's entries of the weekly meal plan.
class TodayMealsCard : public GlassCard {
public:
    // Title and link are laid out once around m_area. The spinner put there stays until onPlan
    // gets a value or an error.
    TodayMealsCard(ProviderContainer& c, QWidget* parent = nullptr)
        : GlassCard(parent)
    {
        setObjectName(QStringLiteral("todayMealsCard"));
        setRadius(24);
        setPadding(14, 14);
        auto* col = contentLayout();
        col->setSpacing(8);
        col->addWidget(StyledText::label(QStringLiteral("PASTI DI OGGI"), 11, 800,
                                         AppColors::textSecondary, this,
                                         StyledText::Option::paletteColour));
        // The stretch of 1 gives m_area the spare height, which keeps the link at the bottom
        // however few meals there are.
        m_area = new QVBoxLayout;
        m_area->setSpacing(0);
        col->addLayout(m_area, 1);
        auto* spinner = new ProgressRing(this);
        spinner->setObjectName(QStringLiteral("mealsSpinner"));
        spinner->setFixedSize(20, 20);
        m_area->addStretch();
        m_area->addWidget(spinner, 0, Qt::AlignCenter);
        m_area->addStretch();
        auto* diet = new QPushButton(QStringLiteral("DIETA  \u203A"), this);
        diet->setObjectName(QStringLiteral("mealsDietLink"));
        diet->setCursor(Qt::PointingHandCursor);
        diet->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px;"
                                           " padding: 8px; font-weight: 800; }")
                                .arg(AppColors::primary.name(),
                                     AppColors::withOpacity(AppColors::primary, 0.12).name(QColor::HexArgb)));
        // The connection ends with the card, but the container is captured by reference and so
        // must outlive it.
        QObject::connect(diet, &QPushButton::clicked, this, [&c] { goTo(c, QStringLiteral("/diet")); });
        col->addWidget(diet);
        // The plan the diet page reads too: a refresh that fails keeps the meals shown, and
        // a read that failed is read again once the server answers.
        c.watch<QJsonObject>(weeklyMealPlanProvider, this,
                             [this](const AsyncValue<QJsonObject>& v) { onPlan(v); });
    }

private:
    void onPlan(const AsyncValue<QJsonObject>& v)
    {
        // The value is tested before the error: a failed refresh that still carries the last plan
        // shows its meals, and only an error with no plan shows the message. With neither, the
        // area stays as it is.
        if (v.value) {
            const QJsonObject plan = v.value->value(QLatin1String("plan")).toObject();
            // The plan is keyed "0" for Monday to "6" for Sunday, while dayOfWeek() runs from 1 to
            // 7: a Wednesday, 3, reads key "2". A day that is missing or not an array counts as a
            // day without meals.
            const QJsonValue today = plan.value(QString::number(QDate::currentDate().dayOfWeek() - 1));
            show(today.isArray() ? mapEntries(today) : QJsonArray());
        } else if (v.hasError()) {
            // Never read: not "no meals", which the plan may well have.
            qDebug().noquote() << "[HomeScreen] meal plan unavailable:" << v.error;
            showUnavailable();
        }
    }

    void clearArea()
    {
        // takeAt hands over the item, and deleting an item does not delete its widget, so both are
        // released. Spacers have no widget. A layout added straight to m_area would leave its
        // widgets behind, which is why each meal is wrapped in an entry widget.
        while (QLayoutItem* item = m_area->takeAt(0)) {
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
    }

    // The message is not final: a plan that arrives later goes through show, which clears it.
    void showUnavailable()
    {
        clearArea();
        m_area->addStretch();
        auto* text =
            StyledText::label(QStringLiteral("Pasti non disponibili"), 12, 500, AppColors::textHint,
                              this, StyledText::Option::paletteColour);
        text->setObjectName(QStringLiteral("mealsUnavailable"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        m_area->addWidget(text, 0, Qt::AlignCenter);
        m_area->addStretch();
    }

    // Rebuilds the whole list on each plan instead of comparing it with the last one. The name
    // hides QWidget::show() inside this class, so a plain show() on the card must be called
    // through QWidget.
    void show(const QJsonArray& meals)
    {
        clearArea();
        if (meals.isEmpty()) {
            m_area->addStretch();
            m_area->addWidget(new IconsaxIcon(QStringLiteral("meal"), 28, AppColors::textHint, this), 0,
                              Qt::AlignCenter);
            auto* none =
                StyledText::label(QStringLiteral("Nessun pasto"), 12, 500, AppColors::textHint,
                                  this, StyledText::Option::paletteColour);
            none->setObjectName(QStringLiteral("mealsEmpty"));
            m_area->addWidget(none, 0, Qt::AlignCenter);
            m_area->addStretch();
            return;
        }
        for (int i = 0; i < meals.size(); ++i) {
            const QJsonObject meal = meals.at(i).toObject();
            // The rule goes above every entry but the first, so three meals get two rules.
            if (i > 0) {
                auto* rule = new QWidget(this);
                rule->setFixedHeight(1);
                rule->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::white(0.06).name(QColor::HexArgb)));
                m_area->addWidget(rule);
            }
            auto* entry = new QWidget(this);
            entry->setObjectName(QStringLiteral("mealEntry"));
            auto* v = new QVBoxLayout(entry);
            v->setContentsMargins(0, 6, 0, 6);
            v->setSpacing(2);
            const QString type = meal.value(QLatin1String("meal_type")).toString();
            // replace() changes the string in place, so it works on a copy and type stays intact
            // for mealIconName: "spuntino_mattina" becomes "SPUNTINO MATTINA".
            QString head = QString(type).replace(QLatin1Char('_'), QLatin1Char(' ')).toUpper();
            // Calories that are missing or not a number read as 0 and leave the heading without a
            // figure. Decimals are cut, not rounded: 350.8 gives "350 kcal".
            const double kcal = meal.value(QLatin1String("calories")).toDouble();
            if (kcal > 0)
                head += QStringLiteral("  ") + QString::number(qint64(kcal)) + QStringLiteral(" kcal");
            auto* headRow = new QHBoxLayout;
            headRow->setSpacing(6);
            auto* icon = new IconsaxIcon(mealIconName(type), 12, AppColors::primary, entry);
            icon->setObjectName(QStringLiteral("mealIcon"));
            headRow->addWidget(icon);
            auto* h = StyledText::label(head, 10, 800, AppColors::primary, entry,
                                        StyledText::Option::paletteColour);
            h->setObjectName(QStringLiteral("mealHead"));
            headRow->addWidget(h, 1);
            v->addLayout(headRow);
            auto* name =
                StyledText::label(meal.value(QLatin1String("meal_name")).toString(), 12, 500,
                                  AppColors::text, entry, StyledText::Option::paletteColour);
            name->setObjectName(QStringLiteral("mealName"));
            // With its width hint ignored, a long meal name takes the width there is instead of
            // widening the card past its half of the row.
            name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            v->addWidget(name);
            m_area->addWidget(entry);
        }
        // Takes the height left over, so the entries gather at the top.
        m_area->addStretch();
    }

    // Holds only what a new plan replaces; title and link lie outside it and survive clearArea.
    QVBoxLayout* m_area;
};

// The progress photo: the favourite, else the first, else a camera icon once the list is known.
class ProgressPhotoTile : public TapArea {
public:
    ProgressPhotoTile(ProviderContainer& c, std::function<void()> onTap, QWidget* parent = nullptr)
        : TapArea(std::move(onTap), parent)
    {
        setObjectName(QStringLiteral("progressPhotoTile"));
        // A plain QWidget subclass paints a style sheet background only with this attribute. The
        // sheet selects by object name, which keeps the background off the children; the name and
        // the selector must change together.
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("QWidget#progressPhotoTile { background: %1; border-radius: 20px; }")
                          .arg(AppColors::white(0.03).name(QColor::HexArgb)));
        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(0, 0, 0, 0);
        NetImageParams params;
        params.size = NetImageSize::feed;
        params.fit = ImageFit::cover;
        params.cornerRadius = 20;
        params.sizedByBox = true; // decoded for the tile, not at the photo's own size
        m_image = new NetImage(params, this);
        m_image->setObjectName(QStringLiteral("progressPhoto"));
        // The image covers the tile, so without this it would receive the clicks meant for the
        // TapArea beneath. The camera and the caption are set the same way.
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
        stack->addWidget(m_image);
        // Camera and caption are left out of the layout because they lie over the image;
        // resizeEvent places them.
        m_camera = new IconsaxIcon(QStringLiteral("camera"), 32, AppColors::textHint, this);
        m_camera->setObjectName(QStringLiteral("progressCamera"));
        m_camera->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_camera->hide();
        m_caption = new QLabel(QStringLiteral("PROGRESSI"), this);
        m_caption->setObjectName(QStringLiteral("progressCaption"));
        m_caption->setAlignment(Qt::AlignCenter);
        m_caption->setFont(AppTheme::font(11, 800));
        m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_caption->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 12px; padding: 6px;")
                                     .arg(AppColors::primary.name(), AppColors::black(0.5).name(QColor::HexArgb)));
        // A failure without a value takes the same early return as loading, so the camera never
        // stands for a list that could not be read.
        c.watch<QJsonObject>(physiquePhotosProvider, this, [this](const AsyncValue<QJsonObject>& v) {
            if (!v.value)
                return; // nothing known yet: an empty tile
            const QJsonArray photos = mapEntries(v.value->value(QLatin1String("photos")));
            std::optional<QString> url;
            for (const QJsonValue& p : photos)
                if (p.toObject().value(QLatin1String("is_favorite")) == QJsonValue(true)) {
                    url = p.toObject().value(QLatin1String("photo_url")).toString();
                    break;
                }
            if (!url && !photos.isEmpty())
                url = photos.first().toObject().value(QLatin1String("photo_url")).toString();
            // An entry without a "photo_url" gives an empty string, which still counts as a url
            // until it is reset here; the tile then shows the camera.
            if (url && url->isEmpty())
                url.reset();
            m_url = url;
            m_image->setUrl(url);
            m_camera->setVisible(!url);
        });
    }
    // The url last given to the image; empty before the list is known and when it offers no photo.
    std::optional<QString> url() const { return m_url; }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        TapArea::resizeEvent(e);
        m_camera->move((width() - m_camera->width()) / 2, (height() - m_camera->height()) / 2);
        m_camera->raise();
        // The caption is 30 high and 12 from the sides and the bottom: in a tile 200 by 266 it
        // starts at y 224. Raising it keeps it above the image.
        m_caption->setGeometry(12, height() - 12 - 30, width() - 24, 30);
        m_caption->raise();
    }

private:
    NetImage* m_image;
    IconsaxIcon* m_camera;
    QLabel* m_caption;
    std::optional<QString> m_url;
};

// Two tiles of half the width each, 3 wide to 4 high; the tiles are made under the row.
class PhotoMealsRow : public QWidget {
public:
    explicit PhotoMealsRow(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("photoMealsGrid"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // Only stores the pointers: the tiles must already be children of the row, and they are placed
    // at its next resize, so this is called before the row is laid out.
    void setTiles(QWidget* left, QWidget* right)
    {
        m_left = left;
        m_right = right;
    }
    bool hasHeightForWidth() const override { return true; }
    // Two tiles and a gap of 12 share the width: 400 leaves 194 for each, and 194 / 0.75 gives a
    // height of 258.
    int heightForWidth(int w) const override { return int((w - 12) / 2.0 / 0.75); }
    QSize sizeHint() const override { return QSize(400, heightForWidth(400)); }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const int tile = (width() - 12) / 2;
        // Set before the tiles are placed, so that they take the new height. The height depends on
        // the width alone, so the resize this causes asks for the same height again and the
        // recursion ends.
        setFixedHeight(heightForWidth(width()));
        if (!m_left || !m_right)
            return;
        m_left->setGeometry(0, 0, tile, height());
        // The right tile takes what is left, including an odd pixel: a width of 401 gives 194 and
        // 195.
        m_right->setGeometry(tile + 12, 0, width() - tile - 12, height());
    }

private:
    QWidget* m_left = nullptr;
    QWidget* m_right = nullptr;
};

} // namespace

QWidget* makePhotoMealsGrid(ProviderContainer& c, std::function<void()> onPhoto, QWidget* parent)
{
    // The row must exist before its tiles, which take it as parent and are deleted with it.
    auto* row = new PhotoMealsRow(parent);
    row->setTiles(new ProgressPhotoTile(c, std::move(onPhoto), row), new TodayMealsCard(c, row));
    return row;
}

} // namespace dashboard
