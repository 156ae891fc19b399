#include "workspaces/trainer/agenda/agenda_requests.h"

#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
#include "core/theme/theme.h"
#include "core/utils/date_format.h"
#include "core/utils/display_labels.h"
#include "core/utils/money_format.h"
#include "kit/app_overlay.h"
#include "kit/glass_card.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/progress_ring.h"
#include "workspaces/trainer/trainer_provider.h"
#include "workspaces/trainer/trainer_service.h"
#include "workspaces/trainer/trainer_service_provider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

QLabel* requestsLabel(const QString& text, int size, int weight, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(AppTheme::font(size, weight));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    // Narrow columns cut a long line instead of widening the card.
    l->setMinimumWidth(0);
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

QString requestsText(const QJsonObject& o, const char* key, const QString& fallback = {})
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return fallback;
}

QString requestsButtonStyle(const QColor& fg, const QColor& bg, const QColor& border)
{
    return QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 12px;"
                          " padding: 8px 12px; font-weight: 700; } QPushButton:disabled { color: %4; }")
        .arg(fg.name(QColor::HexArgb), bg.name(QColor::HexArgb), border.name(QColor::HexArgb),
             AppColors::withOpacity(fg, 0.4).name(QColor::HexArgb));
}

// A header: a tinted square with a glyph letter, then the title.
QHBoxLayout* requestsHeader(QLabel*& title, const QColor& tint, int iconSize, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(QStringLiteral("!"), parent);
    icon->setFixedSize(iconSize, iconSize);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; font-weight: 700;")
                            .arg(tint.name(), AppColors::withOpacity(tint, 0.15).name(QColor::HexArgb)));
    row->addWidget(icon);
    title = requestsLabel(QString(), iconSize > 28 ? 16 : 14, 700, AppColors::text, parent);
    row->addWidget(title, 1);
    return row;
}

// A text cut after a number of lines with an ellipsis.
class RequestsElidedText : public QWidget {
public:
    RequestsElidedText(QString text, int maxLines, QWidget* parent)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_lines(maxLines)
    {
        setObjectName(QStringLiteral("requestMessage"));
        setFont(AppTheme::font(13));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumHeight(m_lines * QFontMetrics(font()).lineSpacing() + 16);
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::white(0.04));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        p.setPen(AppColors::grey300);
        const QFontMetricsF fm(font());
        const qreal w = width() - 20;
        QTextLayout layout(m_text, font());
        layout.beginLayout();
        qreal y = 8;
        for (int i = 0; i < m_lines; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(w);
            const bool last = i == m_lines - 1 && line.textStart() + line.textLength() < m_text.size();
            const QString part = last ? fm.elidedText(m_text.mid(line.textStart()), Qt::ElideRight, w)
                                      : m_text.mid(line.textStart(), line.textLength());
            p.drawText(QPointF(10, y + fm.ascent()), part.trimmed());
            y += fm.lineSpacing();
        }
        layout.endLayout();
    }

private:
    QString m_text;
    int m_lines;
};

} // namespace

QString agendaFailureText(std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (...) {
        return userMessage(std::current_exception(), "[Agenda]");
    }
    return QString();
}

// ---- card

PendingAppointmentCard::PendingAppointmentCard(const QJsonObject& r, std::function<void()> onAccept,
                                               std::function<void()> onDecline, QWidget* parent)
    : GlassCard(nullptr, GlassVariant::base, parent)
    , m_id(requestsText(r, "id"))
{
    setObjectName(QStringLiteral("pendingAppointmentCard"));
    setPadding(16, 16);
    setRadius(24);
    auto* inner = new QWidget;
    inner->setAttribute(Qt::WA_TranslucentBackground);
    setChild(inner);
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const QString name = requestsText(r, "client_name", QStringLiteral("Cliente"));
    // A name sent empty has no first letter.
    m_initial = name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    auto* avatar = requestsLabel(m_initial, 16, 700, AppColors::primary, inner);
    avatar->setObjectName(QStringLiteral("pendingAvatar"));
    avatar->setFixedSize(40, 40);
    avatar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 20px;")
                              .arg(AppColors::primary.name(),
                                   AppColors::withOpacity(AppColors::primary, 0.15).name(QColor::HexArgb)));
    top->addWidget(avatar);
    auto* who = new QVBoxLayout;
    who->setSpacing(2);
    // A long name or session line wraps in the side column's narrow card instead of being cut.
    QLabel* nameLabel = requestsLabel(name, 15, 600, AppColors::text, inner);
    nameLabel->setObjectName(QStringLiteral("pendingName"));
    nameLabel->setWordWrap(true);
    who->addWidget(nameLabel);
    m_session = labels::sessionType(requestsText(r, "session_type", QStringLiteral("training"))) +
                QStringLiteral(" · ") + shownDate(requestsText(r, "date"));
    QLabel* sessionLabel = requestsLabel(m_session, 12, 400, AppColors::textSecondary, inner);
    sessionLabel->setObjectName(QStringLiteral("pendingSession"));
    sessionLabel->setWordWrap(true);
    who->addWidget(sessionLabel);
    top->addLayout(who, 1);
    auto* chip = requestsLabel(QStringLiteral("In attesa"), 11, 700, AppColors::warning, inner);
    chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 8px;")
                            .arg(AppColors::warning.name(),
                                 AppColors::withOpacity(AppColors::warning, 0.15).name(QColor::HexArgb)));
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    top->addWidget(chip, 0, Qt::AlignTop);
    col->addLayout(top);
    col->addSpacing(12);
    auto* timeRow = new QHBoxLayout;
    timeRow->setSpacing(6);
    m_time = requestsText(r, "time") + QStringLiteral(" - ") + requestsText(r, "end_time");
    timeRow->addWidget(requestsLabel(QStringLiteral("\u25F7"), 13, 400, AppColors::textSecondary, inner));
    timeRow->addWidget(requestsLabel(m_time, 12, 600, AppColors::grey300, inner), 1);
    const QJsonValue priceValue = r.value(QLatin1String("price"));
    if (priceValue.isDouble() && priceValue.toDouble() > 0) {
        const bool card = requestsText(r, "payment_method") == QLatin1String("card");
        m_payment = card ? QStringLiteral("card") : QStringLiteral("cash");
        m_price = formatMoney(priceValue.toDouble(), MoneyStyle::euroPoint);
        auto* icon = requestsLabel(card ? QStringLiteral("\u25AD") : QStringLiteral("\u25C9"), 13, 400,
                                   AppColors::textSecondary, inner);
        icon->setObjectName(card ? QStringLiteral("pendingCardIcon") : QStringLiteral("pendingCashIcon"));
        timeRow->addWidget(icon);
        timeRow->addWidget(requestsLabel(m_price, 13, 700, AppColors::text, inner));
    }
    col->addLayout(timeRow);
    m_notes = requestsText(r, "notes");
    if (!m_notes.isEmpty()) {
        col->addSpacing(8);
        auto* n = requestsLabel(m_notes, 12, 400, AppColors::textSecondary, inner);
        QFont f = n->font();
        f.setItalic(true);
        n->setFont(f);
        n->setWordWrap(true);
        n->setMaximumHeight(2 * QFontMetrics(f).lineSpacing() + 2);
        col->addWidget(n);
    }
    col->addSpacing(14);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_decline = new QPushButton(QStringLiteral("Rifiuta"), inner);
    m_decline->setObjectName(QStringLiteral("declineButton"));
    m_decline->setStyleSheet(requestsButtonStyle(AppColors::error, QColor(Qt::transparent), AppColors::error));
    m_accept = new QPushButton(QStringLiteral("Accetta"), inner);
    m_accept->setObjectName(QStringLiteral("acceptButton"));
    m_accept->setStyleSheet(requestsButtonStyle(Qt::white, AppColors::success, AppColors::success));
    buttons->addWidget(m_decline, 1);
    buttons->addWidget(m_accept, 1);
    col->addLayout(buttons);
    connect(m_accept, &QPushButton::clicked, this, [onAccept] { onAccept(); });
    connect(m_decline, &QPushButton::clicked, this, [onDecline] { onDecline(); });
}

void PendingAppointmentCard::setBusy(bool busy)
{
    m_accept->setEnabled(!busy);
    m_decline->setEnabled(!busy);
}

// ---- answers

AppointmentAnswers::AppointmentAnswers(ProviderContainer& container, QWidget* page)
    : QObject(page)
    , m_container(container)
    , m_page(page)
{
}

QCoro::Task<> AppointmentAnswers::handleAccept(QString id)
{
    if (m_busy.contains(id))
        co_return;
    QPointer<AppointmentAnswers> self = this;
    ProviderContainer& container = m_container;
    m_busy.insert(id);
    Q_EMIT busyChanged();
    const std::shared_ptr<TrainerService> service = container.read(trainerServiceProvider);
    std::exception_ptr failure;
    try {
        co_await service->acceptAppointment(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        container.invalidate(trainerPendingAppointmentsProvider);
    if (!self)
        co_return;
    self->m_busy.remove(id);
    Q_EMIT self->busyChanged();
    if (OverlayHost* host = self->m_page ? OverlayHost::of(self->m_page) : nullptr)
        host->showSnack(failure ? QStringLiteral("Errore: ") + agendaFailureText(failure)
                                : QStringLiteral("Appuntamento confermato"),
                        false, 4000);
}

QCoro::Task<> AppointmentAnswers::handleDecline(QJsonObject request)
{
    const QString id = requestsText(request, "id");
    if (m_busy.contains(id) || !m_page)
        co_return;
    QPointer<AppointmentAnswers> self = this;
    ProviderContainer& container = m_container;
    // Held while the dialog is open, so no accept races the decline being written.
    m_busy.insert(id);
    Q_EMIT busyChanged();

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("declineDialog"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(22, 20, 22, 16);
    col->setSpacing(10);
    col->addWidget(requestsLabel(QStringLiteral("Rifiuta Prenotazione"), 18, 700, AppColors::text, body));
    col->addWidget(requestsLabel(requestsText(request, "client_name") + QStringLiteral(" — ") +
                                     shownDate(requestsText(request, "date")) +
                                     QStringLiteral(" alle ") + requestsText(request, "time"),
                                 13, 400, AppColors::textSecondary, body));
    auto* reason = new QPlainTextEdit(body);
    reason->setObjectName(QStringLiteral("declineReason"));
    reason->setPlaceholderText(QStringLiteral("Motivo (opzionale)"));
    reason->setFixedHeight(2 * QFontMetrics(reason->font()).lineSpacing() + 18);
    col->addWidget(reason);
    if (requestsText(request, "payment_method") == QLatin1String("card")) {
        auto* box = new QWidget(body);
        box->setObjectName(QStringLiteral("refundNoticeBox"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(
            QStringLiteral("#refundNoticeBox { background: %1; border-radius: 10px; }")
                .arg(AppColors::withOpacity(AppColors::amber, 0.12).name(QColor::HexArgb)));
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(8, 8, 8, 8);
        line->setSpacing(6);
        auto* icon = new IconsaxIcon(QStringLiteral("info"), 14, AppColors::amber, box);
        icon->setObjectName(QStringLiteral("refundNoticeIcon"));
        line->addWidget(icon);
        auto* notice =
            requestsLabel(QStringLiteral("Il pagamento verrà rimborsato automaticamente"), 12, 600,
                          AppColors::amber, box);
        notice->setObjectName(QStringLiteral("refundNotice"));
        line->addWidget(notice, 1);
        col->addWidget(box);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Annulla"), body);
    cancel->setObjectName(QStringLiteral("declineCancel"));
    cancel->setFlat(true);
    auto* confirm = new QPushButton(QStringLiteral("Rifiuta"), body);
    confirm->setObjectName(QStringLiteral("declineConfirm"));
    confirm->setStyleSheet(requestsButtonStyle(Qt::white, AppColors::error, AppColors::error));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    col->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, body, [body] {
        if (AppSheet* s = AppSheet::of(body))
            s->close();
    });
    connect(confirm, &QPushButton::clicked, body, [body, reason] {
        if (AppSheet* s = AppSheet::of(body))
            s->close(QVariant(reason->toPlainText()));
    });
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 420;
    const QVariant answer = co_await showAppBottomSheet(m_page, body, AppColors::surface, options);
    if (!self)
        co_return;
    if (!answer.isValid()) {
        self->m_busy.remove(id);
        Q_EMIT self->busyChanged();
        co_return;
    }
    const QString text = answer.toString();
    const std::optional<QString> why = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    const std::shared_ptr<TrainerService> service = container.read(trainerServiceProvider);
    std::exception_ptr failure;
    bool refunded = false;
    try {
        const QJsonObject reply = co_await service->declineAppointment(id, why);
        refunded = reply.value(QLatin1String("refunded")).toBool();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        container.invalidate(trainerPendingAppointmentsProvider);
    if (!self)
        co_return;
    self->m_busy.remove(id);
    Q_EMIT self->busyChanged();
    QString message = failure ? QStringLiteral("Errore: ") + agendaFailureText(failure)
                      : refunded ? QStringLiteral("Prenotazione rifiutata — rimborso effettuato")
                                 : QStringLiteral("Prenotazione rifiutata");
    if (OverlayHost* host = self->m_page ? OverlayHost::of(self->m_page) : nullptr)
        host->showSnack(message, false, 4000);
}

// ---- pending section

TrainerPendingSection::TrainerPendingSection(ProviderContainer& container, AppointmentAnswers* answers,
                                             bool wide, QWidget* parent)
    : QWidget(parent)
    , m_answers(answers)
    , m_wide(wide)
{
    setObjectName(wide ? QStringLiteral("pendingSectionWide") : QStringLiteral("pendingSectionNarrow"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addLayout(requestsHeader(m_title, AppColors::warning, wide ? 26 : 34, this));
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(10);
    col->addLayout(m_cards);
    hide();
    QPointer<TrainerPendingSection> self = this;
    container.watch(trainerPendingAppointmentsProvider, this,
                    std::function<void(const AsyncValue<QJsonArray>&)>([self](const AsyncValue<QJsonArray>& v) {
                        if (!self)
                            return;
                        // Loading, failed or empty: no trace at all.
                        self->m_requests = v.hasValue() && !v.hasError() ? *v.value : QJsonArray{};
                        self->rebuild();
                    }));
    connect(answers, &AppointmentAnswers::busyChanged, this, [this] {
        for (PendingAppointmentCard* c : cards())
            c->setBusy(m_answers->isBusy(c->requestId()));
    });
}

QList<PendingAppointmentCard*> TrainerPendingSection::cards() const
{
    return findChildren<PendingAppointmentCard*>();
}

void TrainerPendingSection::rebuild()
{
    for (PendingAppointmentCard* c : cards())
        delete c;
    setVisible(!m_requests.isEmpty());
    if (m_requests.isEmpty())
        return;
    m_title->setText((m_wide ? QStringLiteral("In attesa (") : QStringLiteral("In attesa di conferma (")) +
                     QString::number(m_requests.size()) + QLatin1Char(')'));
    QPointer<AppointmentAnswers> answers = m_answers;
    for (const QJsonValue& v : m_requests) {
        const QJsonObject r = v.toObject();
        const QString id = requestsText(r, "id");
        auto* card = new PendingAppointmentCard(
            r,
            [answers, id] {
                if (answers)
                    fireAndForget(answers->handleAccept(id), "[TrainerAgenda]");
            },
            [answers, r] {
                if (answers)
                    fireAndForget(answers->handleDecline(r), "[TrainerAgenda]");
            },
            this);
        card->setBusy(m_answers->isBusy(id));
        m_cards->addWidget(card);
    }
}

// ---- plan change requests

TrainerChangeRequestsSection::TrainerChangeRequestsSection(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("changeRequestsSection"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addLayout(requestsHeader(m_title, AppColors::primary, 30, this));
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(10);
    col->addLayout(m_cards);
    hide();
    fireAndForget(load(), "[TrainerAgenda]");
}

QCoro::Task<> TrainerChangeRequestsSection::load()
{
    QPointer<TrainerChangeRequestsSection> self = this;
    const std::shared_ptr<TrainerService> service = m_container.read(trainerServiceProvider);
    QJsonArray list;
    try {
        list = co_await service->listPlanChangeRequests();
    } catch (...) {
        list = QJsonArray{};
    }
    if (!self)
        co_return;
    self->m_requests = list;
    self->m_loading = false;
    self->rebuild();
}

QWidget* TrainerChangeRequestsSection::cardFor(qint64 id) const
{
    for (QWidget* w : findChildren<QWidget*>(QStringLiteral("changeRequestCard")))
        if (w->property("requestId").toLongLong() == id)
            return w;
    return nullptr;
}

void TrainerChangeRequestsSection::rebuild()
{
    for (QWidget* w : findChildren<QWidget*>(QStringLiteral("changeRequestCard")))
        delete w;
    setVisible(!m_loading && !m_requests.isEmpty());
    if (m_loading || m_requests.isEmpty())
        return;
    m_title->setText(QStringLiteral("Richieste modifica (") + QString::number(m_requests.size()) + QLatin1Char(')'));
    for (const QJsonValue& v : m_requests)
        m_cards->addWidget(buildCard(v.toObject()));
}

QWidget* TrainerChangeRequestsSection::buildCard(const QJsonObject& r)
{
    const qint64 id = r.value(QLatin1String("id")).toInteger();
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    const QString name = requestsText(r, "client_name", QStringLiteral("Cliente"));
    auto* top = new QHBoxLayout;
    auto* avatar = requestsLabel(name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper(), 13, 700,
                                 AppColors::primary, body);
    avatar->setObjectName(QStringLiteral("requestInitial"));
    avatar->setFixedSize(30, 30);
    avatar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 15px;")
                              .arg(AppColors::primary.name(),
                                   AppColors::withOpacity(AppColors::primary, 0.15).name(QColor::HexArgb)));
    top->addWidget(avatar);
    auto* who = new QVBoxLayout;
    auto* nameLabel = requestsLabel(name, 14, 700, AppColors::text, body);
    nameLabel->setObjectName(QStringLiteral("requestName"));
    who->addWidget(nameLabel);
    const bool split = requestsText(r, "target_type", QStringLiteral("workout")) == QLatin1String("split");
    auto* target = requestsLabel((split ? QStringLiteral("Split") : QStringLiteral("Allenamento")) +
                                     QStringLiteral(" · ") + requestsText(r, "target_title", QStringLiteral("Allenamento")),
                                 12, 400, AppColors::textSecondary, body);
    target->setObjectName(QStringLiteral("requestTarget"));
    who->addWidget(target);
    top->addLayout(who, 1);
    col->addLayout(top);
    col->addWidget(new RequestsElidedText(requestsText(r, "message"), 4, body));
    auto* buttons = new QHBoxLayout;
    auto* reject = new QPushButton(QStringLiteral("Rifiuta"), body);
    reject->setObjectName(QStringLiteral("rejectButton"));
    reject->setStyleSheet(requestsButtonStyle(AppColors::error, AppColors::withOpacity(AppColors::error, 0.1),
                                              QColor(Qt::transparent)));
    auto* approve = new QPushButton(QStringLiteral("Approva"), body);
    approve->setObjectName(QStringLiteral("approveButton"));
    approve->setStyleSheet(requestsButtonStyle(AppColors::primary, AppColors::withOpacity(AppColors::primary, 0.12),
                                               QColor(Qt::transparent)));
    buttons->addWidget(reject, 1);
    buttons->addWidget(approve, 1);
    col->addLayout(buttons);
    const bool busy = m_busy.contains(id);
    reject->setEnabled(!busy);
    approve->setEnabled(!busy);
    if (busy) {
        approve->setText(QString());
        auto* ring = new ProgressRing(approve);
        ring->setObjectName(QStringLiteral("approveSpinner"));
        ring->setDiameter(16);
        ring->setColor(AppColors::primary);
        ring->move(8, 6);
        auto* holder = new QHBoxLayout(approve);
        holder->setContentsMargins(0, 0, 0, 0);
        holder->addWidget(ring, 0, Qt::AlignCenter);
    }
    QPointer<TrainerChangeRequestsSection> self = this;
    connect(reject, &QPushButton::clicked, this, [self, id] {
        if (self)
            fireAndForget(self->respond(id, QStringLiteral("rejected")), "[TrainerAgenda]");
    });
    connect(approve, &QPushButton::clicked, this, [self, id] {
        if (self)
            fireAndForget(self->respond(id, QStringLiteral("approved")), "[TrainerAgenda]");
    });
    auto* card = new GlassCard(body, GlassVariant::base, this);
    card->setObjectName(QStringLiteral("changeRequestCard"));
    card->setProperty("requestId", id);
    card->setPadding(14, 12);
    card->setRadius(18);
    return card;
}

QCoro::Task<> TrainerChangeRequestsSection::respond(qint64 id, QString decision)
{
    if (m_busy.contains(id))
        co_return;
    QPointer<TrainerChangeRequestsSection> self = this;
    m_busy.insert(id);
    rebuild();
    const std::shared_ptr<TrainerService> service = m_container.read(trainerServiceProvider);
    bool ok = true;
    try {
        co_await service->respondToPlanChangeRequest(id, decision);
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    self->m_busy.remove(id);
    OverlayHost* host = OverlayHost::of(self);
    if (ok) {
        QJsonArray kept;
        for (const QJsonValue& v : self->m_requests)
            if (v.toObject().value(QLatin1String("id")).toInteger() != id)
                kept.append(v);
        self->m_requests = kept;
        if (host)
            host->showSnack(decision == QLatin1String("approved") ? QStringLiteral("Richiesta approvata")
                                                                  : QStringLiteral("Richiesta rifiutata"),
                            false, 4000);
    } else if (host) {
        host->showSnack(QStringLiteral("Errore"), true, 4000);
    }
    self->rebuild();
}
