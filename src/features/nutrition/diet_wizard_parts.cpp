/*
 * Draws the controls of a step-by-step diet wizard and drives the movement between its steps. The
 * shell holds the current step index; setStep changes it, shows the matching page and calls
 * refresh, which rebuilds the header and buttons from what the subclass's virtual methods answer.
 * A press on the main button arrives at onMain, which moves forward or, on the last step, calls
 * the subclass's save. A subclass adds its pages first and then calls setStep or refresh, because
 * the constructor leaves the header texts and the main action empty. The option button and the
 * wrapping layout hold no wizard state.
 */
#include "features/nutrition/diet_wizard_parts.h"

#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "features/nutrition/diet_sheet.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kWizardCardPad = 14;
// Shared by sizeHint and paintEvent, which must agree on it: a change in only one of them would
// clip the chip's label or leave a gap.
constexpr int kWizardChipPadH = 14;

} // namespace

// ---- option

WizardOption::WizardOption(Kind kind, const QString& label, const QString& description,
                           const QString& glyph, QWidget* parent)
    : QAbstractButton(parent)
    , m_kind(kind)
    , m_description(description)
    , m_glyph(glyph)
{
    setText(label);
    // The checked state kept by QAbstractButton is the only selection state; paintEvent reads it
    // afresh on each paint.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Chips keep their own width so that several fit on a row, while tiles and cards stretch to
    // share the width they are given. The height is fixed for all kinds because paintEvent uses
    // fixed vertical offsets.
    setSizePolicy(kind == Kind::chip ? QSizePolicy::Fixed : QSizePolicy::Expanding,
                  QSizePolicy::Fixed);
}

QSize WizardOption::sizeHint() const
{
    switch (m_kind) {
    case Kind::tile:
        return {140, 110};
    case Kind::card:
        // With a description, the label takes y 12 to 34 and the description 34 to 54, which
        // leaves 12 below in a height of 66. Without one the label is centred in 52.
        return {280, m_description.isEmpty() ? 52 : 66};
    case Kind::chip: {
        // Must be the font paintEvent uses for the chip's label, or the measured width would not
        // match the drawn text.
        const QFontMetrics fm(AppTheme::font(13, 600));
        // A label 60 wide gives 60 + 28 + 22 = 110. The text starts at 34, after the mark, so it
        // has 76 to fit in and 16 stays free on the right.
        return {fm.horizontalAdvance(text()) + 2 * kWizardChipPadH + 22, 38};
    }
    }
    return {};
}

void WizardOption::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    // The inset is half of the widest pen, 1.4, so the outline lies inside the widget and is not
    // cut off at its edges.
    const QRectF box = QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7);
    // 19 is half of the chip's height of 38, which makes its ends full half circles.
    const qreal radius = m_kind == Kind::chip ? 19 : 14;
    p.setPen(on ? QPen(AppColors::primary, 1.4) : QPen(AppColors::white(0.08), 1));
    p.setBrush(on ? AppColors::withOpacity(AppColors::primary, 0.16) : AppColors::white(0.05));
    p.drawRoundedRect(box, radius, radius);
    const QColor ink = on ? AppColors::primary : AppColors::text;

    if (m_kind == Kind::tile) {
        p.setFont(AppTheme::font(34, 500));
        p.setPen(ink);
        p.drawText(QRectF(0, 12, width(), 50), Qt::AlignCenter, m_glyph);
        p.setFont(AppTheme::font(15, 700));
        p.drawText(QRectF(0, 66, width(), 28), Qt::AlignCenter, text());
        return;
    }
    if (m_kind == Kind::chip) {
        p.setFont(AppTheme::font(14, 700));
        p.setPen(on ? AppColors::primary : AppColors::grey500);
        // A chip's own glyph stays the same in both states; only without one does the mark switch
        // between tick and plus.
        const QString mark = m_glyph.isEmpty() ? (on ? QStringLiteral("✓") : QStringLiteral("+")) : m_glyph;
        p.drawText(QRectF(kWizardChipPadH - 2, 0, 18, height()), Qt::AlignCenter, mark);
        p.setFont(AppTheme::font(13, 600));
        p.setPen(ink);
        p.drawText(QRectF(kWizardChipPadH + 20, 0, width() - kWizardChipPadH - 20, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
        return;
    }
    // A radio card: the mark, the label in bold and the description below.
    const QPointF centre(kWizardCardPad + 9, height() / 2.0);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(on ? AppColors::primary : AppColors::grey600, 2));
    p.drawEllipse(centre, 9, 9);
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::primary);
        p.drawEllipse(centre, 4.5, 4.5);
    }
    const qreal x = kWizardCardPad + 30;
    const qreal w = width() - x - kWizardCardPad;
    p.setFont(AppTheme::font(14, 700));
    p.setPen(ink);
    if (m_description.isEmpty()) {
        p.drawText(QRectF(x, 0, w, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        return;
    }
    p.drawText(QRectF(x, 12, w, 22), Qt::AlignVCenter | Qt::AlignLeft, text());
    p.setFont(AppTheme::font(12, 400));
    p.setPen(AppColors::textSecondary);
    // Only the description is elided, measured with the font just set on the painter; it has a
    // single line of 20 and cannot wrap.
    p.drawText(QRectF(x, 34, w, 20), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(p.font()).elidedText(m_description, Qt::ElideRight, int(w)));
}

// ---- flow layout

WizardFlowLayout::WizardFlowLayout(QWidget* parent, int gap)
    : QLayout(parent)
    , m_gap(gap)
{
    setContentsMargins(0, 0, 0, 0);
}

WizardFlowLayout::~WizardFlowLayout()
{
    // The layout owns its items, so they are deleted here. Deleting a widget's item does not
    // delete the widget, which belongs to its parent.
    qDeleteAll(m_items);
}

void WizardFlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* WizardFlowLayout::takeAt(int index)
{
    // Hands the item over to the caller. Null for an index out of range is part of the QLayout
    // contract: code that empties a layout calls takeAt(0) until it gets null.
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int WizardFlowLayout::heightForWidth(int width) const
{
    // A dry run of the same algorithm that places the items, so the height promised here matches
    // the rows that setGeometry makes at that width.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize WizardFlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize WizardFlowLayout::minimumSize() const
{
    // The widest and the tallest minimum among the items: the layout may shrink until each row
    // holds one item. The height for several rows comes from heightForWidth instead.
    QSize s;
    for (QLayoutItem* item : m_items)
        s = s.expandedTo(item->minimumSize());
    return s;
}

void WizardFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Walks the items from left to right and returns the height used, moving them only when apply is
// set. The contents margins are not subtracted, which fits the zero margins set in the
// constructor.
int WizardFlowLayout::arrange(const QRect& rect, bool apply) const
{
    int x = rect.x();
    int y = rect.y();
    int line = 0;
    for (QLayoutItem* item : m_items) {
        const QSize hint = item->sizeHint();
        // The first test keeps an item wider than the row from wrapping forever onto an empty
        // line. QRect::right() is x + width - 1, hence the + 1. With width 200 and gap 8, two
        // items of 96 fit exactly (104 + 96 = 200) and a third wraps.
        if (x > rect.x() && x + hint.width() > rect.right() + 1) {
            x = rect.x();
            y += line + m_gap;
            line = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + m_gap;
        line = std::max(line, hint.height());
    }
    // Adds the last row, which no wrap has counted yet; with no items the result is 0.
    return y + line - rect.y();
}

// ---- shell

QWidget* DietWizardShell::makeField(QLineEdit* edit, const QString& suffix, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("wizardFieldBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The selector names the box, so the style does not spread to the field and label inside it.
    // HexArgb keeps the alpha that name() drops by default.
    box->setStyleSheet(QStringLiteral("QWidget#wizardFieldBox { background: %1; border-radius: 12px; }")
                           .arg(AppColors::white(0.05).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 4, 14, 4);
    // The box becomes the field's parent and so its owner; the caller may keep its pointer only as
    // long as the box lives.
    edit->setParent(box);
    edit->setFrame(false);
    edit->setFont(AppTheme::font(15, 600));
    edit->setMinimumHeight(40);
    edit->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: transparent; border: none; }")
                            .arg(AppColors::text.name()));
    row->addWidget(edit, 1);
    if (!suffix.isEmpty()) {
        QLabel* unit =
            StyledText::label(suffix, 13, 600, AppColors::grey500, box, StyledText::Option::wrap);
        unit->setWordWrap(false);
        row->addWidget(unit);
    }
    return box;
}

DietWizardShell::DietWizardShell(int stepCount, QWidget* parent)
    : QWidget(parent)
    , m_count(stepCount)
    , m_caption(
          StyledText::label(QString(), 12, 500, AppColors::grey500, this, StyledText::Option::wrap))
    , m_title(
          StyledText::label(QString(), 18, 800, AppColors::text, this, StyledText::Option::wrap))
    , m_bar(new OnboardingStepBar(0, stepCount, this))
    , m_scroll(new QScrollArea(this))
    , m_pages(new QWidget)
    , m_back(new QPushButton(QStringLiteral("Indietro"), this))
    , m_main(new PrimaryButton(QStringLiteral("Avanti"), {}, this))
{
    // Neither refresh nor setStep is called in this constructor: both reach pure virtual methods
    // that the subclass cannot answer before its own construction.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 16);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* close = new QPushButton(QStringLiteral("✕"), this);
    close->setObjectName(QStringLiteral("wizardCloseButton"));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setFixedSize(36, 36);
    close->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; color: %1; background: transparent; border: none;"
                                        " font-size: 18px; }")
                             .arg(AppColors::grey500.name()));
    connect(close, &QPushButton::clicked, this, [this] { closeDietSheet(this, QVariant()); });
    header->addWidget(close, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_caption->setObjectName(QStringLiteral("wizardStepCaption"));
    m_title->setObjectName(QStringLiteral("wizardStepTitle"));
    titles->addWidget(m_caption);
    titles->addWidget(m_title);
    header->addLayout(titles, 1);
    column->addLayout(header);
    column->addWidget(m_bar);

    m_scroll->setObjectName(QStringLiteral("wizardScroll"));
    // Pages follow the viewport's width, so a wrapping layout gets a real width to compute its
    // height from and only vertical scrolling is needed.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
                       " QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
                       " QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px; }"
                       " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(AppColors::white(0.18).name(QColor::HexArgb)));
    // The pages stack in one column; only the shown one is visible, so only it takes room.
    auto* pagesColumn = new QVBoxLayout(m_pages);
    pagesColumn->setContentsMargins(0, 0, 8, 0);
    // The scroll area takes ownership of m_pages, which was created without a parent.
    m_scroll->setWidget(m_pages);
    column->addWidget(m_scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_back->setObjectName(QStringLiteral("wizardBackButton"));
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setMinimumHeight(48);
    m_back->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                         " border-radius: 12px; font-size: 14px; font-weight: 700; }")
                              .arg(AppColors::text.name(), AppColors::white(0.2).name(QColor::HexArgb)));
    connect(m_back, &QPushButton::clicked, this, [this] { setStep(m_step - 1); });
    m_main->setObjectName(QStringLiteral("wizardNextButton"));
    m_main->setFullWidth(true);
    buttons->addWidget(m_back, 1);
    buttons->addWidget(m_main, 2);
    column->addLayout(buttons);
}

void DietWizardShell::addStep(QWidget* page)
{
    // The holder adds the margins, and its stretch keeps a short page at the top.
    auto* holder = new QWidget(m_pages);
    auto* l = new QVBoxLayout(holder);
    l->setContentsMargins(0, 8, 0, 8);
    l->addWidget(page);
    l->addStretch(1);
    m_pages->layout()->addWidget(holder);
    // Must run before the append: the list is empty only for the first page, which is the one that
    // starts visible.
    holder->setVisible(m_pageList.isEmpty());
    m_pageList.append(holder);
}

QWidget* DietWizardShell::page(int index) const
{
    // Returns the holder made in addStep, not the widget that was passed in, and null for an index
    // out of range.
    return m_pageList.value(index);
}

QString DietWizardShell::stepCaption() const
{
    return QStringLiteral("Passaggio %1 di %2").arg(m_step + 1).arg(m_count);
}

QString DietWizardShell::stepTitle() const
{
    return titleOf(m_step);
}

void DietWizardShell::setStep(int step)
{
    // Clamping makes a step before the first or past the last harmless, but needs a step count of
    // at least 1, as std::clamp requires ordered bounds.
    const int next = std::clamp(step, 0, m_count - 1);
    // Set before refresh, which reads m_step for every text and button state; stepShown comes
    // last, so the subclass sees the finished screen.
    m_step = next;
    for (int i = 0; i < m_pageList.size(); ++i)
        m_pageList.at(i)->setVisible(i == next);
    m_scroll->verticalScrollBar()->setValue(0);
    refresh();
    stepShown(next);
}

void DietWizardShell::setSaving(bool saving)
{
    m_saving = saving;
    m_main->setLoading(saving);
    refresh();
}

void DietWizardShell::onMain()
{
    // With three steps, 0 and 1 move forward and 2 saves. canGoNext is asked again at the press,
    // since an answer may have changed after the last refresh.
    if (m_step < m_count - 1) {
        if (canGoNext(m_step))
            setStep(m_step + 1);
        return;
    }
    if (!m_saving && canGoNext(m_step))
        save();
}

// Has to be called whenever an answer changes, as the main button's action depends on canGoNext
// and nothing here watches the pages.
void DietWizardShell::refresh()
{
    m_caption->setText(stepCaption());
    m_title->setText(stepTitle());
    m_bar->setCurrent(m_step);
    m_back->setVisible(m_step > 0);
    updatePages();
    const bool last = m_step == m_count - 1;
    m_main->setLabel(last ? lastStepLabel() : QStringLiteral("Avanti"));
    // A running save blocks only the last step. There neither branch below runs, so the old action
    // stays in place and onMain ignores the press through m_saving.
    const bool enabled = canGoNext(m_step) && !(last && m_saving);
    if (enabled)
        m_main->setAction([this] { onMain(); });
    else if (!m_saving)
        m_main->setAction({});
}

QString DietWizardShell::errorText(const std::exception_ptr& error)
{
    return userMessage(error, "[Wizard]");
}

void DietWizardShell::showMessage(const QString& text, int durationMs)
{
    // Without an overlay host the message is dropped.
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(text, false, durationMs);
}
