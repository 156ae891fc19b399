/*
 * Builds the feedback form and sends it: a chip sets the kind, the text is cut to a maximum length
 * as it changes, and the button starts a coroutine that posts both through the feedback service.
 * While the post runs, a sending flag locks the chips and the field. On success the enclosing
 * sheet closes and a tinted snack thanks the user; on failure the form is unlocked with its text
 * still there for another try. The overlay host for the snacks is looked up before the wait,
 * because the sheet may be gone afterwards.
 */
#include "features/feedback/feedback_sheet.h"

#include "core/net/api_client.h"
#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "features/feedback/feedback_service.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QVBoxLayout>

#include <optional>

namespace {

const QColor kBugColor = AppColors::error;
const QColor kIdeaColor = AppColors::amber;
const QColor kQuestionColor = AppColors::info;
const QColor kSuccessGreen = AppColors::success;
constexpr int kTopRadius = 24;
constexpr int kVisibleLines = 6;

struct FeedbackKind {
    QString kind;
    QString label;
    QColor color;
};

// Built on first use and then shared. The kind strings are sent as the feedback type and also form
// the chips' object names, by which selectKind finds the chip to mark.
const QList<FeedbackKind>& feedbackKinds()
{
    static const QList<FeedbackKind> kinds{
        {QStringLiteral("bug"), QStringLiteral("🐛 Bug"), kBugColor},
        {QStringLiteral("suggestion"), QStringLiteral("💡 Idea"), kIdeaColor},
        {QStringLiteral("question"), QStringLiteral("❓ Domanda"), kQuestionColor},
    };
    return kinds;
}

// A kind chip: filled and bordered with its colour when selected, faint otherwise.
class KindChip : public QAbstractButton {
public:
    KindChip(const FeedbackKind& kind, QWidget* parent)
        : QAbstractButton(parent)
        , m_color(kind.color)
    {
        setObjectName(QStringLiteral("feedbackKind_") + kind.kind);
        setText(kind.label);
        setFont(AppTheme::font(13, 600));
        setCursor(Qt::PointingHandCursor);
        // With the width hint ignored, the layout's equal stretch alone sets the width, so the
        // chips come out equally wide whatever their labels.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    void setSelected(bool selected)
    {
        // Setting a dynamic property does not repaint the widget, hence the explicit update.
        setProperty("selected", selected);
        update();
    }
    bool isSelected() const { return property("selected").toBool(); }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 24, 40}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isSelected();
        const qreal border = on ? 1.5 : 1.0;
        // A pen is centred on its path, so the box shrinks by half the border on each side to keep
        // the stroke inside the widget: 0.75 for the 1.5 border, 0.5 for the 1.0 one.
        const QRectF box =
            QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        p.setPen(QPen(on ? AppColors::withOpacity(m_color, 0.45) : AppColors::white(0.1), border));
        p.setBrush(on ? AppColors::withOpacity(m_color, 0.16) : AppColors::white(0.04));
        p.drawRoundedRect(box, 12, 12);
        p.setPen(on ? AppColors::text : AppColors::white(0.6));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QColor m_color;
};

// A null host, which is what a guarded pointer yields once its host is destroyed, drops the
// message.
void showTintedSnack(OverlayHost* host, const QString& text, const QColor& color)
{
    if (!host)
        return;
    host->showSnack(text, color, FeedbackSheet::kSnackMs);
}

// Rethrows the stored exception to sort it by type, so error must hold one. An ApiError with a
// detail gives that text; one without, like any other exception, falls through to the generic
// message.
QString failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        if (!e.detail().isEmpty())
            return e.detail();
    } catch (...) {
    }
    return QStringLiteral("Errore invio feedback");
}

} // namespace

FeedbackSheet::FeedbackSheet(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_field(new QPlainTextEdit(this))
    , m_counter(new QLabel(this))
    , m_send(new PrimaryButton(QStringLiteral("Invia"), {}, this))
{
    setObjectName(QStringLiteral("feedbackSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 12, 24, 24);
    column->setSpacing(0);
    column->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    auto* title = new QLabel(QStringLiteral("Invia feedback"), this);
    title->setObjectName(QStringLiteral("feedbackTitle"));
    title->setFont(AppTheme::font(20, 700));
    StyledText::setTextColour(title, AppColors::text);
    column->addWidget(title);
    column->addSpacing(6);
    auto* line = new QLabel(QStringLiteral("Bug, suggerimenti, domande — leggiamo tutto."), this);
    line->setObjectName(QStringLiteral("feedbackSubtitle"));
    line->setWordWrap(true);
    line->setFont(AppTheme::font(13, 400));
    StyledText::setTextColour(line, AppColors::textSecondary);
    column->addWidget(line);
    column->addSpacing(18);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (const FeedbackKind& kind : feedbackKinds()) {
        auto* chip = new KindChip(kind, this);
        const QString name = kind.kind;
        connect(chip, &QAbstractButton::clicked, this, [this, name] { selectKind(name); });
        chips->addWidget(chip, 1);
        m_chips << chip;
    }
    column->addLayout(chips);
    column->addSpacing(16);

    m_field->setObjectName(QStringLiteral("feedbackField"));
    m_field->setPlaceholderText(QStringLiteral("Descrivi il problema, l'idea o la domanda…"));
    m_field->setFont(AppTheme::font(14, 400));
    m_field->setTabChangesFocus(true);
    // Each arg call fills the lowest markers still left: the three colours take %1 to %3, the
    // radius %4 and the hint colour %5. HexArgb keeps the alpha of the translucent colours, which
    // a plain name would lose.
    m_field->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: %4px; padding: 8px; }"
                       "QPlainTextEdit:disabled { color: %5; }")
            .arg(AppColors::white(0.05).name(QColor::HexArgb), AppColors::text.name(),
                 AppColors::white(0.08).name(QColor::HexArgb))
            .arg(AppTheme::fieldRadius)
            .arg(AppColors::textHint.name(QColor::HexArgb)));
    const int lines = QFontMetrics(m_field->font()).lineSpacing() * kVisibleLines;
    // Room for the visible lines, the document margin above and below, and 18 more pixels for the
    // style sheet's 8 of padding and 1 of border on both sides. Change these together.
    m_field->setFixedHeight(lines + int(2 * m_field->document()->documentMargin()) + 18);
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] { limitLength(); });
    column->addWidget(m_field);
    column->addSpacing(4);
    m_counter->setObjectName(QStringLiteral("feedbackCounter"));
    m_counter->setAlignment(Qt::AlignRight);
    m_counter->setFont(AppTheme::font(12, 400));
    StyledText::setTextColour(m_counter, AppColors::textHint);
    column->addWidget(m_counter);
    column->addSpacing(16);

    m_send->setObjectName(QStringLiteral("feedbackSendButton"));
    m_send->setFullWidth(true);
    // The click handler cannot await, so the task is started and left to run by itself.
    m_send->setAction([this] { fireAndForget(submit(), "[Feedback]"); });
    column->addWidget(m_send);
    // Nothing has been clicked or typed yet; these two calls mark the default chip and write the
    // first counter, 0/5000.
    selectKind(m_kind);
    limitLength();
}

void FeedbackSheet::selectKind(const QString& kind)
{
    if (m_sending)
        return;
    m_kind = kind;
    // Comparing object names leaves at most one chip selected. The cast holds because the
    // constructor puts nothing but KindChip objects in the list.
    for (QAbstractButton* chip : m_chips)
        static_cast<KindChip*>(chip)->setSelected(chip->objectName() ==
                                                  QStringLiteral("feedbackKind_") + kind);
}

// Runs on every text change. Over the limit it cuts the end off and returns without touching the
// counter, because the nested call set off by setPlainText has already written it.
void FeedbackSheet::limitLength()
{
    const QString text = m_field->toPlainText();
    if (text.size() > kMaxLength) {
        // Replacing the text sends the cursor back to the start, so its position is saved first
        // and held to the limit: a cursor at 5002 in 5003 characters lands at 5000.
        const int position = std::min(m_field->textCursor().position(), kMaxLength);
        m_field->setPlainText(text.left(kMaxLength)); // re-enters with the cut text
        QTextCursor cursor = m_field->textCursor();
        cursor.setPosition(position);
        m_field->setTextCursor(cursor);
        return;
    }
    m_counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kMaxLength));
}

void FeedbackSheet::setSending(bool sending)
{
    m_sending = sending;
    m_field->setEnabled(!sending);
    m_send->setLoading(sending);
}

QCoro::Task<> FeedbackSheet::submit()
{
    const QString text = m_field->toPlainText().trimmed();
    QPointer<OverlayHost> host = OverlayHost::of(this);
    if (text.isEmpty()) {
        if (host)
            host->showSnack(QStringLiteral("Scrivi un messaggio prima di inviare."), false,
                            kSnackMs);
        co_return;
    }
    // A second click during a post ends here, so the same message does not go out twice.
    if (m_sending)
        co_return;
    setSending(true);
    // The coroutine can outlive the widget; this guarded pointer tells after the wait whether
    // members may still be used.
    QPointer<FeedbackSheet> self = this;
    const std::shared_ptr<FeedbackService> service = m_container.read(feedbackServiceProvider);
    const QString kind = m_kind;
    const std::optional<QString> platform = QStringLiteral("windows");
    std::exception_ptr error;
    try {
        co_await service->sendFeedback(kind, text, platform);
    } catch (...) {
        // The error is just stored, so that the one check on the sheet below covers both outcomes
        // before a member is touched.
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // The sending state stays on after success, which keeps the closing sheet from sending again.
    if (!error) {
        if (AppSheet* sheet = AppSheet::of(this))
            sheet->close();
        showTintedSnack(host, QStringLiteral("Grazie! Il tuo feedback è stato inviato."),
                        kSuccessGreen);
        co_return;
    }
    if (host)
        host->showSnack(failureText(error), false, kSnackMs);
    setSending(false);
}

void FeedbackSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The rounded shape reaches 24 pixels below the widget and the clip cuts that part off, so
    // only the top corners look round.
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, kTopRadius), kTopRadius, kTopRadius);
    p.setClipRect(rect());
    p.fillPath(path, AppColors::surface);
}

QCoro::Task<> showFeedbackSheet(QWidget* context, ProviderContainer& container)
{
    auto* content = new FeedbackSheet(container);
    SheetOptions options;
    options.isScrollControlled = true;
    // The transparent background lets the corners rounded by the content's own painting show.
    co_await showAppBottomSheet(context, content, Qt::transparent, options);
}
