/*
 * Builds the consent sheet and turns the client's taps into an ordered list of scope keys.
 * m_selected is the single source of truth: row taps, switches and the select-all button change
 * it, then refresh() redraws the widgets from it. The per-scope maps, filled while the tiles are
 * built, let refresh() and the event filter find a row's parts by key. Confirming emits the keys
 * and closes the enclosing sheet with them, and showConsentDialog(), which waits for that, packs
 * them into a ConsentChoice.
 */
#include "features/profiles/consent_dialog.h"

#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr double kConsentOpen = 0.85;
constexpr double kConsentMin = 0.50;
constexpr double kConsentMax = 0.95;

QString consentSwitchStyle()
{
    // A radius of 11 px is half the 22 px height, which gives the indicator round ends. The
    // translucent off colour is written with HexArgb because a plain name() would drop its alpha.
    return QStringLiteral("QCheckBox::indicator { width: 40px; height: 22px; border-radius: 11px;"
                          " background: %1; }"
                          "QCheckBox::indicator:checked { background: %2; }")
        .arg(AppColors::white(0.15).name(QColor::HexArgb), AppColors::primary.name());
}

} // namespace

// m_suggested is computed from m_role, not from the moved-from role parameter, and so relies on
// m_role being declared before it. The suggestions only decide which badges show: m_selected
// starts empty, so the client has to switch on each scope or accept them all.
ConsentSheet::ConsentSheet(QString professionalName, QString role, const ConsentNoticeContacts& contacts,
                           QWidget* parent)
    : DraggableSheetFrame(kConsentOpen, kConsentMin, kConsentMax, parent)
    , m_name(std::move(professionalName))
    , m_role(std::move(role))
    , m_suggested(defaultScopesForRole(m_role))
{
    setObjectName(QStringLiteral("consentSheet"));
    // Lets Qt paint the style sheet background on this QWidget subclass.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#consentSheet { background: %1; border-top-left-radius: 20px;"
                                 " border-top-right-radius: 20px; }")
                      .arg(AppColors::surface.name()));
    QVBoxLayout* outer = body();

    auto* head = new QVBoxLayout;
    head->setContentsMargins(20, 4, 20, 8);
    head->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    titleRow->addStretch();
    titleRow->addWidget(new IconsaxIcon(QStringLiteral("security-user"), 24, AppColors::primary, this));
    titleRow->addWidget(StyledText::label(QStringLiteral("Cosa vuoi condividere?"), 18, 700,
                                          AppColors::text, this));
    titleRow->addStretch();
    head->addLayout(titleRow);
    m_header = StyledText::label(headerLine(), 13, 400, AppColors::textSecondary, this);
    m_header->setObjectName(QStringLiteral("consentHeaderLine"));
    m_header->setAlignment(Qt::AlignHCenter);
    m_header->setWordWrap(true);
    head->addWidget(m_header);
    outer->addLayout(head);

    auto* scroll = new QScrollArea(this);
    // The list follows the viewport's width, so its wrapped labels break there; the horizontal
    // scroll bar is off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("consentList"));
    list->setStyleSheet(QStringLiteral("#consentList { background: transparent; }"));
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(16, 4, 16, 16);
    col->setSpacing(8);
    // Creates m_infoHeader and m_infoText, which refresh() uses without a null check.
    col->addWidget(buildInfoLayer(contacts));

    m_selectAll = new QPushButton(list);
    m_selectAll->setObjectName(QStringLiteral("consentSelectAll"));
    m_selectAll->setCursor(Qt::PointingHandCursor);
    m_selectAll->setFlat(true);
    m_selectAll->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                              " font-weight: 600; padding: 6px 4px; }")
                                   .arg(AppColors::primary.name()));
    connect(m_selectAll, &QPushButton::clicked, this, &ConsentSheet::selectAllOrNone);
    col->addWidget(m_selectAll, 0, Qt::AlignRight);

    // Each scope needs a tile before refresh() runs, since refresh() walks the same
    // consentScopes() and uses the mapped widgets unchecked.
    for (const ConsentScope& scope : consentScopes())
        col->addWidget(buildScopeTile(scope));

    auto* footer = StyledText::label(
        QStringLiteral(
            "Confermando dichiari di aver letto l'informativa nella versione v2. Puoi modificare o "
            "revocare i consensi in qualsiasi momento da Impostazioni → Gestione Consensi."),
        11, 400, AppColors::grey500, list);
    footer->setObjectName(QStringLiteral("consentLegalFooter"));
    footer->setWordWrap(true);
    col->addWidget(footer);
    col->addStretch();
    scroll->setWidget(list);
    // The stretch gives the list the height left over, so the title above and the buttons below
    // stay in place while it scrolls.
    outer->addWidget(scroll, 1);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 16, 16);
    bar->setSpacing(12);
    m_cancel = new QPushButton(QStringLiteral("Annulla"), this);
    m_cancel->setObjectName(QStringLiteral("consentCancel"));
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setMinimumHeight(48);
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 16px;"
                                           " font-weight: 600; }")
                                .arg(AppColors::raised.name(), AppColors::text.name()));
    // Closes without any keys, which showConsentDialog() reports as no choice. When the widget is
    // not inside an AppSheet, only the signal goes out.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        Q_EMIT cancelled();
        if (AppSheet* sheet = AppSheet::of(this))
            sheet->close();
    });
    m_confirm = new PrimaryButton(this);
    m_confirm->setObjectName(QStringLiteral("consentConfirm"));
    m_confirm->setFullWidth(true);
    m_confirm->setAction([this] {
        // Guards the action itself, besides the disabled state that refresh() sets for an empty
        // selection.
        if (m_selected.isEmpty())
            return;
        // A copy, so the signal and the sheet's result carry the same keys even if a slot changes
        // the selection in between.
        const QStringList scopes = m_selected;
        Q_EMIT confirmed(scopes);
        if (AppSheet* sheet = AppSheet::of(this))
            sheet->close(scopes);
    });
    // The stretches share the width 1 to 2: on a 360 px sheet, 316 px remain after margins and
    // spacing, about 105 for cancelling and 211 for confirming if the buttons' minimum sizes allow
    // it.
    bar->addWidget(m_cancel, 1);
    bar->addWidget(m_confirm, 2);
    outer->addLayout(bar);
    // Has to come last: it writes the texts and states of the widgets created above, several of
    // which have no text until now.
    refresh();
}

QString ConsentSheet::headerLine() const
{
    return m_name + QStringLiteral(" (") + consentRoleLabel(m_role) +
           QStringLiteral(") avrà accesso solo agli ambiti che attivi qui sotto.");
}

QAbstractButton* ConsentSheet::infoToggle() const
{
    return m_infoHeader;
}

QWidget* ConsentSheet::buildInfoLayer(const ConsentNoticeContacts& contacts)
{
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("consentInfoLayer"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(QStringLiteral("#consentInfoLayer { background: %1; border-radius: 14px; }")
                            .arg(AppColors::white(0.05).name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 8, 12, 10);
    m_infoHeader = new QPushButton(card);
    m_infoHeader->setObjectName(QStringLiteral("consentInfoToggle"));
    m_infoHeader->setCursor(Qt::PointingHandCursor);
    m_infoHeader->setFlat(true);
    m_infoHeader->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                               " text-align: left; font-weight: 600; padding: 4px 0; }")
                                    .arg(AppColors::text.name()));
    // Goes through setInfoExpanded() so that the arrow in the header and the visibility of the
    // text change together.
    connect(m_infoHeader, &QPushButton::clicked, this, [this] { setInfoExpanded(!m_infoExpanded); });
    col->addWidget(m_infoHeader);
    m_infoText = StyledText::label(consentInformationText(contacts), 12, 400,
                                   AppColors::textSecondary, card);
    m_infoText->setObjectName(QStringLiteral("consentInfoText"));
    m_infoText->setWordWrap(true);
    m_infoText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(m_infoText);
    return card;
}

QWidget* ConsentSheet::buildScopeTile(const ConsentScope& scope)
{
    auto* row = new QWidget(this);
    // The name is also the selector refresh() uses for the row's background, which keeps that rule
    // off the row's children.
    row->setObjectName(QStringLiteral("consentRow_") + scope.key);
    row->setAttribute(Qt::WA_StyledBackground, true);
    row->setCursor(Qt::PointingHandCursor);
    // The row is a plain widget without a click signal, so eventFilter() turns its mouse events
    // into toggles.
    row->installEventFilter(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(12);
    auto* icon = new IconsaxIcon(scope.icon, 22, AppColors::grey500, row);
    icon->setObjectName(QStringLiteral("consentIcon"));
    // The icon, like the texts of the row, lets the mouse through, so a tap on it reaches the row.
    // The switch does not: it handles its own click and reports through toggled.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* label = StyledText::label(scope.label, 14, 600, AppColors::grey300, row);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    top->addWidget(label);
    auto* badge =
        StyledText::label(QStringLiteral("consigliato"), 10, 600, AppColors::primary, row);
    badge->setObjectName(QStringLiteral("consentSuggested"));
    badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 1px 6px;")
                             .arg(AppColors::primary.name(),
                                  AppColors::withOpacity(AppColors::primary, 0.15).name(QColor::HexArgb)));
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge->setVisible(m_suggested.contains(scope.key));
    top->addWidget(badge);
    top->addStretch();
    texts->addLayout(top);
    // A scope without a purpose text falls back to its general description.
    const QString purpose = consentScopePurpose(scope.key);
    auto* sub = StyledText::label(purpose.isEmpty() ? scope.description : purpose, 12, 400,
                                  AppColors::textSecondary, row);
    sub->setWordWrap(true);
    // Caps the text at two lines plus 2 px: a line spacing of 15 gives 32 px, and whatever wraps
    // beyond that is cut off.
    sub->setMaximumHeight(sub->fontMetrics().lineSpacing() * 2 + 2);
    sub->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(sub);
    line->addLayout(texts, 1);
    auto* toggle = new QCheckBox(row);
    toggle->setObjectName(QStringLiteral("consentSwitch_") + scope.key);
    toggle->setStyleSheet(consentSwitchStyle());
    toggle->setCursor(Qt::PointingHandCursor);
    // The lambda outlives the scope reference, so it captures a copy of the key.
    const QString key = scope.key;
    connect(toggle, &QCheckBox::toggled, this, [this, key](bool on) { setScope(key, on); });
    line->addWidget(toggle);
    m_switches.insert(key, toggle);
    m_rows.insert(key, row);
    m_labels.insert(key, label);
    m_badges.insert(key, badge);
    return row;
}

// Finds the key by comparing the watched object with the mapped rows. A release toggles the scope
// and is consumed; an object that is not a row goes to the base class.
bool ConsentSheet::eventFilter(QObject* watched, QEvent* event)
{
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (it.value() != watched)
            continue;
        if (event->type() == QEvent::MouseButtonRelease) {
            toggle(it.key());
            return true;
        }
        // A press stays on its row: the sheet's drag is the grab bar's alone.
        if (event->type() == QEvent::MouseButtonPress) {
            event->accept();
            return true;
        }
        // Other events of a row, such as paint or resize, are left to the row itself.
        return false;
    }
    return DraggableSheetFrame::eventFilter(watched, event);
}

bool ConsentSheet::isSuggested(const QString& key) const
{
    const QWidget* badge = m_badges.value(key);
    // isHidden() reflects the setVisible() call made when the tile was built, whereas isVisible()
    // would be false until the whole sheet is on screen. An unknown key has no badge and gives
    // false.
    return badge && !badge->isHidden();
}

void ConsentSheet::toggle(const QString& key)
{
    setScope(key, !m_selected.contains(key));
}

void ConsentSheet::setScope(const QString& key, bool on)
{
    // Ignoring a state that already holds keeps each key in m_selected at most once; the counts
    // compared with consentScopes().size() depend on that.
    if (on == m_selected.contains(key))
        return;
    // A key switched on again goes to the end: with A and B chosen, switching A off and on leaves
    // B, A.
    if (on)
        m_selected.append(key);
    else
        m_selected.removeAll(key);
    refresh();
}

void ConsentSheet::selectAllOrNone()
{
    // Only a full selection is cleared; a partial one is completed. With 3 of 5 scopes chosen, the
    // result is all 5 in the order of consentScopes(), and the earlier tapping order is lost.
    if (m_selected.size() == consentScopes().size()) {
        m_selected.clear();
    } else {
        m_selected.clear();
        for (const ConsentScope& s : consentScopes())
            m_selected.append(s.key);
    }
    refresh();
}

void ConsentSheet::setInfoExpanded(bool expanded)
{
    m_infoExpanded = expanded;
    refresh();
}

// Redraws everything that depends on m_selected and m_infoExpanded, so code that changes either
// has to call it afterwards. It changes neither of them and can be repeated freely.
void ConsentSheet::refresh()
{
    m_infoHeader->setText(QStringLiteral("Informativa privacy (versione v2)   ") +
                          (m_infoExpanded ? QStringLiteral("▴") : QStringLiteral("▾")));
    m_infoText->setVisible(m_infoExpanded);
    const bool all = m_selected.size() == consentScopes().size();
    m_selectAll->setText(all ? QStringLiteral("✕ Deseleziona tutti") : QStringLiteral("✓✓ Accetta tutti"));
    for (const ConsentScope& s : consentScopes()) {
        const bool on = m_selected.contains(s.key);
        QCheckBox* sw = m_switches.value(s.key);
        // After a click on the switch itself the two already agree; after a row tap or select-all
        // the switch lags behind and is set here.
        if (sw->isChecked() != on) {
            // Blocks toggled during the update, so a change made by code does not run back into
            // setScope().
            const QSignalBlocker block(sw);
            sw->setChecked(on);
        }
        QWidget* row = m_rows.value(s.key);
        // The row's own object name is filled into the selector, and the alpha colours need
        // HexArgb to keep their transparency.
        row->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 14px; }")
                               .arg(row->objectName(),
                                    (on ? AppColors::withOpacity(AppColors::primary, 0.10) : AppColors::white(0.04))
                                        .name(QColor::HexArgb)));
        m_labels.value(s.key)->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg((on ? AppColors::text : AppColors::grey500).name()));
        // The icons share one object name, which works because the search is limited to this row.
        if (auto* icon = row->findChild<IconsaxIcon*>(QStringLiteral("consentIcon")))
            icon->setColor(on ? AppColors::primary : AppColors::grey500);
    }
    // With three keys chosen the button reads "Confermo (3)"; with none it asks for a choice and
    // is disabled below.
    m_confirm->setLabel(m_selected.isEmpty() ? QStringLiteral("Seleziona almeno un dato")
                                             : QStringLiteral("Confermo (%1)").arg(m_selected.size()));
    m_confirm->setEnabled(!m_selected.isEmpty());
}

QCoro::Task<std::optional<ConsentChoice>> showConsentDialog(QWidget* context, QString professionalName,
                                                            QString role, ConsentNoticeContacts contacts)
{
    auto* sheet = new ConsentSheet(std::move(professionalName), std::move(role), contacts);
    SheetOptions options;
    options.isScrollControlled = true;
    // Suspends until the sheet is closed. The confirm button's QStringList arrives wrapped in a
    // QVariant, and an invalid one means no answer was given.
    const QVariant answer = co_await showAppBottomSheet(context, sheet, AppColors::black(0), options);
    if (!answer.isValid())
        co_return std::nullopt;
    const QStringList scopes = answer.toStringList();
    // An empty list counts as no consent, so a returned choice holds at least one scope.
    if (scopes.isEmpty())
        co_return std::nullopt;
    // The version recorded comes from kConsentTextVersion, while the footer and the notice header
    // spell out v2 in their texts; a new notice version concerns all three places.
    ConsentChoice choice{scopes, QString::fromLatin1(kConsentTextVersion)};
    co_return choice;
}
