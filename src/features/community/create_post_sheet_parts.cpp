/*
 * Builds the widgets of the post composer and runs the sheet in which a saved workout or split is
 * chosen. The builder functions return buttons and fields with no handler attached, so the caller
 * connects them. The paint functions restyle a button in place when its state changes, leaving
 * that state in its "selected" property. PictureThumb decodes the picked bytes once, when it is
 * constructed, and afterwards only draws the result. pickSource is a coroutine that stays
 * suspended while its sheet is open, then turns the clicked row back into the item it came from.
 */
#include "features/community/create_post_sheet_parts.h"

#include "core/theme/banner_palette.h"
#include "core/theme/community_palette.h"
#include "core/theme/theme.h"
#include "features/community/community_glyphs.h"
#include "kit/app_overlay.h"
#include "kit/styled_text.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace composerparts {

namespace {

// Style sheets read the alpha first, as in #80ff0000 for a half-transparent red. The plain name()
// drops the alpha, so translucent colours have to go through here.
QString argb(const QColor& c) { return c.name(QColor::HexArgb); }

// The three colours are filled in by one arg() call, and the radius then takes the remaining %4.
// The one-pixel border is part of every chip, even where its colour is fully transparent, so a
// change of state does not change the chip's size.
QString chipStyle(const QColor& text, const QColor& fill, const QColor& border, int radius)
{
    return QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: %4px;"
                          " padding: 6px 12px; font-weight: 600; }")
        .arg(argb(text), argb(fill), argb(border))
        .arg(radius);
}

} // namespace

QPushButton* flatButton(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 6px;"
                                    " font-weight: 600; }")
                         .arg(argb(colour)));
    return b;
}

QPushButton* chip(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    tint(b, false, AppColors::primary);
    return b;
}

// The look comes entirely from the style sheet chosen here; the property only records the state.
// Both variants share radius and padding, so switching does not move the neighbouring chips.
void tint(QPushButton* button, bool on, const QColor& accent)
{
    button->setProperty("selected", on);
    const QString style = on ? chipStyle(accent, AppColors::withOpacity(accent, 0.15), AppColors::withOpacity(accent, 0.5), 14)
                             : chipStyle(CommunityColors::grey400, AppColors::white(0.05), AppColors::white(0.1), 14);
    // Setting a style sheet makes Qt parse it and restyle the widget again, so a call that changes
    // nothing stops here.
    if (button->styleSheet() != style)
        button->setStyleSheet(style);
}

QPushButton* scopeChip(const QString& text, bool enabled, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    paintScopeChip(b, false, enabled);
    return b;
}

// Disabled wins over selected: a chip that is both is painted dimmed and reports "selected" as
// false. Dimming multiplies the opacities, so the fill goes from 0.05 to 0.05 * 0.4 = 0.02.
void paintScopeChip(QPushButton* chip, bool selected, bool enabled)
{
    chip->setProperty("selected", selected && enabled);
    // A disabled chip still answers a tap (with its explanation), so it is only dimmed.
    const qreal dim = enabled ? 1.0 : 0.4;
    const QString style = selected && enabled
        ? chipStyle(QColor(Qt::white), AppColors::primary, AppColors::primary, 10)
        : chipStyle(AppColors::withOpacity(CommunityColors::grey400, dim), AppColors::white(0.05 * dim),
                    AppColors::white(0.0), 10);
    if (chip->styleSheet() != style)
        chip->setStyleSheet(style);
}

// The chip starts without text, which is left to the caller.
QPushButton* eventChip(const QString& glyph, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(38);
    auto* icon = new CommunityGlyph(glyph, 14, CommunityColors::grey400, b);
    // Placed by hand, not by a layout: (38 - 14) / 2 = 12 centres the glyph vertically only while
    // the chip keeps its minimum height of 38.
    icon->move(10, 12);
    tint(b, false, AppColors::primary);
    return b;
}

QLineEdit* eventField(const QString& hint, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setPlaceholderText(hint);
    e->setMinimumHeight(38);
    e->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: none; border-radius: 10px;"
                                    " padding: 0 12px; }")
                         .arg(AppColors::text.name(), argb(AppColors::white(0.05))));
    return e;
}

// Gives the accent shared by the attach cards and the style of the attached pill, so both show the
// same colour for a kind. "workout" has no branch of its own: it gets the primary colour, as does
// any unknown kind.
QColor attachColour(const QString& kind)
{
    if (kind == QLatin1String("diet"))
        return AppColors::success;
    if (kind == QLatin1String("split"))
        return BannerPalette::challenge;
    return AppColors::primary;
}

QPushButton* attachCard(const QString& kind, const QString& label, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setCursor(Qt::PointingHandCursor);
    // A QPushButton takes its size hint from its own text and icon, not from a layout placed
    // inside it, so the height must be set. Margins, patch and spacing use 8 + 32 + 4 + 8 = 52,
    // which leaves 20 for the label.
    b->setMinimumHeight(72);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 12px; }")
                         .arg(argb(AppColors::white(0.04)), argb(AppColors::white(0.08))));
    auto* v = new QVBoxLayout(b);
    v->setContentsMargins(6, 8, 6, 8);
    v->setSpacing(4);
    const QColor colour = attachColour(kind);
    const QString glyph = kind == QLatin1String("diet") ? QStringLiteral("cutlery")
                          : kind == QLatin1String("split") ? QStringLiteral("week")
                                                           : QStringLiteral("dumbbell");
    auto* patch = new QLabel(b);
    patch->setFixedSize(32, 32);
    patch->setStyleSheet(QStringLiteral("background: %1; border-radius: 16px;").arg(argb(AppColors::withOpacity(colour, 0.15))));
    // Lets a click on the patch reach the button beneath; the attribute covers the glyph inside
    // the patch as well.
    patch->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* icon = new CommunityGlyph(glyph, 18, colour, patch);
    icon->move(7, 7);
    v->addWidget(patch, 0, Qt::AlignHCenter);
    QLabel* text = communityLabel(label, AppTheme::font(12, 600), AppColors::text, b);
    // Inside a styled button the palette is not kept: the colour goes in the label's own sheet.
    StyledText::setColour(text, AppColors::text);
    text->setAlignment(Qt::AlignCenter);
    v->addWidget(text);
    return b;
}

// The rule is tied to an object name: it applies only to a widget called composerAttached, and in
// return the labels inside that widget do not inherit the border and background.
QString attachedStyle(const QString& kind)
{
    const QColor c = attachColour(kind);
    return QStringLiteral("#composerAttached { background: %1; border: 1px solid %2; border-radius: 12px; }")
        .arg(argb(AppColors::withOpacity(c, 0.10)), argb(AppColors::withOpacity(c, 0.35)));
}

QPushButton* toolButton(const QString& glyph, const QColor& colour, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(36, 36);
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 18px; }"
                                    " QPushButton:hover { background: %1; }")
                         .arg(argb(AppColors::white(0.06))));
    auto* icon = new CommunityGlyph(glyph, 20, colour, b);
    // paintToggle finds the glyph by this name, so the two must change together.
    icon->setObjectName(QStringLiteral("toolGlyph"));
    icon->move(8, 8);
    return b;
}

// Recolours the glyph and leaves the button's style sheet alone, which keeps the hover background.
// On a button without a glyph named toolGlyph only the property changes.
void paintToggle(QPushButton* button, bool on, const QColor& accent)
{
    button->setProperty("selected", on);
    if (auto* icon = button->findChild<CommunityGlyph*>(QStringLiteral("toolGlyph")))
        icon->setGlyph(icon->name(), on ? accent : CommunityColors::grey400);
}

QPushButton* addTile(QWidget* parent)
{
    auto* b = new QPushButton(QStringLiteral("+\nAggiungi"), parent);
    b->setObjectName(QStringLiteral("composerAddPicture"));
    b->setCursor(Qt::PointingHandCursor);
    // The same side as a thumbnail, so the tile lines up with the pictures.
    b->setFixedSize(PictureThumb::kSide, PictureThumb::kSide);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px dashed %3; border-radius: 12px; }")
                         .arg(CommunityColors::grey400.name(), argb(AppColors::white(0.04)), argb(AppColors::white(0.15))));
    return b;
}

// Returns a square of the given side, cropped from the middle, or a null image when the bytes
// cannot be decoded. With side 100, a 4000 x 3000 picture is decoded at 133 x 100 and then cropped
// from x = (133 - 100) / 2 = 16.
QImage PictureThumb::thumbnail(const QByteArray& bytes, int side)
{
    QByteArray shared = bytes; // implicitly shared: the buffer reads the picked bytes in place
    QBuffer buffer(&shared);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the picture while reading. The size asked for below is
    // that of the unrotated picture, but both its sides are at least the thumbnail's, so it still
    // covers the square after a quarter turn.
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Some formats do not tell their size before decoding; those are read at full size and reduced
    // afterwards.
    if (full.isValid() && !full.isEmpty()) {
        // Decoding at the thumbnail's size keeps a 12-megapixel picture from taking 48 MB.
        const QSize cover = full.scaled(side, side, Qt::KeepAspectRatioByExpanding);
        reader.setScaledSize(cover);
    }
    QImage image = reader.read();
    if (image.isNull())
        return image;
    // Also enlarges pictures smaller than the square. The expanding mode makes the shorter side
    // match exactly, so the crop never reaches outside the image.
    if (image.width() != side || image.height() != side) {
        image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        image = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    }
    return image;
}

PictureThumb::PictureThumb(const QByteArray& bytes, QWidget* parent)
    : QWidget(parent)
    , m_image(thumbnail(bytes, kSide))
    , m_close(new QPushButton(QStringLiteral("✕"), this))
{
    setObjectName(QStringLiteral("composerThumb"));
    setFixedSize(kSide, kSide);
    m_close->setObjectName(QStringLiteral("composerThumbClose"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFixedSize(24, 24);
    // With a width of 24 this leaves a gap of 4 to the right edge, equal to the one at the top.
    m_close->move(kSide - 28, 4);
    m_close->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 12px;"
                                          " font-size: 11px; }")
                               .arg(argb(AppColors::black(0.6))));
}

void PictureThumb::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    p.setClipPath(clip);
    // Bytes that could not be decoded still get a filled tile, so the picture keeps its place and
    // its close button.
    if (m_image.isNull())
        p.fillRect(rect(), AppColors::raised);
    else
        p.drawImage(rect(), m_image);
}

// Answers the chosen item, or nullopt when the sheet closes without a valid row. The strings and
// the list are taken by value because they live on in the coroutine while it is suspended;
// references could outlast the caller's objects.
QCoro::Task<std::optional<QJsonObject>> pickSource(QWidget* context, QString kind, QString label,
                                                   QList<QJsonObject> items)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("composerSourcePicker"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(16, 12, 16, 16);
    auto* head = new QHBoxLayout;
    head->addWidget(communityLabel(QStringLiteral("Allega ") + label, AppTheme::font(16, 700), AppColors::text, content));
    head->addStretch(1);
    QPushButton* close = flatButton(QStringLiteral("✕"), CommunityColors::grey400, content);
    close->setObjectName(QStringLiteral("composerSourceClose"));
    QObject::connect(close, &QPushButton::clicked, content, [content] {
        // The sheet is looked up at click time because the content is not inside one yet when the
        // handler is connected.
        if (AppSheet* sheet = AppSheet::of(content))
            sheet->close();
    });
    head->addWidget(close);
    v->addLayout(head);
    auto* line = new QFrame(content);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(argb(AppColors::white(0.08))));
    v->addWidget(line);
    if (items.isEmpty()) {
        QLabel* empty = communityLabel(kind == QLatin1String("workout") ? QStringLiteral("Non hai ancora workout salvati.")
                                                                        : QStringLiteral("Non hai ancora split salvati."),
                                       AppTheme::font(14), CommunityColors::grey500, content);
        empty->setObjectName(QStringLiteral("composerSourceEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(120);
        v->addWidget(empty);
    } else {
        auto* list = new QListWidget(content);
        list->setObjectName(QStringLiteral("composerSourceList"));
        list->setFrameShape(QFrame::NoFrame);
        list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; color: %1; }"
                                           " QListWidget::item { padding: 12px 4px; border-bottom: 1px solid %2; }")
                                .arg(AppColors::text.name(), argb(AppColors::white(0.06))));
        // Workouts carry their name in "title", splits in "name". A missing, non-text or blank
        // value shows the fallback, so each item still gets a row.
        const QString key = kind == QLatin1String("workout") ? QStringLiteral("title") : QStringLiteral("name");
        const QString fallback = kind == QLatin1String("workout") ? QStringLiteral("Workout") : QStringLiteral("Split");
        for (const QJsonObject& item : items) {
            const QString name = item.value(key).toString().trimmed();
            list->addItem((name.isEmpty() ? fallback : name) + QStringLiteral("   ›"));
        }
        QObject::connect(list, &QListWidget::itemClicked, content, [content, list](QListWidgetItem* item) {
            if (AppSheet* sheet = AppSheet::of(content))
                sheet->close(list->row(item));
        });
        v->addWidget(list, 1);
    }
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 480;
    options.isScrollControlled = true;
    // Limits the sheet to 70% of the window, for example 700 in a window 1000 high.
    if (QWidget* w = context->window())
        options.maxHeight = int(w->height() * 0.7);
    const QVariant result = co_await showAppBottomSheet(context, content, CommunityColors::card, options);
    bool ok = false;
    const int row = result.toInt(&ok);
    // toInt() on an invalid QVariant gives 0, which is also the first row. Checking validity and
    // ok keeps a dismissed sheet from counting as a choice of the first item.
    if (!result.isValid() || !ok || row < 0 || row >= items.size())
        co_return std::nullopt;
    co_return items[row];
}

} // namespace composerparts
