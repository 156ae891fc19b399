/*
 * Shows a bottom sheet in which the user picks a destination, edits a caption, chooses a scope and
 * publishes. showShareToCommunitySheet() creates the body, opens it and awaits the value the sheet
 * is closed with. Inside the body setStep() switches between chooser and form, and submit() hands
 * caption and scope to the caller's publish function by way of send(). Success closes the sheet
 * with true, a failure brings the form back for another try, and cancelling or dragging down
 * closes it with false. m_submitting blocks a second publish and a change of scope while one is
 * under way.
 */
#include "features/community/share_to_community_sheet.h"

#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "features/community/community_post.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

enum class ShareGlyphKind { person, marker, globe, layers };

// The sheet's small line glyphs (the icon set has no globe, marker or layers).
class ShareGlyph : public QWidget {
public:
    ShareGlyph(ShareGlyphKind kind, int side, QColor colour, QWidget* parent)
        : QWidget(parent)
        , m_kind(kind)
        , m_colour(std::move(colour))
    {
        setFixedSize(side, side);
        // The glyphs sit on top of buttons, and clicks on them have to reach the button below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setColour(const QColor& c)
    {
        m_colour = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Coordinates are fractions of the side, so one drawing serves the 20 px and the 28 px
        // glyphs. The pen grows too but does not fall below 1.5: a side of 28 gives about 2.3, and
        // a side of 12 would give 1 and is raised.
        const qreal s = width();
        QPen pen(m_colour, qMax(1.5, s / 12.0));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF box(s * 0.12, s * 0.12, s * 0.76, s * 0.76);
        switch (m_kind) {
        case ShareGlyphKind::person:
            p.drawEllipse(QRectF(s * 0.35, s * 0.12, s * 0.3, s * 0.3));
            // Draws just the upper half of the ellipse as shoulders. Its box reaches below the
            // widget, but the arc ends at 0.8 of the side.
            p.drawArc(QRectF(s * 0.18, s * 0.5, s * 0.64, s * 0.6), 0, 180 * 16);
            break;
        case ShareGlyphKind::marker: {
            QPainterPath pin;
            // Two curves, from the tip at the bottom up the left side to the top and down the
            // right side back to the tip.
            pin.moveTo(s * 0.5, s * 0.9);
            pin.cubicTo(s * 0.1, s * 0.5, s * 0.2, s * 0.1, s * 0.5, s * 0.1);
            pin.cubicTo(s * 0.8, s * 0.1, s * 0.9, s * 0.5, s * 0.5, s * 0.9);
            p.drawPath(pin);
            p.drawEllipse(QPointF(s * 0.5, s * 0.4), s * 0.1, s * 0.1);
            break;
        }
        case ShareGlyphKind::globe:
            p.drawEllipse(box);
            p.drawEllipse(QRectF(s * 0.34, s * 0.12, s * 0.32, s * 0.76));
            p.drawLine(QPointF(s * 0.12, s * 0.5), QPointF(s * 0.88, s * 0.5));
            break;
        case ShareGlyphKind::layers:
            // Three diamonds from top to bottom, each 0.24 of the side high and 0.2 below the one
            // before, so they overlap slightly; the last ends at 0.82.
            for (qreal y : {0.18, 0.38, 0.58}) {
                QPolygonF d;
                d << QPointF(s * 0.5, s * y) << QPointF(s * 0.9, s * (y + 0.12)) << QPointF(s * 0.5, s * (y + 0.24))
                  << QPointF(s * 0.1, s * (y + 0.12));
                p.drawPolygon(d);
            }
            break;
        }
    }

private:
    ShareGlyphKind m_kind;
    QColor m_colour;
};

// The grab bar, 40 by 4, on a strip a downward drag of which dismisses the sheet.
class ShareSheetGrab : public QWidget {
public:
    explicit ShareSheetGrab(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("shareGrab"));
        setFixedHeight(20);
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::white(0.2));
        p.drawRoundedRect(QRectF((width() - 40) / 2.0, 0, 40, 4), 2, 2);
    }
    void mousePressEvent(QMouseEvent* e) override { m_from = e->globalPosition().y(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Judged at the release alone, so the sheet does not follow the pointer here. A press at
        // 500 must end beyond 560 to close the sheet; shorter drags and upward ones do nothing.
        if (m_from >= 0 && e->globalPosition().y() - m_from > 60)
            if (AppSheet* sheet = AppSheet::of(this))
                sheet->close(false);
        // A negative value stands for no press, so a release without a press of its own cannot
        // close the sheet.
        m_from = -1;
    }

private:
    qreal m_from = -1;
};

QPushButton* shareCancelButton(QWidget* parent)
{
    auto* b = new QPushButton(QStringLiteral("Annulla"), parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 8px;"
                                    " font-weight: 600; } QPushButton:disabled { color: %2; }")
                         .arg(AppColors::white(0.55).name(QColor::HexArgb), AppColors::white(0.25).name(QColor::HexArgb)));
    // The sheet is looked up at the click, because the button is built before the body is placed
    // in one. This lets the chooser and the form share the same function.
    QObject::connect(b, &QPushButton::clicked, parent, [b] {
        if (AppSheet* sheet = AppSheet::of(b))
            sheet->close(false);
    });
    return b;
}

// A destination: glyph, title and line, centred, on a card with corners of 16.
QPushButton* shareDestinationCard(ShareGlyphKind glyph, const QString& title, const QString& line, bool accent,
                                  QWidget* parent)
{
    // A push button with a layout inside: the button brings click and focus, the layout the glyph
    // and the two texts.
    auto* card = new QPushButton(parent);
    card->setCursor(Qt::PointingHandCursor);
    // QPushButton's size hint follows its own text and icon, which are empty here, and not the
    // layout inside. This minimum is what gives the card its height.
    card->setMinimumHeight(118);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QColor bg = accent ? AppColors::withOpacity(AppColors::primary, 0.08) : AppColors::background;
    const QColor border = accent ? AppColors::primary : AppColors::white(0.06);
    card->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 16px; }")
                            .arg(bg.name(QColor::HexArgb), border.name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 16, 12, 16);
    col->setSpacing(6);
    col->addWidget(new ShareGlyph(glyph, 28, accent ? AppColors::primary : AppColors::grey300, card), 0,
                   Qt::AlignHCenter);
    auto* t = StyledText::label(title, 15, 700, accent ? AppColors::primary : AppColors::text, card,
                                StyledText::Option::plain | StyledText::Option::passive);
    t->setAlignment(Qt::AlignCenter);
    col->addWidget(t);
    auto* l = StyledText::label(line, 12, 400, AppColors::textSecondary, card,
                                StyledText::Option::plain | StyledText::Option::passive);
    l->setAlignment(Qt::AlignCenter);
    col->addWidget(l);
    return card;
}

// The key doubles as the value of m_scope and as the end of the chip's object name. needsGym marks
// the scopes that a user without a gym can see but not choose.
struct ShareScopeChip {
    const char* key;
    const char* label;
    ShareGlyphKind glyph;
    bool needsGym;
};
constexpr ShareScopeChip kShareScopeChips[] = {{"local", "Palestra", ShareGlyphKind::marker, true},
                                               {"global", "Globale", ShareGlyphKind::globe, false},
                                               {"both", "Entrambi", ShareGlyphKind::layers, true}};

// The sheet's state: the step, the caption, the scope and the publish under way.
class ShareSheetBody : public QWidget {
public:
    // The scope starts on a chip the user can choose: the gym's own with a gym, the global one
    // without. m_hasGym has to be set before buildForm() runs, which reads it for each chip.
    ShareSheetBody(QString title, QString caption, bool hasGym, ShareToCommunityPublish publish)
        : m_publish(std::move(publish))
        , m_hasGym(hasGym)
        , m_scope(hasGym ? QStringLiteral("local") : QStringLiteral("global"))
    {
        setObjectName(QStringLiteral("shareToCommunitySheet"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 12, 20, 24);
        column->setSpacing(0);
        column->addWidget(new ShareSheetGrab(this));
        m_steps = new QStackedWidget(this);
        m_steps->setObjectName(QStringLiteral("shareSteps"));
        // The order of the two calls fixes the step numbers that setStep() takes: 0 is the
        // chooser, 1 the form. The stack also becomes the parent of the pages, which are created
        // without one.
        m_steps->addWidget(buildChooser());
        m_steps->addWidget(buildForm(title, caption));
        column->addWidget(m_steps);
        // Must follow buildForm(), which fills m_chips; before that there would be no chips to
        // colour.
        refreshScopes();
    }

    void setStep(int step)
    {
        m_steps->setCurrentIndex(step);
        // Each step asks for its own height.
        for (int i = 0; i < m_steps->count(); ++i)
            m_steps->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                              i == step ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        // A stacked widget takes the largest hint among its pages, but leaves out a height whose
        // policy is Ignored. So the policies must be set before this call, or the short chooser
        // would be given the height of the form.
        m_steps->adjustSize();
        // The first call comes from showShareToCommunitySheet() before the sheet is opened, so
        // finding no AppSheet is a normal case here.
        if (AppSheet* sheet = AppSheet::of(this))
            sheet->relayout();
        // Lets the user type at once in the form; the chooser has no field to focus.
        if (step == 1)
            m_caption->setFocus();
    }

private:
    QWidget* buildChooser()
    {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("shareChooser"));
        auto* col = new QVBoxLayout(page);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(6);
        auto* heading =
            StyledText::label(QStringLiteral("Dove vuoi condividerlo?"), 18, 800, AppColors::text,
                              page, StyledText::Option::plain | StyledText::Option::passive);
        heading->setObjectName(QStringLiteral("shareChooserTitle"));
        heading->setAlignment(Qt::AlignCenter);
        col->addWidget(heading);
        auto* sub =
            StyledText::label(QStringLiteral("Scegli un destinatario o pubblica in community"), 13,
                              400, AppColors::textSecondary, page,
                              StyledText::Option::plain | StyledText::Option::passive);
        sub->setAlignment(Qt::AlignCenter);
        col->addWidget(sub);
        col->addSpacing(14);
        auto* cards = new QHBoxLayout;
        cards->setSpacing(10);
        auto* friendCard = shareDestinationCard(ShareGlyphKind::person, QStringLiteral("Un amico"),
                                                QStringLiteral("Invia in chat"), false, page);
        friendCard->setObjectName(QStringLiteral("shareDestination_friend"));
        connect(friendCard, &QPushButton::clicked, this,
                [this] { communitySnack(this, QStringLiteral("Condivisione con amici in arrivo")); });
        auto* communityCard = shareDestinationCard(ShareGlyphKind::globe, QStringLiteral("Community"),
                                                   QStringLiteral("Pubblica un post"), true, page);
        communityCard->setObjectName(QStringLiteral("shareDestination_community"));
        connect(communityCard, &QPushButton::clicked, this, [this] { setStep(1); });
        cards->addWidget(friendCard);
        cards->addWidget(communityCard);
        col->addLayout(cards);
        col->addSpacing(8);
        auto* cancel = shareCancelButton(page);
        cancel->setObjectName(QStringLiteral("shareChooserCancel"));
        col->addWidget(cancel, 0, Qt::AlignHCenter);
        return page;
    }

    QWidget* buildForm(const QString& title, const QString& caption)
    {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("shareForm"));
        auto* col = new QVBoxLayout(page);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(14);
        auto* top = new QHBoxLayout;
        top->setSpacing(6);
        auto* back = new QPushButton(page);
        back->setObjectName(QStringLiteral("shareBack"));
        back->setFlat(true);
        back->setCursor(Qt::PointingHandCursor);
        back->setFixedSize(32, 32);
        back->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("arrow-back"), 20, AppColors::text, 2.0)));
        back->setIconSize(QSize(20, 20));
        back->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
        connect(back, &QPushButton::clicked, this, [this] { setStep(0); });
        top->addWidget(back);
        auto* heading = StyledText::label(title, 18, 800, AppColors::text, page,
                                          StyledText::Option::plain | StyledText::Option::passive);
        heading->setObjectName(QStringLiteral("shareTitle"));
        top->addWidget(heading, 1);
        col->addLayout(top);

        m_caption = new QPlainTextEdit(caption, page);
        m_caption->setObjectName(QStringLiteral("shareCaption"));
        m_caption->setPlaceholderText(QStringLiteral("Aggiungi una descrizione\u2026"));
        m_caption->setFont(AppTheme::font(14, 400));
        // Room for two to four lines plus 24 px for padding and frame; beyond that the field
        // scrolls. With a line of 17 px this gives 58 to 92. The font must be set before, since
        // the line height is read from it.
        const int line = QFontMetrics(m_caption->font()).lineSpacing();
        m_caption->setMinimumHeight(2 * line + 24);
        m_caption->setMaximumHeight(4 * line + 24);
        m_caption->setStyleSheet(
            QStringLiteral("QPlainTextEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 14px;"
                           " padding: 8px; } QPlainTextEdit:focus { border: 1.5px solid %4; }")
                .arg(AppColors::text.name(), AppColors::white(0.04).name(QColor::HexArgb),
                     AppColors::white(0.08).name(QColor::HexArgb),
                     AppColors::withOpacity(AppColors::primary, 0.5).name(QColor::HexArgb)));
        col->addWidget(m_caption);

        auto* chips = new QHBoxLayout;
        chips->setSpacing(8);
        for (const ShareScopeChip& c : kShareScopeChips) {
            const QString key = QString::fromLatin1(c.key);
            // Chips that do not need a gym are open to everyone; the others depend on hasGym,
            // which stays the same for the sheet's life.
            const bool available = !c.needsGym || m_hasGym;
            auto* chip = new QPushButton(page);
            chip->setObjectName(QStringLiteral("shareScope_") + key);
            chip->setProperty("available", available);
            chip->setCursor(Qt::PointingHandCursor);
            // As with the destination cards, the button's own hint ignores the layout inside, so
            // the height is set by hand.
            chip->setMinimumHeight(64);
            chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            auto* v = new QVBoxLayout(chip);
            v->setContentsMargins(6, 10, 6, 10);
            v->setSpacing(4);
            auto* glyph = new ShareGlyph(c.glyph, 20, AppColors::white(0.74), chip);
            v->addWidget(glyph, 0, Qt::AlignHCenter);
            auto* label =
                StyledText::label(QString::fromUtf8(c.label), 12, 600, AppColors::white(0.74), chip,
                                  StyledText::Option::plain | StyledText::Option::passive);
            label->setAlignment(Qt::AlignCenter);
            v->addWidget(label);
            // The chip is dimmed rather than disabled: a disabled button sends no clicks, and the
            // hint about joining a gym would not appear.
            if (!available) {
                auto* dim = new QGraphicsOpacityEffect(chip);
                dim->setOpacity(0.4);
                chip->setGraphicsEffect(dim);
            }
            // key and available are captured by value, since the loop's variables are gone by the
            // time a click arrives.
            connect(chip, &QPushButton::clicked, this, [this, key, available] {
                if (!available) {
                    communitySnack(this, QStringLiteral("Iscriviti a una palestra per pubblicare qui"));
                    return;
                }
                // The scope was already handed to the running publish; changing the selection now
                // would show one that was not sent.
                if (m_submitting)
                    return;
                m_scope = key;
                refreshScopes();
            });
            // refreshScopes() recolours the chips through this list, so a chip left out would keep
            // its look when the selection moves.
            m_chips.append({chip, glyph, label, key, available});
            chips->addWidget(chip, 1);
        }
        col->addLayout(chips);

        m_submit = new QPushButton(QStringLiteral("Pubblica"), page);
        m_submit->setObjectName(QStringLiteral("sharePublish"));
        m_submit->setCursor(Qt::PointingHandCursor);
        m_submit->setMinimumHeight(50);
        connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
        col->addWidget(m_submit);
        m_cancel = shareCancelButton(page);
        m_cancel->setObjectName(QStringLiteral("shareCancel"));
        col->addWidget(m_cancel, 0, Qt::AlignHCenter);
        // Touches both m_submit and m_cancel, so it has to come after the two are created.
        refreshSubmit();
        return page;
    }

    void refreshScopes()
    {
        for (const ChipView& c : m_chips) {
            // Colours every chip anew on each change, so the one selected before is reset without
            // being remembered. Testing available as well keeps a scope that cannot be chosen from
            // looking selected.
            const bool selected = c.available && c.key == m_scope;
            const QColor fg = selected ? AppColors::primary : AppColors::white(0.74);
            c.chip->setStyleSheet(
                QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 14px; }")
                    .arg((selected ? AppColors::withOpacity(AppColors::primary, 0.10) : AppColors::background).name(QColor::HexArgb),
                         (selected ? AppColors::primary : AppColors::white(0.06)).name(QColor::HexArgb)));
            c.chip->setProperty("selected", selected);
            c.glyph->setColour(fg);
            c.label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(fg.name()));
        }
    }

    void refreshSubmit()
    {
        m_submit->setText(m_submitting ? QStringLiteral("Pubblicazione\u2026") : QStringLiteral("Pubblica"));
        const QColor bg = m_submitting ? AppColors::withOpacity(AppColors::primary, 0.5) : AppColors::primary;
        m_submit->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 16px;"
                                               " font-size: 15px; font-weight: 700; }")
                                    .arg(AppColors::onPrimary.name(), bg.name(QColor::HexArgb)));
        // Cancel is blocked while the publish runs, but the grab strip still works, so the sheet
        // can close before the answer comes. send() is written for that case.
        m_cancel->setEnabled(!m_submitting);
    }

    void submit()
    {
        // The publish button is not disabled during a publish, only recoloured and renamed, so
        // this test is what stops a second click from posting twice.
        if (m_submitting)
            return;
        // The publish function gets "local" or "global" and never "both", which is sent as
        // "global". m_scope itself keeps "both", so after a failure the same chip is still
        // selected.
        const QString scope = m_scope == QLatin1String("both") ? QStringLiteral("global") : m_scope;
        m_submitting = true;
        refreshSubmit();
        // The caption is trimmed, so "  ciao \n" is sent as "ciao", and an empty one is passed on
        // as it is. The function is copied into the coroutine, which may outlive this body and its
        // m_publish.
        fireAndForget(send(QPointer<ShareSheetBody>(this), m_publish, m_caption->toPlainText().trimmed(), scope),
                      "[Share]");
    }

    // Parameters by value: the sheet may close while the publish runs.
    static QCoro::Task<> send(QPointer<ShareSheetBody> self, ShareToCommunityPublish publish, QString caption,
                              QString scope)
    {
        std::exception_ptr failure;
        try {
            co_await publish(caption, scope);
        } catch (...) {
            // Whatever was thrown is kept until after the check on self, as reporting it needs a
            // widget that still exists.
            failure = std::current_exception();
        }
        // The sheet was closed in the meantime: the publish has run to its end, but there is no
        // one left to tell.
        if (!self)
            co_return;
        if (!failure) {
            // m_submitting stays true on this path, so a click while the sheet is closing cannot
            // publish again.
            if (AppSheet* sheet = AppSheet::of(self))
                sheet->close(true);
            co_return;
        }
        // Enables cancel and publish again before the message is shown; caption, scope and step
        // are as the user left them, ready for another try.
        self->m_submitting = false;
        self->refreshSubmit();
        showSnack(self, QStringLiteral("Errore: ") + userMessage(failure, "[Community]"), true);
    }

    // The pointers do not own their widgets: these belong to the form page through Qt's parents
    // and live as long as the body does.
    struct ChipView {
        QPushButton* chip;
        ShareGlyph* glyph;
        QLabel* label;
        QString key;
        bool available;
    };

    ShareToCommunityPublish m_publish;
    bool m_hasGym;
    QString m_scope;
    bool m_submitting = false;
    QStackedWidget* m_steps = nullptr;
    QPlainTextEdit* m_caption = nullptr;
    QPushButton* m_submit = nullptr;
    QPushButton* m_cancel = nullptr;
    QList<ChipView> m_chips;
};

} // namespace

QCoro::Task<bool> showShareToCommunitySheet(QWidget* context, QString defaultCaption, bool hasGym,
                                            ShareToCommunityPublish publish, QString title)
{
    auto* body = new ShareSheetBody(std::move(title), std::move(defaultCaption), hasGym, std::move(publish));
    // Sets the page policies before the sheet opens, so that its first height is that of the
    // chooser alone.
    body->setStep(0);
    SheetOptions options;
    options.isScrollControlled = true;
    const QVariant result = co_await showAppBottomSheet(context, body, AppColors::surface, options);
    // A QVariant without a value converts to false, so closing the sheet without a result counts
    // as not shared. False does not prove that nothing was posted: a sheet dragged away during a
    // publish leaves that publish running.
    co_return result.toBool();
}
