#include "workspaces/owner/settings/owner_settings_widgets.h"

#include "core/theme/settings_palette.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"
#include "kit/switch_paint.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString settingsRgba(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

QString settingsInputStyle()
{
    return QStringLiteral("QLineEdit, QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: 10px;"
                          " color: %3; font-size: 14px; padding: 8px 10px; }"
                          " QLineEdit:focus, QPlainTextEdit:focus { border: 1px solid %4; }")
        .arg(settingsRgba(AppColors::white(0.06)), settingsRgba(AppColors::white(0.10)), AppColors::text.name(),
             AppColors::primary.name());
}

} // namespace

SettingsToggleSwitch::SettingsToggleSwitch(QWidget* parent)
    : QAbstractButton(parent), m_accent(SettingsPalette::stripe)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 22);
}

void SettingsToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintSwitch(p, rect(), isChecked() ? m_accent : AppColors::white(0.15), isChecked() ? 1 : 0);
}

namespace settingsui {

QFrame* card(QWidget* parent, QVBoxLayout** column)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QStringLiteral("settingsCard"));
    f->setStyleSheet(QStringLiteral("QFrame#settingsCard { background: %1; border: 1px solid %2; border-radius: 16px; }")
                         .arg(settingsRgba(AppColors::white(0.04)), settingsRgba(AppColors::white(0.06))));
    auto* col = new QVBoxLayout(f);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);
    if (column)
        *column = col;
    return f;
}

QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(AppTheme::font(13, 700));
    StyledText::setTextColour(l, AppColors::text);
    return l;
}

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(AppTheme::font(11, 600));
    l->setContentsMargins(2, 0, 0, 0);
    StyledText::setTextColour(l, AppColors::grey500);
    return l;
}

QLineEdit* input(const QString& text, const QString& hint, bool numeric, QWidget* parent)
{
    auto* e = new QLineEdit(text, parent);
    e->setPlaceholderText(hint);
    if (numeric)
        e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    e->setStyleSheet(settingsInputStyle());
    return e;
}

QPushButton* actionBtn(const QString& label, std::function<void()> action, QWidget* parent, const QString& icon)
{
    auto* b = new QPushButton(label, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(AppTheme::font(12, 600));
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 8px;"
                                    " color: %3; padding: 6px 12px; font-size: 12px; font-weight: 600; }"
                                    " QPushButton:disabled { color: %4; }")
                         .arg(settingsRgba(AppColors::white(0.06)), settingsRgba(AppColors::white(0.10)),
                              settingsRgba(AppColors::white(0.60)), settingsRgba(AppColors::white(0.25))));
    if (!icon.isEmpty())
        b->setIcon(QIcon(IconsaxIcon::pixmap(icon, 13, AppColors::white(0.60), b->devicePixelRatioF())));
    b->setEnabled(bool(action));
    if (action)
        QObject::connect(b, &QPushButton::clicked, b, [action] { action(); });
    return b;
}

QPushButton* filledBtn(const QString& label, std::function<void()> action, QWidget* parent)
{
    auto* b = new QPushButton(label, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(AppTheme::font(13, 700));
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 12px; color: %2;"
                                    " padding: 10px 14px; font-size: 13px; font-weight: 700; }"
                                    " QPushButton:disabled { background: %3; }")
                         .arg(AppColors::primary.name(), AppColors::onPrimary.name(),
                              settingsRgba(AppColors::white(0.10))));
    if (action)
        QObject::connect(b, &QPushButton::clicked, b, [action] { action(); });
    return b;
}

QPushButton* outlinedBtn(const QString& label, std::function<void()> action, QWidget* parent)
{
    auto* b = new QPushButton(label, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(40);
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: 1px solid %1; border-radius: 10px;"
                                    " color: %2; font-weight: 600; padding: 8px 12px; }"
                                    " QPushButton:disabled { color: %3; }")
                         .arg(settingsRgba(AppColors::white(0.15)), AppColors::onPrimary.name(),
                              settingsRgba(AppColors::white(0.4))));
    if (action)
        QObject::connect(b, &QPushButton::clicked, b, [action] { action(); });
    return b;
}

ProgressRing* buttonSpinner(QPushButton* button, int size, bool centred, const QString& name)
{
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(centred ? 0 : 12, 0, 0, 0);
    auto* ring = new ProgressRing(size, 2, AppColors::onPrimary, button);
    if (!name.isEmpty())
        ring->setObjectName(name);
    if (centred) {
        row->addWidget(ring, 0, Qt::AlignCenter);
    } else {
        row->addWidget(ring, 0, Qt::AlignLeft | Qt::AlignVCenter);
        row->addStretch(1);
    }
    return ring;
}

QLabel* valueBox(const QString& text, bool dimmed, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("settingsValueBox"));
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 10px; color: %3;"
                                    " font-size: 14px; padding: 9px 10px; }")
                         .arg(settingsRgba(AppColors::white(0.04)), settingsRgba(AppColors::white(0.08)),
                              dimmed ? settingsRgba(AppColors::textHint) : AppColors::text.name()));
    return l;
}

QLabel* badge(const QString& text, const QColor& colour, QWidget* parent, qreal fill)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("settingsBadge"));
    l->setFont(AppTheme::font(10, 600));
    const QColor back = fill > 0 ? AppColors::withOpacity(colour, fill) : AppColors::white(0.05);
    l->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px; padding: 2px 8px; }")
                         .arg(colour.name(), settingsRgba(back)));
    l->setProperty("badgeColour", colour);
    l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return l;
}

QWidget* paymentToggle(const QString& name, bool enabled, const QString& title, const QString& subtitle, bool value,
                       std::function<void(bool)> changed, QWidget* parent, std::optional<QColor> accent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* t = new QLabel(title, row);
    t->setFont(AppTheme::font(13, 600));
    StyledText::setTextColour(t, AppColors::text);
    texts->addWidget(t);
    texts->addWidget(
        StyledText::label(subtitle, 11, 400, AppColors::grey500, row, StyledText::Option::wrap));
    layout->addLayout(texts, 1);
    auto* sw = new SettingsToggleSwitch(row);
    sw->setObjectName(name + QStringLiteral("Switch"));
    sw->setChecked(value);
    sw->setEnabled(enabled);
    if (accent)
        sw->setAccent(*accent);
    layout->addWidget(sw);
    row->setProperty("dimmed", !enabled);
    if (!enabled) {
        auto* effect = new QGraphicsOpacityEffect(row);
        effect->setOpacity(0.5);
        row->setGraphicsEffect(effect);
    }
    if (changed)
        QObject::connect(sw, &QAbstractButton::toggled, row, [changed](bool on) {
            // The change may rebuild the row holding the switch: not from inside its signal.
            QTimer::singleShot(0, [changed, on] { changed(on); });
        });
    return row;
}

void markInvalid(QLineEdit* field, bool invalid)
{
    field->setProperty("invalid", invalid);
    QString style = field->styleSheet();
    const QString mark = QStringLiteral(" QLineEdit { border: 1px solid %1; }").arg(AppColors::error.name());
    style.remove(mark);
    if (invalid)
        style += mark;
    field->setStyleSheet(style);
}

} // namespace settingsui

SettingsEntryRow::SettingsEntryRow(const QString& icon, const QColor& accent, const QString& title,
                                   const QString& subtitle, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("settingsEntry"));
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QFrame#settingsEntry { background: %1; border-radius: 14px; }")
                      .arg(settingsRgba(AppColors::white(0.03))));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    auto* tile = new QLabel(this);
    tile->setFixedSize(38, 38);
    tile->setAlignment(Qt::AlignCenter);
    QColor tint = accent;
    tint.setAlphaF(0.12);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(settingsRgba(tint)));
    tile->setPixmap(IconsaxIcon::pixmap(icon, 18, accent, devicePixelRatioF()));
    row->addWidget(tile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setFont(AppTheme::font(14, 600));
    StyledText::setTextColour(m_title, AppColors::text);
    m_subtitle =
        StyledText::label(subtitle, 11, 400, AppColors::grey500, this, StyledText::Option::wrap);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    auto* chevron = new QLabel(QStringLiteral("›"), this);
    chevron->setStyleSheet(QStringLiteral("color: %1; font-size: 18px;").arg(settingsRgba(AppColors::textHint)));
    row->addWidget(chevron);
}

QString SettingsEntryRow::title() const { return m_title->text(); }
QString SettingsEntryRow::subtitle() const { return m_subtitle->text(); }
void SettingsEntryRow::setSubtitle(const QString& text) { m_subtitle->setText(text); }

void SettingsEntryRow::mouseReleaseEvent(QMouseEvent* e)
{
    QFrame::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Q_EMIT tapped();
}

SettingsEditDialog::SettingsEditDialog(const QString& title, const QString& explanation, const QList<Field>& fields,
                                       const QString& saveText, QWidget* parent)
    : QWidget(parent)
    , m_titleText(title)
{
    setObjectName(QStringLiteral("settingsEditDialog"));
    setMinimumWidth(380);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 20, 20, 16);
    col->setSpacing(12);
    auto* t = new QLabel(title, this);
    t->setFont(AppTheme::font(17, 700));
    StyledText::setTextColour(t, AppColors::text);
    col->addWidget(t);
    if (!explanation.isEmpty())
        col->addWidget(StyledText::label(explanation, 12, 400, AppColors::grey500, this,
                                         StyledText::Option::wrap));
    for (const Field& f : fields) {
        if (f.multiline) {
            auto* e = new QPlainTextEdit(f.text, this);
            e->setPlaceholderText(f.hint);
            e->setStyleSheet(settingsInputStyle());
            e->setFixedHeight(e->fontMetrics().lineSpacing() * 4 + 24);
            m_fields << e;
            col->addWidget(e);
        } else {
            QLineEdit* e = settingsui::input(f.text, f.hint, false, this);
            if (f.password)
                e->setEchoMode(QLineEdit::Password);
            m_fields << e;
            col->addWidget(e);
        }
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = settingsui::actionBtn(QStringLiteral("Annulla"), [this] { close(); }, this);
    m_save = settingsui::filledBtn(saveText, [this] {
        if (onSave)
            onSave(this, values());
    }, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    col->addLayout(buttons);
    if (!m_fields.isEmpty())
        m_fields.first()->setFocus();
}

QStringList SettingsEditDialog::values() const
{
    QStringList out;
    for (QWidget* w : m_fields) {
        if (auto* e = qobject_cast<QLineEdit*>(w))
            out << e->text();
        else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
            out << p->toPlainText();
    }
    return out;
}

void SettingsEditDialog::setBusy(bool busy)
{
    m_save->setEnabled(!busy);
}

void SettingsEditDialog::close()
{
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->close();
}
