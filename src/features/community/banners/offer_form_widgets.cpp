/*
 * Builds the two pickers of the offer form and fades their highlights. Neither changes its
 * selection on a tap: the tap goes out as targetChanged or toggled, and the highlight moves once
 * the owner calls setSelectedTarget or setSelectedIds. Both setters end in a restyle, which fades
 * when the widget is on screen and paints the final colours at once when it is not. A highlight is
 * kept as a weight from 0 to 1, so a fade that is interrupted goes on from the colours last
 * painted.
 */
#include "features/community/banners/offer_form_widgets.h"

#include "core/theme/banner_palette.h"
#include "core/theme/theme.h"
#include "features/community/banners/banner_flow_layout.h"
#include "kit/net_image.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

QColor offerMix(const QColor& from, const QColor& to, qreal t)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

struct OfferTargetKind {
    const char* key;
    const char* caption;
    const char* glyph;
};

// Membership card, person, stacked layers.
const OfferTargetKind kOfferTargetKinds[] = {
    {"plan", "Piano", "▭"},
    {"trainer", "Trainer", "◉"},
    {"mixed", "Misto", "≋"},
};

// A chip of one trainer; reports a tap.
class TrainerChip : public QWidget {
public:
    TrainerChip(const QVariantMap& trainer, QWidget* parent)
        : QWidget(parent)
    {
        id = trainer.value(QStringLiteral("id")).toString();
        const QString username = trainer.value(QStringLiteral("username")).toString();
        name = username.isEmpty() ? QStringLiteral("?") : username;
        // Stands in for the avatar as the fallback of the image below; a trainer without a
        // username gets a question mark here and as the name.
        initial = username.isEmpty() ? QStringLiteral("?") : username.left(1).toUpper();
        setCursor(Qt::PointingHandCursor);
        // A plain QWidget subclass does not draw a style sheet background without this attribute.
        // The object name lets the rule in paint match the chip alone and not the labels inside
        // it.
        setAttribute(Qt::WA_StyledBackground);
        setObjectName(QStringLiteral("trainerChip"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 4, 10, 4);
        row->setSpacing(8);
        auto* fallback = new QLabel(initial);
        fallback->setAlignment(Qt::AlignCenter);
        fallback->setFont(AppTheme::font(12, 800));
        fallback->setStyleSheet(QStringLiteral("color: %1;").arg(BannerPalette::violet.name()));
        NetImageParams params;
        const QString picture = trainer.value(QStringLiteral("profile_picture")).toString();
        // Without a picture the url stays unset.
        if (!picture.isEmpty())
            params.url = picture;
        params.size = NetImageSize::avatarSm;
        params.width = 28;
        params.height = 28;
        params.circle = true;
        params.backgroundColor = AppColors::withOpacity(BannerPalette::violet, 0.2);
        params.fallback = fallback;
        row->addWidget(new NetImage(params, this));
        nameLabel = new QLabel(name, this);
        nameLabel->setFont(AppTheme::font(13, 600));
        row->addWidget(nameLabel);
        check = new QLabel(QStringLiteral("✓"), this);
        check->setFont(AppTheme::font(13, 800));
        check->setStyleSheet(QStringLiteral("color: %1;").arg(BannerPalette::violet.name()));
        row->addWidget(check);
    }

    void setChosen(bool value)
    {
        // Compared before chosen is overwritten, since the decision to fade depends on the old
        // value.
        const bool changed = value != chosen;
        chosen = value;
        check->setVisible(value);
        if (!fade) {
            fade = new QVariantAnimation(this);
            fade->setDuration(kOfferPickerFadeMs);
            connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { paint(v.toReal()); });
        }
        // Stopped before its ends are changed, so that no frame of the old fade paints over the
        // new one.
        fade->stop();
        if (changed && isVisible()) {
            // Starts from the weight last painted and not from 0 or 1: a chip unchosen while its
            // fade is at 0.4 goes back from 0.4 without a jump.
            fade->setStartValue(weight);
            fade->setEndValue(value ? 1.0 : 0.0);
            fade->start();
        } else {
            // A chip that is not visible, or whose value did not change, goes straight to its end
            // colours. This also gives a new chip its first paint.
            paint(value ? 1.0 : 0.0);
        }
    }

    void paint(qreal w)
    {
        // Kept on every frame, because setChosen takes it as the start of the next fade.
        weight = w;
        const QColor fill = offerMix(AppColors::white(0.04), AppColors::withOpacity(BannerPalette::violet, 0.18), w);
        const QColor border = offerMix(AppColors::white(0.10), BannerPalette::violet, w);
        setStyleSheet(QStringLiteral("QWidget#trainerChip { background: %1; border: 1px solid %2; border-radius: 18px; }")
                          .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
        nameLabel->setStyleSheet(QStringLiteral("color: %1;").arg(
            offerMix(AppColors::textSecondary, AppColors::onPrimary, w).name(QColor::HexArgb)));
    }

    QVariantAnimation* fade = nullptr;
    // Below the range of a real weight until the first paint.
    qreal weight = -1;

    // Set by TrainerMultiSelect::rebuild; a tap does nothing while it is empty.
    std::function<void()> onTap;
    QString id;
    QString name;
    QString initial;
    bool chosen = false;   // set at once; the colours follow over the fade
    QLabel* nameLabel = nullptr;
    QLabel* check = nullptr;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Letting go outside the chip cancels the tap, as with a button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
};

} // namespace

// ---- OfferTargetPicker ----

OfferTargetPicker::OfferTargetPicker(const QString& selectedTarget, QWidget* parent)
    : QWidget(parent)
    , m_selected(selectedTarget)
{
    setObjectName(QStringLiteral("offerTargetPicker"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#offerTargetPicker { background: %1; border: 1px solid %2; border-radius: 14px; }")
                      .arg(AppColors::white(0.04).name(QColor::HexArgb), AppColors::white(0.08).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    for (const OfferTargetKind& kind : kOfferTargetKinds) {
        auto* segment = new QPushButton(QString::fromUtf8(kind.glyph) + QStringLiteral("  ") +
                                            QString::fromUtf8(kind.caption),
                                        this);
        // restyle and highlighted find the selected segment by this property, so it must hold the
        // same key that targetChanged reports.
        segment->setProperty("kind", QString::fromLatin1(kind.key));
        segment->setCursor(Qt::PointingHandCursor);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(segment, 1);
        m_segments.append(segment);
        const QString key = QString::fromLatin1(kind.key);
        // The key is captured by value because the loop variable is gone by the time of a click.
        // Nothing is highlighted here; that waits for setSelectedTarget.
        connect(segment, &QPushButton::clicked, this, [this, key] { Q_EMIT targetChanged(key); });
    }
    // No weights exist yet, so this first call paints the segments directly.
    restyle();
}

void OfferTargetPicker::setSelectedTarget(const QString& target)
{
    // Setting the same target again leaves a running fade alone.
    if (target == m_selected)
        return;
    m_selected = target;
    restyle();
}

QString OfferTargetPicker::highlighted() const
{
    // A selected target that matches no segment is kept in m_selected but highlights nothing,
    // hence the search instead of returning it directly.
    for (QPushButton* s : m_segments)
        if (s->property("kind").toString() == m_selected)
            return m_selected;
    return {};
}

void OfferTargetPicker::restyle()
{
    // The end weights: 1 for the segment whose kind is selected and 0 for the others, or all 0
    // when none matches.
    QList<qreal> target;
    for (QPushButton* seg : m_segments)
        target << (seg->property("kind").toString() == m_selected ? 1.0 : 0.0);
    if (!m_fade) {
        m_fade = new QVariantAnimation(this);
        m_fade->setDuration(kOfferPickerFadeMs);
        // The animation itself just runs from 0 to 1; the slot connected below turns that into one
        // weight for each segment, so a single animation moves them all together.
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(1.0);
    }
    m_fade->stop();
    // Drops the slot of the previous fade, which holds its own start and end weights. Left
    // connected, it would paint the old colours on every frame alongside the new ones.
    m_fade->disconnect(this);
    if (m_weights.size() != target.size() || !isVisible()) {
        paintSegments(target);
        return;
    }
    // A copy, because paintSegments overwrites m_weights during the fade. With a start of 0.3 and
    // an end of 1, halfway through gives 0.3 + 0.7 * 0.5 = 0.65.
    const QList<qreal> from = m_weights;
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this, from, target](const QVariant& v) {
        const qreal t = v.toReal();
        QList<qreal> now;
        for (qsizetype i = 0; i < target.size(); ++i)
            now << from[i] + (target[i] - from[i]) * t;
        paintSegments(now);
    });
    m_fade->start();
}

void OfferTargetPicker::paintSegments(const QList<qreal>& weights)
{
    // Stored before painting so that the next restyle can start from what is shown.
    m_weights = weights;
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        const qreal w = weights.value(i);
        m_segments[i]->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 10px;"
                           " padding: 8px 6px; font-weight: 700; }")
                .arg(offerMix(AppColors::textSecondary, BannerPalette::violet, w).name(QColor::HexArgb),
                     offerMix(QColor(Qt::transparent), AppColors::withOpacity(BannerPalette::violet, 0.16), w)
                         .name(QColor::HexArgb),
                     offerMix(QColor(Qt::transparent), AppColors::withOpacity(BannerPalette::violet, 0.6), w)
                         .name(QColor::HexArgb)));
    }
}

// ---- TrainerMultiSelect ----

TrainerMultiSelect::TrainerMultiSelect(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_empty = new QLabel(
        QStringLiteral("Nessun trainer attivo. Approva almeno un trainer prima di creare un'offerta PT."), this);
    m_empty->setWordWrap(true);
    m_empty->setObjectName(QStringLiteral("trainerEmpty"));
    m_empty->setStyleSheet(QStringLiteral("QLabel#trainerEmpty { color: %1; background: %2; border: 1px solid %3;"
                                          " border-radius: 12px; padding: 12px; }")
                               .arg(AppColors::textSecondary.name(QColor::HexArgb),
                                    AppColors::white(0.04).name(QColor::HexArgb),
                                    AppColors::white(0.08).name(QColor::HexArgb)));
    column->addWidget(m_empty);
    m_box = new QWidget(this);
    // Being given m_box as parent installs the layout on it, which is how rebuild reaches it
    // through m_box->layout().
    new BannerFlowLayout(m_box, 8, 8);
    column->addWidget(m_box);
    rebuild();
}

void TrainerMultiSelect::setTrainers(const QList<QVariantMap>& trainers)
{
    m_trainers = trainers;
    rebuild();
}

void TrainerMultiSelect::setSelectedIds(const QSet<QString>& ids)
{
    // Ids without a matching trainer are kept too, so the ids and the trainers may be set in
    // either order.
    m_selected = ids;
    restyle();
}

void TrainerMultiSelect::rebuild()
{
    // Deleting a chip also takes its item out of the flow layout, so the layout needs no clearing
    // of its own.
    for (QWidget* chip : m_chips)
        delete chip;
    m_chips.clear();
    for (const QVariantMap& trainer : m_trainers) {
        auto* chip = new TrainerChip(trainer, m_box);
        const QString id = chip->id;
        // Captures the id and not the chip, so the signal carries a value that does not depend on
        // the chip's lifetime.
        chip->onTap = [this, id] { Q_EMIT toggled(id); };
        m_box->layout()->addWidget(chip);
        m_chips.append(chip);
    }
    m_empty->setVisible(m_trainers.isEmpty());
    m_box->setVisible(!m_trainers.isEmpty());
    // New chips start out unchosen and without colours; this applies the selection that was kept
    // across the rebuild.
    restyle();
}

void TrainerMultiSelect::restyle()
{
    for (QWidget* w : m_chips) {
        // The cast holds because rebuild is the one place that fills m_chips, and it adds only
        // TrainerChip objects. The class has no Q_OBJECT macro, so qobject_cast could not be used.
        auto* chip = static_cast<TrainerChip*>(w);
        chip->setChosen(m_selected.contains(chip->id));
    }
}

QString TrainerMultiSelect::chipName(QWidget* chip)
{
    // As with the two methods below, the argument must come from chips(); the cast checks nothing.
    return static_cast<TrainerChip*>(chip)->name;
}

QString TrainerMultiSelect::chipInitial(QWidget* chip)
{
    return static_cast<TrainerChip*>(chip)->initial;
}

bool TrainerMultiSelect::chipChosen(QWidget* chip)
{
    return static_cast<TrainerChip*>(chip)->chosen;
}
