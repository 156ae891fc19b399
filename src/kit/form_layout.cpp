/*
 * Supplies the building blocks of forms: a text link, themed fields, guidance texts, titled
 * sections and rows with controls at their end. They are plain widgets in nested layouts, with
 * secondary and error texts coloured through colourRule. Optional texts share one pattern: the
 * label is created in any case and hidden while its text is empty, so it takes no room. Widgets
 * handed to a section, row or labelled field become its children.
 */
#include "kit/form_layout.h"

#include "core/theme/theme.h"
#include "core/theme/theme_metrics.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// The rule has no selector, so it also reaches children of the widget it is set on; here it goes
// on labels that have none.
QString colourRule(const QColor& c)
{
    return QStringLiteral("color: %1;").arg(c.name(QColor::HexArgb));
}

} // namespace

LinkLabel::LinkLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    // Without this QLabel guesses the format, and a text that looks like markup would be rendered
    // as rich text.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Taken here, so a link inside a pressable row does not press the row.
    event->accept();
    // A press dragged off the label and released outside it is not a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

QLineEdit* makeThemedField(const QString& objectName, const QString& hint, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setFont(AppTheme::font(TextStyle::bodyLarge));
    return field;
}

QLabel* makeGuidanceLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(AppTheme::font(12));
    label->setContentsMargins(12, 4, 12, 0);
    label->setStyleSheet(colourRule(AppColors::textSecondary));
    return label;
}

Section::Section(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppSpacing::sm);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("sectionTitle"));
    m_title->setFont(AppTheme::font(13, 600));
    m_title->setStyleSheet(colourRule(AppColors::textSecondary));
    m_title->setVisible(!title.isEmpty());
    layout->addWidget(m_title);
    // Rows get a layout of their own, so the title stays above them however many are added.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(AppSpacing::sm);
    layout->addLayout(m_rows);
}

void Section::addRow(QWidget* row)
{
    // The layout makes the row a child of this section, which then deletes it.
    m_rows->addWidget(row);
}

FormRow::FormRow(const QString& text, const QString& detail, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, AppSpacing::xs, 0, AppSpacing::xs);
    layout->setSpacing(AppSpacing::md);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(AppSpacing::xxs);
    m_text = new QLabel(text, this);
    m_text->setFont(AppTheme::font(TextStyle::bodyLarge));
    m_detail = new QLabel(detail, this);
    m_detail->setFont(AppTheme::font(12));
    m_detail->setStyleSheet(colourRule(AppColors::textSecondary));
    m_detail->setWordWrap(true);
    m_detail->setVisible(!detail.isEmpty());
    texts->addWidget(m_text);
    texts->addWidget(m_detail);
    // The stretch gives the texts the spare width, which keeps the trailing widgets at the end of
    // the row.
    layout->addLayout(texts, 1);
    m_trailing = new QHBoxLayout;
    m_trailing->setSpacing(AppSpacing::sm);
    layout->addLayout(m_trailing);
}

void FormRow::addTrailing(QWidget* widget)
{
    widget->setParent(this);
    m_trailing->addWidget(widget);
}

LabelledField::LabelledField(const QString& label, QWidget* field, QWidget* parent)
    : QWidget(parent)
    , m_field(field)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppSpacing::xs);
    m_label = new QLabel(label, this);
    m_label->setFont(AppTheme::font(13, 500));
    m_label->setVisible(!label.isEmpty());
    // From here on the field belongs to this widget and is deleted with it, whatever parent it had
    // before.
    field->setParent(this);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("fieldError"));
    m_error->setWordWrap(true);
    m_error->setFont(AppTheme::font(12));
    m_error->setContentsMargins(12, 0, 12, 0);
    m_error->setStyleSheet(colourRule(AppColors::error));
    // Hidden until setError gets a message, so a field without an error leaves no gap below it.
    m_error->hide();
    layout->addWidget(m_label);
    layout->addWidget(field);
    layout->addWidget(m_error);
}

LabelledField* LabelledField::text(const QString& label, const QString& objectName,
                                   const QString& hint, QWidget* parent)
{
    // The field is made without a parent because the constructor takes it over.
    return new LabelledField(label, makeThemedField(objectName, hint, nullptr), parent);
}

QLineEdit* LabelledField::lineEdit() const
{
    // Gives nullptr when the wrapped field is another kind of widget, so only fields made by text
    // are sure to have one.
    return qobject_cast<QLineEdit*>(m_field);
}

// An empty message clears the error and hides its line again.
void LabelledField::setError(const QString& message)
{
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
}
