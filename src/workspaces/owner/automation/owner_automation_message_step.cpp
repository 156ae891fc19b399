/*
 * Builds the builder's last step, where the message is written and its offer, delivery methods,
 * send time and on/off state are chosen. The choices live in the screen's members, not in the
 * widgets: a tap changes a member, then a refresh method copies it into the controls.
 * buildMessageStep() creates the controls and ends by running those refreshes, so a page built
 * again shows the earlier choices. The pointers to most controls become null with their page,
 * which lets a refresh that comes late, such as after the time picker, do nothing.
 */
#include "workspaces/owner/automation/owner_automation_builder.h"

#include "core/platform/provider_container.h"
#include "core/theme/automation_palette.h"
#include "core/theme/theme.h"
#include "features/community/banners/banner_flow_layout.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/time_picker_dialog.h"
#include "workspaces/owner/automation/owner_automation_catalog.h"
#include "workspaces/owner/automation/owner_automation_format.h"
#include "workspaces/owner/facilities/owner_facility_glyphs.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// Each offer entry uses three roles: the id under Qt::UserRole, the badge here, and the title one
// above. refreshOffers() writes them and the delegate reads them, so both must change together.
constexpr int kOfferBadgeRole = Qt::UserRole + 1;

// The style is bound to the object name so that the border and background don't spread to the
// labels inside. Renaming the card afterwards would lose its look.
QFrame* stepCard(const QString& name, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(name);
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                            .arg(name, automationCss(AppColors::white(0.03)), automationCss(AppColors::white(0.06))));
    return card;
}

// An offer entry of the menu: the discount in a small violet badge, then the title.
class AutomationOfferDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString badge = index.data(kOfferBadgeRole).toString();
        const QString title = index.data(Qt::UserRole + 2).toString();
        // "Nessuna offerta" and "Offerta non attiva" carry no badge, so they are drawn as ordinary
        // entries.
        if (badge.isEmpty()) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        // The view uses the same painter for its other rows, so font, pen and brush have to be put
        // back at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_Selected)
            p->fillRect(option.rect, AppColors::white(0.06));
        const QColor violet = AutomationPalette::offer;
        p->setFont(AppTheme::font(11, 700));
        const QFontMetrics bm(p->font());
        // The badge gets 7 px of room on each side and is 20 px high around the row's middle. A 30
        // px wide text makes a 44 px pill starting 10 px in.
        const QRectF pill(option.rect.left() + 10, option.rect.center().y() - 10, bm.horizontalAdvance(badge) + 14, 20);
        p->setPen(Qt::NoPen);
        p->setBrush(AppColors::withOpacity(violet, 0.18));
        p->drawRoundedRect(pill, 6, 6);
        p->setPen(violet);
        p->drawText(pill, Qt::AlignCenter, badge);
        p->setFont(AppTheme::font(13));
        p->setPen(AppColors::text);
        // Starts 10 px after the pill; the 18 taken off the width is that gap plus 8 px left free
        // at the right edge. Longer titles are cut with an ellipsis.
        const QRectF rest(pill.right() + 10, option.rect.top(), option.rect.right() - pill.right() - 18, option.rect.height());
        p->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(p->font()).elidedText(title, Qt::ElideRight, int(rest.width())));
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Sets a least height of 36 so the 20 px badge has room. The width of 0 changes nothing,
        // since expandedTo() keeps the larger value of each side.
        return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(0, 36));
    }
};

} // namespace

// Needs a chosen trigger, as m_trigger is read without a check. The chip and row lists are only
// appended to, so they must be empty on entry, or they would keep pointers to an earlier page's
// widgets. The caller has to place the returned page in a layout.
QWidget* OwnerAutomationBuilderScreen::buildMessageStep()
{
    const QColor a = accent();
    auto* page = new QWidget(this);
    auto* pageCol = new QVBoxLayout(page);
    pageCol->setContentsMargins(0, 0, 0, 0);
    pageCol->setSpacing(0);
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(20, 8, 20, 24);
    col->setSpacing(8);
    col->addWidget(buildSummaryCard());
    col->addSpacing(12);

    col->addWidget(automationSectionLabel(QStringLiteral("Messaggio"), column));
    // The field is made elsewhere and only moved in here, which is how its text outlasts a change
    // of step. From now on the column owns it, so it has to be moved out before the page is
    // deleted, or it is destroyed too.
    m_message->setParent(column);
    // Qt hides a widget when its parent changes, so it has to be shown again.
    m_message->show();
    col->addWidget(m_message);
    col->addSpacing(6);

    col->addWidget(automationSectionLabel(QStringLiteral("Variabili — tocca o trascina nel messaggio"), column));
    auto* chipsRow = new QWidget(column);
    chipsRow->setObjectName(QStringLiteral("automationVariableChips"));
    auto* flow = new BannerFlowLayout(chipsRow, 6, 6);
    for (const QString& v : m_trigger->variables) {
        auto* chip = new AutomationVariableChip(v, a, chipsRow);
        // The placeholder is captured by value, so the handler doesn't depend on the trigger's
        // list.
        connect(chip, &QAbstractButton::clicked, this, [this, v] { insertVariable(v); });
        flow->addWidget(chip);
        m_chips << chip;
    }
    m_chipsRow = chipsRow;
    col->addWidget(chipsRow);
    col->addSpacing(6);

    // The linked offer, shown once the gym has any offer.
    auto* offerBlock = new QWidget(column);
    // Built even when there are no offers yet. refreshOffers() decides whether it is seen, so
    // offers that arrive later need no new page.
    auto* offerCol = new QVBoxLayout(offerBlock);
    offerCol->setContentsMargins(0, 0, 0, 6);
    offerCol->setSpacing(8);
    offerCol->addWidget(automationSectionLabel(QStringLiteral("Allega Offerta (opzionale)"), offerBlock));
    auto* box = new QComboBox(offerBlock);
    box->setObjectName(QStringLiteral("automationOfferBox"));
    box->setMinimumHeight(44);
    box->setItemDelegate(new AutomationOfferDelegate(box));
    // activated is sent only when the user picks an entry, so the index set by refreshOffers()
    // doesn't come back here as a choice.
    connect(box, &QComboBox::activated, this, [this](int index) {
        if (!m_offerBox)
            return;
        const QVariant id = m_offerBox->itemData(index);
        // "Nessuna offerta" has no id, so its data is invalid and picking it removes the link.
        m_linkedOfferId = id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
        // The list is rebuilt, not just restyled, so that "Offerta non attiva" goes away once
        // another entry is picked.
        refreshOffers();
    });
    m_offerBox = box;
    offerCol->addWidget(box);
    auto* offerChipsBlock = new QWidget(offerBlock);
    auto* offerChipsCol = new QVBoxLayout(offerChipsBlock);
    offerChipsCol->setContentsMargins(0, 0, 0, 0);
    offerChipsCol->setSpacing(8);
    offerChipsCol->addWidget(automationSectionLabel(QStringLiteral("Variabili Offerta — tocca o trascina"), offerChipsBlock));
    auto* offerChips = new QWidget(offerChipsBlock);
    auto* offerFlow = new BannerFlowLayout(offerChips, 6, 6);
    // These chips are also made up front; linking or unlinking an offer only shows or hides their
    // block.
    for (const QString& v : automationOfferPlaceholders()) {
        auto* chip = new AutomationVariableChip(v, a, offerChips);
        connect(chip, &QAbstractButton::clicked, this, [this, v] { insertVariable(v); });
        offerFlow->addWidget(chip);
        m_offerChips << chip;
    }
    offerChipsCol->addWidget(offerChips);
    offerCol->addWidget(offerChipsBlock);
    m_offerChipsBlock = offerChipsBlock;
    m_offerBlock = offerBlock;
    col->addWidget(offerBlock);

    col->addWidget(automationSectionLabel(QStringLiteral("Metodo di Consegna"), column));
    for (const AutomationDeliveryMethod& m : automationDeliveryMethods()) {
        auto* row = new AutomationDeliveryRow(m.key, m.glyph, m.title, m.subtitle, column);
        const QString key = m.key;
        connect(row, &QAbstractButton::clicked, this, [this, key] { toggleMethod(key); });
        m_deliveryRows << row;
        col->addWidget(row);
    }
    col->addSpacing(6);

    col->addWidget(automationSectionLabel(QStringLiteral("Orario di Invio"), column));
    QFrame* hourCard = stepCard(QStringLiteral("automationSendHour"), column);
    auto* hourCol = new QVBoxLayout(hourCard);
    hourCol->setContentsMargins(14, 12, 14, 12);
    auto* hourRow = new QHBoxLayout;
    hourRow->setSpacing(12);
    m_hourIcon = new QLabel(hourCard);
    m_hourIcon->setFixedSize(24, 24);
    hourRow->addWidget(m_hourIcon);
    auto* hourTexts = new QVBoxLayout;
    hourTexts->setSpacing(2);
    m_hourTitle = automationText(QString(), 13, 600, AppColors::text, hourCard);
    m_hourTitle->setObjectName(QStringLiteral("automationSendHourTitle"));
    m_hourSubtitle = automationText(QString(), 11, 400, AppColors::grey500, hourCard);
    m_hourSubtitle->setWordWrap(true);
    hourTexts->addWidget(m_hourTitle);
    hourTexts->addWidget(m_hourSubtitle);
    hourRow->addLayout(hourTexts, 1);
    m_hourSwitch = new AutomationSwitch(a, hourCard);
    m_hourSwitch->setObjectName(QStringLiteral("automationSendHourSwitch"));
    connect(m_hourSwitch, &QAbstractButton::clicked, this, [this] {
        // The stored hour decides what a tap does, not the look of the switch. A set hour is
        // cleared at once; otherwise the picker opens, and cancelling it leaves no hour set.
        if (m_sendHour) {
            m_sendHour.reset();
            refreshSendHour();
            return;
        }
        fireAndForget(pickSendHour(false), "[OwnerAutomation]");
    });
    hourRow->addWidget(m_hourSwitch);
    hourCol->addLayout(hourRow);
    m_changeHour = new QPushButton(QStringLiteral("Cambia orario"), hourCard);
    m_changeHour->setObjectName(QStringLiteral("automationChangeHour"));
    m_changeHour->setIcon(facilityGlyphIcon(QStringLiteral("pencil"), 14, a));
    m_changeHour->setCursor(Qt::PointingHandCursor);
    m_changeHour->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                               " font-size: 12px; font-weight: 600; padding: 4px 0; text-align: left; }")
                                    .arg(automationCss(a)));
    connect(m_changeHour, &QPushButton::clicked, this,
            [this] { fireAndForget(pickSendHour(true), "[OwnerAutomation]"); });
    hourCol->addWidget(m_changeHour, 0, Qt::AlignLeft);
    col->addWidget(hourCard);
    col->addSpacing(6);

    QFrame* enabledCard = stepCard(QStringLiteral("automationEnabledCard"), column);
    auto* enabledRow = new QHBoxLayout(enabledCard);
    enabledRow->setContentsMargins(14, 12, 14, 12);
    enabledRow->setSpacing(12);
    m_enabledIcon = automationText(QString(), 20, 600, AppColors::grey500, enabledCard);
    m_enabledIcon->setFixedWidth(24);
    enabledRow->addWidget(m_enabledIcon);
    auto* enabledTexts = new QVBoxLayout;
    enabledTexts->setSpacing(2);
    m_enabledTitle = automationText(QString(), 13, 600, AppColors::text, enabledCard);
    m_enabledSubtitle = automationText(QString(), 11, 400, AppColors::grey500, enabledCard);
    m_enabledSubtitle->setWordWrap(true);
    enabledTexts->addWidget(m_enabledTitle);
    enabledTexts->addWidget(m_enabledSubtitle);
    enabledRow->addLayout(enabledTexts, 1);
    m_enabledSwitch = new AutomationSwitch(AutomationPalette::delivery, enabledCard);
    m_enabledSwitch->setObjectName(QStringLiteral("automationEnabledSwitch"));
    connect(m_enabledSwitch, &QAbstractButton::clicked, this, [this] {
        m_enabled = !m_enabled;
        refreshEnabled();
    });
    enabledRow->addWidget(m_enabledSwitch);
    m_enabledCard = enabledCard;
    col->addWidget(enabledCard);
    col->addStretch(1);

    // Only the column scrolls. The save bar is added after it, outside the scroll area, so it
    // stays in view at the bottom.
    pageCol->addWidget(automationScroll(column, page), 1);

    auto* bar = new QFrame(page);
    bar->setObjectName(QStringLiteral("automationSaveBar"));
    bar->setStyleSheet(QStringLiteral("#automationSaveBar { background: %1; border-top: 1px solid %2; }")
                           .arg(automationCss(AutomationPalette::surface), automationCss(AppColors::white(0.06))));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 12, 20, 16);
    m_save = new AutomationActionButton(isEdit() ? QStringLiteral("Salva Modifiche") : QStringLiteral("Crea Automazione"),
                                        a, 50, bar);
    m_save->setObjectName(QStringLiteral("automationSave"));
    // save() is a coroutine and a click handler can't wait for it, so it is started and left to
    // run.
    connect(m_save, &QAbstractButton::clicked, this, [this] { fireAndForget(save(), "[OwnerAutomation]"); });
    barRow->addWidget(m_save);
    pageCol->addWidget(bar);

    // These come last because they write to the controls made above. They give the labels their
    // first text, which is empty until now.
    refreshOffers();
    refreshDelivery();
    refreshSendHour();
    refreshEnabled();
    return page;
}

// Used by the trigger's chips and the offer's chips alike. It changes the field's document
// directly, so the field must exist, but it needn't have the focus.
void OwnerAutomationBuilderScreen::insertVariable(const QString& placeholder)
{
    const std::optional<int> anchor = m_message->insertionAnchor();
    // A document counts its closing paragraph mark as a character, so the last valid caret
    // position is one less: "Ciao" counts 5 and gives 4.
    const int length = int(m_message->document()->characterCount()) - 1;
    // The remembered caret is held within the text: 9 in "Ciao" becomes 4. Qt refuses a position
    // out of range, which would leave the new cursor at the start.
    const int at = anchor ? std::clamp(*anchor, 0, length) : length;
    // A new cursor on the document has no selection, so the insertion replaces nothing, unlike one
    // through the field's own cursor.
    QTextCursor c(m_message->document());
    c.setPosition(at);
    c.insertText(placeholder);
    // A collapsed caret right after the placeholder (the selected text stays).
    m_message->setTextCursor(c);
}

// Rebuilds the whole menu from m_offers and m_linkedOfferId, so it can be called after either
// changes. It doesn't alter the link itself.
void OwnerAutomationBuilderScreen::refreshOffers()
{
    // Both pointers are null while another step is shown; the next build of this step calls the
    // method again.
    if (!m_offerBlock || !m_offerBox)
        return;
    // Counts inactive offers too, so with only those the block is shown with "Nessuna offerta" as
    // its plain choice.
    m_offerBlock->setVisible(!m_offers.isEmpty());
    // Clearing and refilling changes the current index several times; listeners shouldn't take
    // those for choices.
    m_offerBox->blockSignals(true);
    m_offerBox->clear();
    m_offerBox->addItem(QStringLiteral("Nessuna offerta"));
    // Index 0 is "Nessuna offerta", and it also serves below as the sign that no linked offer was
    // found.
    int current = 0;
    for (const QVariantMap& o : m_offers) {
        if (!o.value(QStringLiteral("is_active")).toBool())
            continue;
        const QString id = o.value(QStringLiteral("id")).toString();
        const QString badge = automationOfferBadge(o);
        const QString title = o.value(QStringLiteral("title")).toString();
        // The closed box draws this text itself, without the delegate, so the badge has to be part
        // of it. The open list uses the separate roles set next.
        m_offerBox->addItem(badge + QStringLiteral("  ") + title, id);
        m_offerBox->setItemData(m_offerBox->count() - 1, badge, kOfferBadgeRole);
        m_offerBox->setItemData(m_offerBox->count() - 1, title, Qt::UserRole + 2);
        if (m_linkedOfferId && *m_linkedOfferId == id)
            current = m_offerBox->count() - 1;
    }
    // A stored offer that is no longer active stays linked until another entry is picked.
    if (m_linkedOfferId && current == 0) {
        // Offers begin at index 1, so 0 with a link means that no active one matched, which is
        // also the case while the list is empty. The entry carries the id, so picking it again
        // keeps the link.
        m_offerBox->addItem(QStringLiteral("Offerta non attiva"), *m_linkedOfferId);
        current = m_offerBox->count() - 1;
    }
    m_offerBox->setCurrentIndex(current);
    m_offerBox->blockSignals(false);
    const QColor border = m_linkedOfferId ? AppColors::withOpacity(AutomationPalette::offer, 0.3) : AppColors::white(0.08);
    m_offerBox->setStyleSheet(QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3;"
                                             " border-radius: 12px; padding: 0 12px; font-size: 13px; }"
                                             " QComboBox QAbstractItemView { background: %4; color: %2; }")
                                  .arg(automationCss(AppColors::white(0.04)),
                                       automationCss(m_linkedOfferId ? AppColors::text : AppColors::grey500), automationCss(border),
                                       automationCss(AutomationPalette::menu)));
    refreshOfferChips();
}

void OwnerAutomationBuilderScreen::refreshOfferChips()
{
    // Follows the link alone, so the chips are shown for a linked offer that is no longer active
    // as well.
    if (m_offerChipsBlock)
        m_offerChipsBlock->setVisible(m_linkedOfferId.has_value());
}

void OwnerAutomationBuilderScreen::toggleMethod(const QString& key)
{
    if (m_methods.contains(key)) {
        // The last method can't be taken out: with only "in_app" chosen, a tap on it changes
        // nothing, and a message keeps at least one way to be sent.
        if (m_methods.size() > 1)
            m_methods.removeAll(key);
    } else {
        // Added at the end, so the list is in the order of tapping, and automationDeliveryPhrase()
        // names the methods in that order.
        m_methods << key;
    }
    // Runs after a refused tap too, so the row is set to selected again.
    refreshDelivery();
    refreshSummary();
}

void OwnerAutomationBuilderScreen::refreshDelivery()
{
    // Unlike most of the page's controls, the rows are held as plain pointers, which don't turn
    // null. The list must be emptied when the page is removed.
    for (AutomationDeliveryRow* row : m_deliveryRows)
        row->setSelected(m_methods.contains(row->key()));
}

void OwnerAutomationBuilderScreen::refreshSendHour()
{
    // Checking the switch is enough for all the controls used here, because they are made together
    // and go with the same page.
    if (!m_hourSwitch)
        return;
    const QColor a = accent();
    m_hourSwitch->setOn(m_sendHour.has_value());
    m_hourIcon->setPixmap(facilityGlyph(QStringLiteral("clock"), 22, m_sendHour ? a : AppColors::grey500, devicePixelRatioF()));
    if (m_sendHour) {
        m_hourTitle->setText(QStringLiteral("Invia alle ") + *m_sendHour);
        m_hourSubtitle->setText(QStringLiteral("Il messaggio parte alla prima esecuzione dopo le ") + *m_sendHour);
    } else {
        m_hourTitle->setText(QStringLiteral("Orario libero"));
        m_hourSubtitle->setText(QStringLiteral("Parte alla prima esecuzione utile della giornata"));
    }
    // Without a set hour there is nothing to change; the switch is then the way to open the
    // picker.
    m_changeHour->setVisible(m_sendHour.has_value());
}

void OwnerAutomationBuilderScreen::refreshEnabled()
{
    // One check covers the icon and both texts, which share the switch's card.
    if (!m_enabledSwitch)
        return;
    m_enabledSwitch->setOn(m_enabled);
    m_enabledIcon->setPixmap(IconsaxIcon::pixmap(
        QStringLiteral("power"), 20, m_enabled ? AutomationPalette::delivery : AppColors::grey500,
        m_enabledIcon->devicePixelRatioF()));
    m_enabledTitle->setText(m_enabled ? QStringLiteral("Automazione Attiva") : QStringLiteral("Automazione Disattivata"));
    m_enabledSubtitle->setText(m_enabled ? QStringLiteral("Si attiverà automaticamente quando le condizioni sono soddisfatte")
                                         : QStringLiteral("Non invierà messaggi fino all'attivazione"));
}

// Asks for a time and stores it. The hour is changed only once a time has been confirmed, so
// cancelling keeps the earlier one, or none.
QCoro::Task<> OwnerAutomationBuilderScreen::pickSendHour(bool change)
{
    // The switch and "Cambia orario" both lead here, and a second call during the wait would open
    // another dialog.
    if (m_pickingHour)
        co_return;
    m_pickingHour = true;
    // The screen may be destroyed while the dialog is open. After the wait, no member may be
    // touched until this pointer has been checked.
    QPointer<OwnerAutomationBuilderScreen> self = this;
    AutomationClock start;
    // With no hour to change, the clock's own default of 10:00 is used.
    if (change && m_sendHour)
        start = automationPickerStart(*m_sendHour);
    const std::optional<QTime> picked = co_await pickTimeDialog(this, QTime(start.hour, start.minute));
    if (!self)
        co_return;
    // Cleared before the result is looked at, so a cancelled dialog doesn't block the next one.
    m_pickingHour = false;
    if (!picked)
        co_return;
    // Both parts are padded to two digits, so five past nine is stored as "09:05", a form
    // automationPickerStart() reads back.
    m_sendHour = picked->toString(QStringLiteral("HH:mm"));
    refreshSendHour();
}
