/*
 * Builds the form that edits a banner draft and shows the result live on a preview card. An edit
 * is written to m_draft first, then refresh() redraws the form from the draft and onChanged tells
 * the owner, in that order. Dragging the picture takes a shorter path that redraws only the card
 * and the framing strip. Preview input arrives through eventFilter(), which turns drags, wheel
 * turns and pinches into focal point and zoom values. The headline is typed either in the panel's
 * own field or in one handed in from outside, and a single connection moves between the two.
 */
#include "features/community/banners/banner_editor_panel.h"

#include "core/platform/image_picker.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/community/banners/banner_flow_layout.h"
#include "kit/net_image.h"
#include "kit/styled_text.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// The headline and button limits are enforced by QLineEdit's maximum length; QPlainTextEdit has no
// such setting, so the subhead limit is applied by hand in its textChanged handler.
constexpr int kEditorHeadlineMax = 80;
constexpr int kEditorSubheadMax = 160;
constexpr int kEditorCtaMax = 32;

QLabel* editorSectionTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text.toUpper(), parent);
    label->setFont(AppTheme::font(11, 700));
    label->setStyleSheet(QStringLiteral("color: %1; letter-spacing: 0.6px;").arg(AppColors::grey500.name()));
    return label;
}

QLabel* editorFieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(AppTheme::font(12, 600));
    StyledText::setTextColour(label, AppColors::textSecondary);
    return label;
}

QString editorChipStyle()
{
    // The translucent colours are written as HexArgb because the plain name() form drops the alpha
    // and would turn them opaque.
    return QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 14px;"
                          " padding: 5px 12px; font-size: 13px; font-weight: 600; }"
                          "QPushButton:checked { color: %4; background: %5; border-color: %5; }")
        .arg(AppColors::text.name(), AppColors::white(0.06).name(QColor::HexArgb),
             AppColors::white(0.10).name(QColor::HexArgb), AppColors::onPrimary.name(),
             AppColors::primary.name());
}

QString editorFramingButtonStyle()
{
    return QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 13px;"
                          " font-weight: 800; min-width: 26px; min-height: 26px; }"
                          "QToolButton:disabled { color: %3; background: %4; }")
        .arg(AppColors::onPrimary.name(), AppColors::black(0.6).name(QColor::HexArgb),
             AppColors::white(0.3).name(QColor::HexArgb), AppColors::black(0.3).name(QColor::HexArgb));
}

// A round colour swatch; a thick primary ring while marked.
class BannerSwatch : public QPushButton {
public:
    BannerSwatch(const QColor& color, QWidget* parent)
        : QPushButton(parent)
        , m_color(color)
    {
        setCheckable(true);
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the ring: 30 px less 3 on each side gives a 24 px circle, and
        // the 3 px pen reaches 1.5 px beyond it, so the ring is not cut at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
        p.setPen(isChecked() ? QPen(AppColors::primary, 3) : QPen(AppColors::white(0.25), 1));
        p.setBrush(m_color);
        p.drawEllipse(box);
    }

private:
    QColor m_color;
};

// The background image tile: the picked bytes, the stored image or the empty invitation.
class BannerImageTile : public QWidget {
public:
    explicit BannerImageTile(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(100);
        setCursor(Qt::PointingHandCursor);
        NetImageParams params;
        params.size = NetImageSize::thumb;
        params.fit = ImageFit::cover;
        params.cornerRadius = 14;
        m_net = new NetImage(params, this);
        m_net->hide();
    }

    // Run on a left click that ends inside the tile; it may be left empty.
    std::function<void()> onTap;

    // Takes its content from the draft, with picked bytes winning over the stored address. This
    // overload hides QWidget::show(), so the plain call is not reachable through a BannerImageTile
    // pointer.
    void show(const BannerDraft& draft)
    {
        const bool bytes = draft.imageBytes && !draft.imageBytes->isEmpty();
        if (bytes) {
            const QByteArray& b = *draft.imageBytes;
            // Compares the buffer's address and size instead of its content, which is cheap enough
            // for a call on each refresh. m_from shares the buffer and so keeps it alive, which
            // means the address cannot be reused for other bytes in the meantime.
            if (b.constData() != m_from.constData() || b.size() != m_from.size()) {
                m_from = b;
                QBuffer buffer;
                buffer.setData(b);
                buffer.open(QIODevice::ReadOnly);
                QImageReader reader(&buffer);
                reader.setAutoTransform(true);
                // The size is read from the header before decoding, so a large photo can be
                // decoded straight to about tile size. A 4000x3000 picture becomes 640x480, the
                // smallest size of that shape that covers 640x200. If the format reports no size,
                // the picture is decoded in full.
                const QSize full = reader.size();
                if (full.isValid())
                    reader.setScaledSize(full.scaled(640, 200, Qt::KeepAspectRatioByExpanding));
                m_thumb = reader.read();
            }
        } else {
            // Dropping m_from along with the thumbnail makes the same bytes decode again if they
            // come back later.
            m_from.clear();
            m_thumb = QImage();
        }
        const std::optional<QString> url =
            (!bytes && draft.imageUrl && !draft.imageUrl->isEmpty()) ? draft.imageUrl : std::nullopt;
        // refresh() comes here on each keystroke, so the address is passed on only when it differs
        // from the current one.
        if (m_net->params().url != url)
            m_net->setUrl(url);
        // A failed load hides the child, which uncovers the invitation painted by paintEvent().
        m_net->setVisible(url.has_value() && m_net->state() != NetImage::State::failed);
        m_net->setGeometry(rect());
        update();
    }

    bool showsStored() const { return m_net->isVisible(); }
    bool showsPicked() const { return !m_thumb.isNull(); }

protected:
    // The NetImage sits in no layout, so it has to be given the tile's size by hand.
    void resizeEvent(QResizeEvent*) override { m_net->setGeometry(rect()); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half pixel inset puts the 1 px outline drawn at the end on whole pixels instead of
        // smearing it over two.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.setClipPath(shape);
        if (!m_thumb.isNull()) {
            const QRectF where = fittedImageRect(m_thumb.size(), rect(), ImageFit::cover);
            p.drawImage(where, m_thumb);
        } else {
            p.fillRect(rect(), AppColors::white(0.04));
            p.setPen(AppColors::textSecondary);
            p.setFont(AppTheme::font(13, 500));
            p.drawText(rect().adjusted(0, 34, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                       QStringLiteral("Tocca per scegliere un'immagine"));
            // The gallery glyph: a frame with a hill and a sun.
            const QRectF g(width() / 2.0 - 11, 12, 22, 18);
            p.setPen(QPen(AppColors::textSecondary, 1.6));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(g, 3, 3);
            p.drawEllipse(QPointF(g.left() + 6, g.top() + 6), 2, 2);
            p.drawPolyline(QPolygonF{QPointF(g.left() + 2, g.bottom() - 2), QPointF(g.left() + 9, g.top() + 9),
                                     QPointF(g.right() - 2, g.bottom() - 2)});
        }
        // The clip is lifted before the outline is drawn, since it would cut away the outer half
        // of the stroke.
        p.setClipping(false);
        p.setPen(QPen(AppColors::white(0.10), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on release and only inside the tile, so a press can be called off by sliding away
        // before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }

private:
    NetImage* m_net;
    QByteArray m_from;
    QImage m_thumb;
};

} // namespace

// Builds the widgets from top to bottom, then fills them from the draft. Initial values are set
// before the matching change signals are connected, so building the form does not report an edit
// through onChanged.
BannerEditorPanel::BannerEditorPanel(ProviderContainer& container, BannerDraft& draft,
                                     BannerEditorOptions options, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_draft(draft)
    , m_options(std::move(options))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // Preview.
    column->addWidget(editorSectionTitle(QStringLiteral("Anteprima cliente"), this));
    m_preview = new BannerCardView({}, this);
    m_preview->setObjectName(QStringLiteral("bannerPreview"));
    m_preview->setFixedHeight(previewHeight);
    m_preview->setMinimumWidth(200);
    // Routes the preview's input through eventFilter(), where framing is handled without the card
    // view knowing about it.
    m_preview->installEventFilter(this);
    column->addWidget(m_preview);
    // The strip is a child of the preview and belongs to no layout of it, so it floats over the
    // card and placeFraming() must position it.
    m_framing = new QWidget(m_preview);
    auto* framingRow = new QHBoxLayout(m_framing);
    framingRow->setContentsMargins(4, 2, 4, 2);
    framingRow->setSpacing(4);
    // The selector names the strip by its object name, so the dark background does not spread to
    // the buttons and label inside it.
    m_framing->setStyleSheet(QStringLiteral("QWidget#framing { background: %1; border-radius: 16px; }")
                                 .arg(AppColors::black(0.45).name(QColor::HexArgb)));
    m_framing->setObjectName(QStringLiteral("framing"));
    // Lets a plain QWidget paint the background given by its style sheet.
    m_framing->setAttribute(Qt::WA_StyledBackground);
    auto framingButton = [&](const QString& text, const QString& name) {
        auto* b = new QToolButton(m_framing);
        b->setText(text);
        b->setObjectName(name);
        b->setStyleSheet(editorFramingButtonStyle());
        b->setCursor(Qt::PointingHandCursor);
        framingRow->addWidget(b);
        return b;
    };
    m_zoomOut = framingButton(QStringLiteral("−"), QStringLiteral("zoomOut"));
    m_zoomLabel = new QLabel(m_framing);
    m_zoomLabel->setFont(AppTheme::font(12, 700));
    StyledText::setTextColour(m_zoomLabel, AppColors::onPrimary);
    framingRow->addWidget(m_zoomLabel);
    m_zoomIn = framingButton(QStringLiteral("+"), QStringLiteral("zoomIn"));
    m_reset = framingButton(QStringLiteral("◎"), QStringLiteral("resetFraming"));
    // Zooming out uses the reciprocal of the zoom in factor, so one step each way returns to the
    // same zoom unless a limit was hit in between.
    connect(m_zoomOut, &QToolButton::clicked, this, [this] { stepZoom(1.0 / stepFactor); });
    connect(m_zoomIn, &QToolButton::clicked, this, [this] { stepZoom(stepFactor); });
    connect(m_reset, &QToolButton::clicked, this, [this] { resetFraming(); });
    m_hint = new QLabel(QStringLiteral("Trascina per inquadrare · pizzica per zoom"), this);
    m_hint->setFont(AppTheme::font(11, 500));
    StyledText::setTextColour(m_hint, AppColors::textHint);
    column->addWidget(m_hint);

    // Image.
    column->addWidget(editorSectionTitle(QStringLiteral("Immagine di sfondo"), this));
    auto* tile = new BannerImageTile(this);
    tile->setObjectName(QStringLiteral("imageTile"));
    tile->onTap = [this] { fireAndForget(pickImage(), "[BannerEditor]"); };
    // refresh() casts m_tile back to BannerImageTile, so it must not be pointed at any other kind
    // of widget.
    m_tile = tile;
    m_tile->installEventFilter(this);
    column->addWidget(m_tile);
    // Lies over the tile without a layout; refresh() and the tile's resize event keep it in the
    // top right corner.
    m_clearImage = new QToolButton(m_tile);
    m_clearImage->setObjectName(QStringLiteral("clearImage"));
    m_clearImage->setText(QStringLiteral("✕"));
    m_clearImage->setStyleSheet(editorFramingButtonStyle());
    m_clearImage->setCursor(Qt::PointingHandCursor);
    connect(m_clearImage, &QToolButton::clicked, this, [this] { clearImage(); });

    // Text.
    column->addWidget(editorSectionTitle(QStringLiteral("Testo"), this));
    // The row is built even when an outside headline field is used, because
    // setHeadlineController() can switch back to it later; adoptHeadlineController() shows or
    // hides it.
    m_headlineRow = new QWidget(this);
    auto* headlineColumn = new QVBoxLayout(m_headlineRow);
    headlineColumn->setContentsMargins(0, 0, 0, 0);
    headlineColumn->setSpacing(4);
    headlineColumn->addWidget(editorFieldLabel(QStringLiteral("Titolo"), m_headlineRow));
    m_ownHeadline = new QLineEdit(m_headlineRow);
    m_ownHeadline->setObjectName(QStringLiteral("bannerHeadline"));
    m_ownHeadline->setPlaceholderText(QStringLiteral("Es. \"Iscrizione gratis ad agosto\""));
    m_ownHeadline->setMaxLength(kEditorHeadlineMax);
    headlineColumn->addWidget(m_ownHeadline);
    m_headlineCount = new QLabel(m_headlineRow);
    m_headlineCount->setAlignment(Qt::AlignRight);
    StyledText::setTextColour(m_headlineCount, AppColors::textHint);
    headlineColumn->addWidget(m_headlineCount);
    column->addWidget(m_headlineRow);

    column->addWidget(editorFieldLabel(QStringLiteral("Sottotitolo (opzionale)"), this));
    m_subhead = new QPlainTextEdit(this);
    m_subhead->setObjectName(QStringLiteral("bannerSubhead"));
    m_subhead->setPlaceholderText(QStringLiteral("Una riga di contesto"));
    m_subhead->setPlainText(m_draft.subhead.value_or(QString()));
    m_subhead->setFixedHeight(QFontMetrics(m_subhead->font()).lineSpacing() * 2 + 18);
    // Tab moves on to the next field instead of entering a tab character in the text.
    m_subhead->setTabChangesFocus(true);
    m_subhead->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_subhead);
    m_subheadCount = new QLabel(this);
    m_subheadCount->setAlignment(Qt::AlignRight);
    StyledText::setTextColour(m_subheadCount, AppColors::textHint);
    column->addWidget(m_subheadCount);

    // Style.
    column->addWidget(editorSectionTitle(QStringLiteral("Stile"), this));
    auto* colourRow = new QHBoxLayout;
    colourRow->setSpacing(8);
    auto* colourLabel = new QLabel(QStringLiteral("Colore testo: "), this);
    colourRow->addWidget(colourLabel);
    m_white = new BannerSwatch(QColor(Qt::white), this);
    m_white->setObjectName(QStringLiteral("swatchWhite"));
    m_black = new BannerSwatch(QColor(Qt::black), this);
    m_black->setObjectName(QStringLiteral("swatchBlack"));
    colourRow->addWidget(m_white);
    colourRow->addWidget(m_black);
    colourRow->addStretch(1);
    column->addLayout(colourRow);
    // Swatches toggle themselves when clicked, even the one already marked. The refresh() inside
    // bumpParent() sets both marks again from the draft, so clicking the marked swatch leaves it
    // marked.
    auto pickColour = [this](const QColor& c) {
        m_draft.textColor = c;
        bumpParent();
    };
    connect(m_white, &QPushButton::clicked, this, [pickColour] { pickColour(QColor(Qt::white)); });
    connect(m_black, &QPushButton::clicked, this, [pickColour] { pickColour(QColor(Qt::black)); });
    auto* overlayRow = new QHBoxLayout;
    overlayRow->addWidget(new QLabel(QStringLiteral("Scurezza:"), this));
    m_overlay = new QSlider(Qt::Horizontal, this);
    m_overlay->setObjectName(QStringLiteral("overlaySlider"));
    // The slider counts thousandths because QSlider holds whole numbers: an opacity of 0.35 is
    // position 350, and position 350 is written back as 0.35.
    m_overlay->setRange(0, 1000);
    m_overlay->setValue(int(std::lround(std::clamp(m_draft.overlayOpacity, 0.0, 1.0) * 1000)));
    overlayRow->addWidget(m_overlay, 1);
    m_overlayValue = new QLabel(this);
    m_overlayValue->setMinimumWidth(40);
    overlayRow->addWidget(m_overlayValue);
    column->addLayout(overlayRow);
    connect(m_overlay, &QSlider::valueChanged, this, [this](int v) {
        m_draft.overlayOpacity = v / 1000.0;
        bumpParent();
    });

    // Button.
    column->addWidget(editorSectionTitle(QStringLiteral("Pulsante CTA"), this));
    column->addWidget(editorFieldLabel(QStringLiteral("Etichetta (lascia vuoto per nessun pulsante)"), this));
    m_ctaLabel = new QLineEdit(this);
    m_ctaLabel->setObjectName(QStringLiteral("bannerCtaLabel"));
    m_ctaLabel->setPlaceholderText(QStringLiteral("Es. \"Scopri\", \"Prenota\""));
    m_ctaLabel->setMaxLength(kEditorCtaMax);
    m_ctaLabel->setText(m_draft.ctaLabel.value_or(QString()));
    column->addWidget(m_ctaLabel);
    auto* quickBox = new QWidget(this);
    auto* quickFlow = new BannerFlowLayout(quickBox);
    for (const QString& word : {QStringLiteral("Scopri"), QStringLiteral("Prenota"), QStringLiteral("Iscriviti"),
                                QStringLiteral("Vedi")}) {
        auto* chip = new QPushButton(word, quickBox);
        chip->setStyleSheet(editorChipStyle());
        chip->setCursor(Qt::PointingHandCursor);
        quickFlow->addWidget(chip);
        m_quick.append(chip);
        // The chip only fills the field; the field's textChanged handler then writes the draft and
        // notifies, just as if the word had been typed.
        connect(chip, &QPushButton::clicked, this, [this, word] {
            m_ctaLabel->setText(word);
            m_ctaLabel->setCursorPosition(int(word.size()));
        });
    }
    column->addWidget(quickBox);
    m_targetBox = new QWidget(this);
    // The layout installs itself on m_targetBox, and rebuildTargetChips() relies on finding a
    // BannerFlowLayout there.
    new BannerFlowLayout(m_targetBox);
    column->addWidget(m_targetBox);

    // Start: the headline field, the two own fields, the selected target.
    adoptHeadlineController(m_options.headlineController, true);
    m_ctaTarget = BannerCtaTargetX::fromUri(m_draft.ctaTarget);
    connect(m_subhead, &QPlainTextEdit::textChanged, this, [this] {
        QString text = m_subhead->toPlainText();
        // Text over the limit, by typing or pasting, is cut at the end: 170 characters become 160.
        // The blocker stops setPlainText() from running this handler again, and the cursor is put
        // back at the end because replacing the text resets it.
        if (text.size() > kEditorSubheadMax) {
            text.truncate(kEditorSubheadMax);
            const QSignalBlocker block(m_subhead);
            m_subhead->setPlainText(text);
            m_subhead->moveCursor(QTextCursor::End);
        }
        // Text made of blanks alone is stored as no subhead; any other text is stored as typed,
        // with its outer spaces. The button label follows the same rule.
        m_draft.subhead = text.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(text);
        bumpParent();
    });
    connect(m_ctaLabel, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_draft.ctaLabel = text.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(text);
        bumpParent();
    });
    rebuildTargetChips();
    refresh();
}

BannerEditorPanel::~BannerEditorPanel()
{
    // An adopted field outlives the panel and must reach it no more.
    QObject::disconnect(m_headlineConnection);
}

// Null while an outside field is in use, as the panel's own one is then hidden and not connected.
QLineEdit* BannerEditorPanel::headlineEdit() const
{
    return m_externalHeadline ? nullptr : m_ownHeadline;
}

// Makes either the given field or, for null, the panel's own one the source of the headline. The
// old connection is dropped first and the new one made last, so the setText() calls between them
// do not come back through onHeadlineChanged().
void BannerEditorPanel::adoptHeadlineController(QLineEdit* controller, bool firstTime)
{
    if (!firstTime)
        QObject::disconnect(m_headlineConnection);
    if (!controller) {
        m_externalHeadline = false;
        m_headline = m_ownHeadline;
        const QSignalBlocker block(m_ownHeadline);
        m_ownHeadline->setText(m_draft.headline);
    } else {
        m_externalHeadline = true;
        m_headline = controller;
        // Text already in the adopted field wins over the draft. With "A" in the field and "B" in
        // the draft, the draft becomes "A"; with an empty field, "B" is written into it; with both
        // empty, nothing changes.
        if (!controller->text().isEmpty())
            m_draft.headline = controller->text();
        else if (!m_draft.headline.isEmpty())
            controller->setText(m_draft.headline);
    }
    m_headlineRow->setVisible(!m_externalHeadline);
    m_headlineConnection =
        connect(m_headline.data(), &QLineEdit::textChanged, this, [this] { onHeadlineChanged(); });
}

void BannerEditorPanel::setHeadlineController(QLineEdit* controller)
{
    // The panel's own field counts as null here, so asking for null while it is in use, or for the
    // same outside field again, does nothing.
    const QLineEdit* current = m_externalHeadline ? m_headline.data() : nullptr;
    if (controller == current)
        return;
    adoptHeadlineController(controller, false);
    refresh();
}

void BannerEditorPanel::onHeadlineChanged()
{
    if (!m_headline)
        return;
    m_draft.headline = m_headline->text();
    bumpParent();
}

void BannerEditorPanel::setCategory(const QString& label, const QColor& accent)
{
    m_options.categoryLabel = label;
    m_options.categoryAccent = accent;
    refresh();
}

void BannerEditorPanel::setCtaTargets(const QList<BannerCtaTarget>& targets)
{
    m_options.ctaTargets = targets;
    // A link the new list no longer offers would be published unseen: it goes.
    const bool dropped = m_ctaTarget != BannerCtaTarget::none && !targets.contains(m_ctaTarget);
    if (dropped) {
        m_ctaTarget = BannerCtaTarget::none;
        m_draft.ctaTarget.reset();
    }
    // The new chips start unchecked; the refresh() that follows marks the selected one, so the
    // order matters.
    rebuildTargetChips();
    refresh();
    // The owner is told only when a link was dropped, because a new list alone leaves the draft as
    // it was.
    if (dropped && m_options.onChanged)
        m_options.onChanged();
}

void BannerEditorPanel::rebuildTargetChips()
{
    // Deleting a chip also takes it out of the flow layout. The list is cleared straight after, so
    // refresh() cannot touch a deleted chip.
    for (QPushButton* chip : m_targetChips)
        delete chip;
    m_targetChips.clear();
    auto* flow = static_cast<BannerFlowLayout*>(m_targetBox->layout());
    for (BannerCtaTarget target : m_options.ctaTargets) {
        auto* chip = new QPushButton(BannerCtaTargetX::label(target), m_targetBox);
        chip->setCheckable(true);
        chip->setStyleSheet(editorChipStyle());
        chip->setCursor(Qt::PointingHandCursor);
        // refresh() reads this number back to decide which chip is checked.
        chip->setProperty("target", int(target));
        flow->addWidget(chip);
        m_targetChips.append(chip);
        connect(chip, &QPushButton::clicked, this, [this, target] { setCtaTarget(target); });
    }
    // The number of chips may have changed, so the surrounding column is asked to measure the box
    // again.
    m_targetBox->updateGeometry();
}

void BannerEditorPanel::setCtaTarget(BannerCtaTarget target)
{
    // The enum and the draft's address are kept side by side and must change together: the chips
    // are marked from the first, while the second is what the draft carries. Clicking the selected
    // chip again keeps it selected, since refresh() checks it anew.
    m_ctaTarget = target;
    m_draft.ctaTarget = BannerCtaTargetX::toUri(target);
    refresh();
    if (m_options.onChanged)
        m_options.onChanged();
}

// Coroutine started from the tile's tap. It waits for the picker without blocking the form, then
// stores the picture in the draft; a pick that yields nothing leaves the draft untouched.
QCoro::Task<> BannerEditorPanel::pickImage()
{
    // A second tap while the picker is open is ignored, so two picks cannot run side by side.
    if (m_picking)
        co_return;
    m_picking = true;
    // The panel may be destroyed while the picker is open. The guard lives in the coroutine and is
    // checked after the wait, before any member is touched.
    QPointer<BannerEditorPanel> self(this);
    // The shared pointer is held in the coroutine, so the picker stays alive until the wait is
    // over.
    const std::shared_ptr<ImagePicker> picker = m_container.read(imagePickerProvider);
    const std::optional<PickedMedia> picked = co_await pickImageCompat(*picker);
    if (!self)
        co_return;
    m_picking = false;
    if (!picked)
        co_return;
    m_draft.setPickedImage(picked->bytes, picked->name);
    bumpParent();
}

void BannerEditorPanel::clearImage()
{
    m_draft.clearImage();
    bumpParent();
}

void BannerEditorPanel::stepZoom(double factor)
{
    // Zoom stays between 1 and 4. From 3.5, a factor of 1.25 gives 4.375, which is held at 4.0; a
    // further step then changes nothing and returns without notifying.
    const double next = std::clamp(m_draft.imageZoom * factor, 1.0, 4.0);
    if (next == m_draft.imageZoom)
        return;
    m_draft.imageZoom = next;
    bumpParent();
}

void BannerEditorPanel::resetFraming()
{
    m_draft.imageFocalX = 0.5;
    m_draft.imageFocalY = 0.5;
    m_draft.imageZoom = 1.0;
    bumpParent();
}

// The common end of most edits. Call it after the draft has been written: the form is redrawn
// first, so the owner's callback finds it already up to date.
void BannerEditorPanel::bumpParent()
{
    refresh();
    if (m_options.onChanged)
        m_options.onChanged();
}

// Feeds the card from the draft, the text fields and the category options. The sample headline and
// subhead go only into the card's inputs and are not written to the draft, so an empty field stays
// empty there.
void BannerEditorPanel::refreshPreview()
{
    BannerCardInputs in;
    in.imageUrl = m_draft.imageUrl;
    in.imageBlurhash = m_draft.imageBlurhash;
    in.imageBytes = m_draft.imageBytes;
    const QString headline = m_draft.headline.trimmed();
    in.headline = headline.isEmpty() ? QStringLiteral("Il tuo titolo qui") : headline;
    const QString subhead = m_subhead->toPlainText().trimmed();
    in.subhead = subhead.isEmpty() ? QStringLiteral("Sottotitolo opzionale che descrive l'offerta") : subhead;
    const QString caption = m_ctaLabel->text().trimmed();
    // Without a caption the label is left unset instead of being passed as an empty string.
    if (!caption.isEmpty())
        in.ctaLabel = caption;
    in.textColor = m_draft.textColor;
    in.overlayOpacity = m_draft.overlayOpacity;
    in.imageFocalX = m_draft.imageFocalX;
    in.imageFocalY = m_draft.imageFocalY;
    in.imageZoom = m_draft.imageZoom;
    in.categoryLabel = m_options.categoryLabel;
    in.categoryAccent = m_options.categoryAccent;
    m_preview->setInputs(std::move(in));
}

// Brings the whole form in line with the draft. It runs inside the widgets' own change handlers,
// so what it sets must not trigger those handlers again.
void BannerEditorPanel::refresh()
{
    const bool image = m_draft.hasImage();
    refreshPreview();
    // While dragging, the closed hand set on press is kept.
    if (!m_dragging)
        m_preview->setCursor(image ? Qt::OpenHandCursor : Qt::ArrowCursor);

    m_framing->setVisible(image);
    m_hint->setVisible(image);
    // The buttons go grey at the same limits of 1 and 4 that the zoom is clamped to.
    m_zoomOut->setEnabled(m_draft.imageZoom > 1.0);
    m_zoomIn->setEnabled(m_draft.imageZoom < 4.0);
    m_zoomLabel->setText(QString::number(m_draft.imageZoom, 'f', 1) + QStringLiteral("×"));
    // Showing or hiding the reset button changes the strip's width, so placeFraming() has to come
    // after it.
    m_reset->setVisible(!m_draft.isFramingDefault());
    placeFraming();

    static_cast<BannerImageTile*>(m_tile)->show(m_draft);
    m_clearImage->setVisible((m_draft.imageBytes.has_value()) || m_draft.imageUrl.has_value());
    m_clearImage->move(m_tile->width() - m_clearImage->sizeHint().width() - 6, 6);
    m_clearImage->raise();

    if (m_headline)
        m_headlineCount->setText(QStringLiteral("%1/%2").arg(m_ownHeadline->text().size()).arg(kEditorHeadlineMax));
    m_subheadCount->setText(QStringLiteral("%1/%2").arg(m_subhead->toPlainText().size()).arg(kEditorSubheadMax));

    const QRgb colour = m_draft.textColor.rgba();
    // A text colour other than opaque white or opaque black leaves both swatches unmarked.
    m_white->setChecked(colour == QColor(Qt::white).rgba());
    m_black->setChecked(colour == QColor(Qt::black).rgba());
    m_white->update();
    m_black->update();
    {
        // Without the blocker, setValue() would call the slider's handler, which refreshes again
        // and writes the rounded position over the draft. An opacity of 0.3337 shows as position
        // 334 but stays 0.3337 in the draft.
        const QSignalBlocker block(m_overlay);
        m_overlay->setValue(int(std::lround(std::clamp(m_draft.overlayOpacity, 0.0, 1.0) * 1000)));
    }
    m_overlayValue->setText(QString::number(std::lround(m_draft.overlayOpacity * 100)) + QLatin1Char('%'));

    // setChecked() does not emit clicked, so marking chips here does not lead back into
    // setCtaTarget().
    for (QPushButton* chip : m_targetChips)
        chip->setChecked(BannerCtaTarget(chip->property("target").toInt()) == m_ctaTarget);
}

// Shrinks or grows the strip to its visible buttons, then sets it 8 px from the top right corner:
// a 120 px strip on a 400 px preview starts at x = 272.
void BannerEditorPanel::placeFraming()
{
    m_framing->adjustSize();
    m_framing->move(m_preview->width() - m_framing->width() - 8, 8);
    m_framing->raise();
}

// Returning true keeps an event from the preview card, while false lets it go on as usual.
bool BannerEditorPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tile && event->type() == QEvent::Resize) {
        m_clearImage->move(m_tile->width() - m_clearImage->sizeHint().width() - 6, 6);
        return false;
    }
    if (watched != m_preview)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        // The size is kept for the drag arithmetic in the mouse move case.
        m_previewSize = m_preview->size();
        placeFraming();
        return false;
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        // The preview's own taps do nothing: it only frames the picture.
        if (!m_draft.hasImage() || e->button() != Qt::LeftButton)
            return true;
        m_dragging = true;
        // Moves are measured from the state at the press, not from the previous move, so rounding
        // does not build up and a pointer that returns to its start restores the starting focal
        // point.
        m_startFocalX = m_draft.imageFocalX;
        m_startFocalY = m_draft.imageFocalY;
        m_startZoom = m_draft.imageZoom;
        m_startPointer = e->position();
        m_preview->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_dragging)
            return true;
        auto* e = static_cast<QMouseEvent*>(event);
        const double w = m_previewSize.width();
        const double h = m_previewSize.height();
        if (w <= 0 || h <= 0)
            return true;
        const QPointF d = e->position() - m_startPointer;
        // The shift is divided by the enlarged size so the picture keeps pace with the pointer at
        // any zoom. On a 400 px wide preview at zoom 2, dragging 80 px right takes 80 / 800 = 0.1
        // off the focal point, from 0.5 to 0.4. The sign is negative because pulling the picture
        // right brings its left part into view.
        m_draft.imageFocalX = std::clamp(m_startFocalX - d.x() / (w * m_startZoom), 0.0, 1.0);
        m_draft.imageFocalY = std::clamp(m_startFocalY - d.y() / (h * m_startZoom), 0.0, 1.0);
        // Only the framing moved: the preview and the reset button, not the whole form.
        refreshPreview();
        // Touches the strip only when the reset button has to appear or vanish, not on each move.
        if (m_reset->isVisible() == m_draft.isFramingDefault()) {
            m_reset->setVisible(!m_draft.isFramingDefault());
            placeFraming();
        }
        if (m_options.onChanged)
            m_options.onChanged();
        return true;
    }
    case QEvent::MouseButtonRelease:
    // Qt sends the second press of a double click as this event, so it does not start a drag.
    case QEvent::MouseButtonDblClick:
        if (m_dragging) {
            m_dragging = false;
            m_preview->setCursor(Qt::OpenHandCursor);
        }
        return true;
    case QEvent::NativeGesture: {
        // A touchpad pinch zooms like the wheel, by its own amount.
        auto* e = static_cast<QNativeGestureEvent*>(event);
        if (!m_draft.hasImage() || e->gestureType() != Qt::ZoomNativeGesture)
            return false;
        // The gesture reports a relative change: at zoom 2.0 a value of 0.05 gives 2.0 * 1.05 =
        // 2.1.
        const double next = std::clamp(m_draft.imageZoom * (1.0 + e->value()), 1.0, 4.0);
        if (next != m_draft.imageZoom) {
            m_draft.imageZoom = next;
            bumpParent();
        }
        return true;
    }
    case QEvent::Wheel: {
        if (!m_draft.hasImage())
            return false;   // the surrounding list scrolls
        auto* e = static_cast<QWheelEvent*>(event);
        // Qt's positive delta is the wheel turned up (away from the user).
        const double factor = e->angleDelta().y() > 0 ? wheelFactor : 1.0 / wheelFactor;
        const double next = std::clamp(m_draft.imageZoom * factor, 1.0, 4.0);
        // Accepted even when the zoom is already at its limit, so the surrounding list does not
        // suddenly start scrolling under the pointer.
        e->accept();
        if (next != m_draft.imageZoom) {
            m_draft.imageZoom = next;
            bumpParent();
        }
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}
