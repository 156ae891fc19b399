/*
 * Provides the input widgets for a person's identity data and the list of document types they
 * share. The owner fills the widgets through their setters and learns of user changes through
 * signals. ProvinceDropdown and ForeignIdentityBlock raise m_syncing while a setter moves their
 * combo, so changed and typeChanged do not echo the owner's own value. In both combos the item at
 * index 0 means no choice, and the index arithmetic depends on it.
 */
#include "features/records/anagrafica_form_widgets.h"

#include "core/theme/registration_steps_palette.h"
#include "core/theme/theme.h"
#include "features/records/anagrafica_lists.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace anagrafica {

// The alpha is written as a fraction with three decimals: opaque red gives color: rgba(255, 0, 0,
// 1.000); with the closing semicolon, so another declaration can follow.
QString colourCss(const QColor& colour)
{
    return QStringLiteral("color: rgba(%1, %2, %3, %4);")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alphaF(), 0, 'f', 3);
}

// The position in this list fixes the combo index, which is the position plus one, so reordering
// it reorders the combos as well.
const QList<IdentityType>& identityTypes()
{
    static const QList<IdentityType> list{{QStringLiteral("Carta d'Identità"), QStringLiteral("carta_identita")},
                                          {QStringLiteral("Passaporto"), QStringLiteral("passaporto")},
                                          {QStringLiteral("Patente"), QStringLiteral("patente")}};
    return list;
}

// Expects an empty combo: the none item must land at index 0, where it gets the faint colour and
// carries no value.
void fillIdentityTypes(QComboBox* combo)
{
    combo->addItem(QStringLiteral("—"));
    combo->setItemData(0, RegistrationStepsPalette::faint, Qt::ForegroundRole);
    for (const IdentityType& t : identityTypes())
        combo->addItem(t.label, t.value);
}

// The plus one skips the none item: passaporto sits at position 1 and gives 2. An unknown value
// also gives 0, so a caller that must tell it from none has to check the optional itself.
int identityTypeIndex(const std::optional<QString>& value)
{
    if (!value)
        return 0;
    for (int i = 0; i < identityTypes().size(); ++i)
        if (identityTypes().at(i).value == *value)
            return i + 1;
    return 0;
}

} // namespace anagrafica

using anagrafica::colourCss;

RegistrationTextField::RegistrationTextField(const QString& label, const QString& icon,
                                             const QString& objectName, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(StyledText::label(label, 12, 500, RegistrationStepsPalette::muted, this));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    if (!icon.isEmpty())
        row->addWidget(new IconsaxIcon(icon, 18, RegistrationStepsPalette::muted, this));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(objectName);
    m_edit->setFont(AppTheme::font(TextStyle::bodyLarge));
    row->addWidget(m_edit, 1);
    column->addLayout(row);
    m_caption = StyledText::label(QString(), 11, 400, RegistrationStepsPalette::faint, this);
    m_caption->hide();
    column->addWidget(m_caption);
}

void RegistrationTextField::setHint(const QString& hint)
{
    m_edit->setPlaceholderText(hint);
}

// An empty caption is hidden rather than shown blank, so it takes no height or spacing in the
// column.
void RegistrationTextField::setCaption(const QString& caption)
{
    m_caption->setText(caption);
    m_caption->setVisible(!caption.isEmpty());
}

void RegistrationTextField::syncText(const QString& text)
{
    if (m_edit->text() != text)
        m_edit->setText(text);
}

CountryAutocompleteField::CountryAutocompleteField(const QStringList& options, const QString& label,
                                                   const QString& hint, const QString& caption,
                                                   const QString& objectName, QWidget* parent)
    : RegistrationTextField(label, QStringLiteral("flag"), objectName, parent)
    , m_options(options)
{
    setHint(hint);
    setCaption(caption);
    m_popup = new QListWidget(this);
    m_popup->setObjectName(objectName + QStringLiteral("_options"));
    // A tool-tip window can reach beyond the form's edges, and without a focus policy it leaves
    // the keyboard in the edit. If a click on a suggestion took the focus, the FocusOut would make
    // eventFilter hide the list before the click was complete.
    m_popup->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    m_popup->setFocusPolicy(Qt::NoFocus);
    m_popup->setMaximumSize(360, 240);
    m_popup->hide();
    connect(edit(), &QLineEdit::textEdited, this, [this] { refreshPopup(); });
    // Passes the text and not the item, since choose makes refreshPopup clear the list, which
    // deletes the item.
    connect(m_popup, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { choose(item->text()); });
    edit()->installEventFilter(this);
}

// Blank text proposes nothing. Otherwise the trimmed text is matched anywhere in an option,
// ignoring case: MAN with a leading space finds Romania. Accents are not folded.
QStringList CountryAutocompleteField::suggestionsFor(const QStringList& options,
                                                     const QString& text)
{
    const QString needle = text.trimmed().toLower();
    QStringList out;
    if (needle.isEmpty())
        return out;
    for (const QString& o : options) {
        if (o.toLower().contains(needle)) {
            out << o;
            if (out.size() == 8)
                break;
        }
    }
    return out;
}

// A hidden popup may still hold its last rows, for example after Escape, so visibility is checked
// before they are read.
QStringList CountryAutocompleteField::suggestions() const
{
    QStringList out;
    if (m_popup->isVisible())
        for (int i = 0; i < m_popup->count(); ++i)
            out << m_popup->item(i)->text();
    return out;
}

// setText does not emit textEdited, so the signal is emitted by hand to make a pick look like
// typing. That also runs refreshPopup, which can open the list again: with Niger and Nigeria as
// options, picking Niger still matches both. The second hide closes it before picked is emitted.
void CountryAutocompleteField::choose(const QString& option)
{
    m_popup->hide();
    edit()->setText(option);
    emit edit()->textEdited(option);
    m_popup->hide();
    emit picked(option);
}

void CountryAutocompleteField::refreshPopup()
{
    const QStringList list = suggestionsFor(m_options, edit()->text());
    m_popup->clear();
    // A single suggestion equal to the text has nothing left to offer. The comparison is
    // case-sensitive, so italia still shows Italia and lets the user take that spelling.
    if (list.isEmpty() || (list.size() == 1 && list.first() == edit()->text())) {
        m_popup->hide();
        return;
    }
    m_popup->addItems(list);
    // The width follows the edit between 200 and 360 and the height follows the rows up to 240:
    // three rows of 24 make 76, while eight rows of 30 would make 244 and are cut to 240.
    const int rowHeight = std::max(24, m_popup->sizeHintForRow(0));
    m_popup->setFixedSize(std::min(360, std::max(200, edit()->width())),
                          std::min(240, rowHeight * int(list.size()) + 4));
    m_popup->move(edit()->mapToGlobal(QPoint(0, edit()->height() + 2)));
    m_popup->show();
}

// The edit keeps the focus while its keys steer the popup. Escape, Enter and the arrows are
// consumed only while the list is open; with it closed they reach the edit as usual.
bool CountryAutocompleteField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit()) {
        if (event->type() == QEvent::FocusOut)
            m_popup->hide();
        else if (event->type() == QEvent::KeyPress && m_popup->isVisible()) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape) {
                m_popup->hide();
                return true;
            }
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                m_popup->count() > 0) {
                QListWidgetItem* item =
                    m_popup->currentItem() ? m_popup->currentItem() : m_popup->item(0);
                choose(item->text());
                return true;
            }
            if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
                // After a refresh no row is current and currentRow is -1, so Down gives 0, and Up
                // gives -2, which is clamped to 0. At either end the highlight stays instead of
                // wrapping.
                const int step = key->key() == Qt::Key_Down ? 1 : -1;
                m_popup->setCurrentRow(
                    std::clamp(m_popup->currentRow() + step, 0, m_popup->count() - 1));
                return true;
            }
        }
    }
    return RegistrationTextField::eventFilter(watched, event);
}

ProvinceDropdown::ProvinceDropdown(const QString& label, const QString& caption,
                                   const QString& objectName, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(StyledText::label(label, 12, 500, RegistrationStepsPalette::muted, this));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(
        new IconsaxIcon(QStringLiteral("map"), 18, RegistrationStepsPalette::muted, this));
    m_combo = new QComboBox(this);
    m_combo->setObjectName(objectName);
    m_combo->addItem(QStringLiteral("—"));
    m_combo->setItemData(0, RegistrationStepsPalette::faint, Qt::ForegroundRole);
    m_combo->addItems(anagrafica::provinceCodes());
    row->addWidget(m_combo, 1);
    column->addLayout(row);
    if (!caption.isEmpty())
        column->addWidget(
            StyledText::label(caption, 11, 400, RegistrationStepsPalette::faint, this));
    connect(m_combo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        if (!m_syncing)
            emit changed(value());
    });
}

// Returns the item's text, so a code appended by setValue comes back unchanged. An index of -1,
// when nothing is selected, counts as none too.
std::optional<QString> ProvinceDropdown::value() const
{
    if (m_combo->currentIndex() <= 0)
        return std::nullopt;
    return m_combo->currentText();
}

void ProvinceDropdown::setValue(const std::optional<QString>& code)
{
    m_syncing = true;
    int index = 0;
    if (code && !code->isEmpty()) {
        // A stored code outside the list is shown as it is, after the list.
        index = m_combo->findText(*code);
        if (index < 0) {
            m_combo->addItem(*code);
            index = m_combo->count() - 1;
        }
    }
    m_combo->setCurrentIndex(index);
    m_syncing = false;
}

GenderSegment::GenderSegment(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFont(AppTheme::font(13, 600));
}

// A click does not change the state by itself; the owner reacts to clicked and calls this.
void GenderSegment::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize GenderSegment::sizeHint() const
{
    return {120, 44};
}

void GenderSegment::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel border on whole pixels and keeps it inside the
    // widget: a width of 120 is drawn from 0.5 to 119.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = m_selected ? AppColors::primary : RegistrationStepsPalette::segmentIdle;
    if (m_selected)
        fill.setAlphaF(0.18);
    p.setBrush(fill);
    p.setPen(QPen(m_selected ? AppColors::primary : RegistrationStepsPalette::segmentBorder, 1));
    p.drawRoundedRect(r, 12, 12);
    p.setPen(m_selected ? AppColors::primary : RegistrationStepsPalette::muted);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

ForeignIdentityBlock::ForeignIdentityBlock(const QStringList& countries, QWidget* parent)
    : QWidget(parent)
{
    const QString caption = QStringLiteral("Necessario per tessera EPS");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* typeColumn = new QVBoxLayout;
    typeColumn->setSpacing(4);
    typeColumn->addWidget(StyledText::label(QStringLiteral("Tipo documento"), 12, 500,
                                            RegistrationStepsPalette::muted, this));
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("idDocumentType"));
    anagrafica::fillIdentityTypes(m_type);
    typeColumn->addWidget(m_type);
    typeColumn->addWidget(
        StyledText::label(caption, 11, 400, RegistrationStepsPalette::faint, this));
    column->addLayout(typeColumn);
    // The none item is taken off before the lookup: index 2 reads position 1 and emits passaporto,
    // index 0 emits nullopt.
    connect(m_type, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (m_syncing)
            return;
        if (index <= 0)
            emit typeChanged(std::nullopt);
        else
            emit typeChanged(anagrafica::identityTypes().value(index - 1).value);
    });

    m_number =
        new RegistrationTextField(QStringLiteral("Numero documento"), QStringLiteral("document"),
                                  QStringLiteral("idDocumentNumber"), this);
    m_number->setCaption(caption);
    column->addWidget(m_number);
    m_expiry =
        new RegistrationTextField(QStringLiteral("Scadenza documento"), QStringLiteral("calendar"),
                                  QStringLiteral("idDocumentExpiry"), this);
    m_expiry->setHint(QStringLiteral("AAAA-MM-GG"));
    m_expiry->setCaption(caption);
    // The date cannot be typed. eventFilter turns a mouse release on the field into expiryTapped,
    // and the owner can write a date back through expiryField.
    m_expiry->edit()->setReadOnly(true);
    m_expiry->edit()->installEventFilter(this);
    column->addWidget(m_expiry);
    m_country = new CountryAutocompleteField(countries, QStringLiteral("Nazione di residenza"),
                                             QStringLiteral("es. Italia, Romania, Spagna…"), caption,
                                             QStringLiteral("residenceCountry"), this);
    column->addWidget(m_country);
}

// A value outside the list shows as none, and because typeChanged stays silent the owner is not
// told to drop the value it passed in.
void ForeignIdentityBlock::setType(const std::optional<QString>& key)
{
    m_syncing = true;
    m_type->setCurrentIndex(anagrafica::identityTypeIndex(key));
    m_syncing = false;
}

bool ForeignIdentityBlock::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_expiry->edit() && event->type() == QEvent::MouseButtonRelease) {
        emit expiryTapped();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
