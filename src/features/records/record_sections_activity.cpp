// Money and attendance: payments, subscriptions, visits, appointments, course enrolments.
#include "features/records/record_sections.h"

#include "core/theme/record_palette.h"
#include "core/theme/theme.h"
#include "core/utils/date_format.h"
#include "core/utils/display_labels.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace clientrecord {

namespace {

QWidget* activityDivider(QWidget* parent)
{
    return recordDivider(parent, RecordPalette::cardBorder);
}

QString activityCount(const QJsonObject& block, const char* key)
{
    const QJsonValue v = block.value(QLatin1String(key));
    return v.isDouble() ? textOf(v) : QStringLiteral("0");
}

QLabel* activityGrey(const QString& text, QWidget* parent)
{
    QLabel* l = recordLabel(text, 9, 400, AppColors::textSecondary, parent);
    l->setWordWrap(true);
    return l;
}

RecordListView* activityList(QList<RecordListItem> items, const ExpandedFlags& flags, const QString& key,
                             QWidget* parent)
{
    auto* list = new RecordListView(std::move(items), parent);
    list->keepExpanded(flags, key);
    return list;
}

// The past entries under a history line, built the first time it is opened.
void activityHistory(RecordCard* card, RecordTapLine* line, const ExpandedFlags& flags, const QString& key,
                     const QString& listKey, std::function<QList<RecordListItem>()> items)
{
    auto* past = new QWidget(card);
    auto* pastCol = new QVBoxLayout(past);
    pastCol->setContentsMargins(0, 0, 0, 0);
    card->column()->addWidget(past);
    recordToggle(line, flags, key, [line, past, pastCol, flags, listKey, items](bool on) {
        line->setExpanded(on);
        if (on && pastCol->count() == 0) {
            QList<RecordListItem> built = items();
            if (!built.isEmpty()) {
                RecordListView* list = activityList(std::move(built), flags, listKey, past);
                list->setObjectName(QStringLiteral("recordHistoryList"));
                pastCol->addWidget(list);
            }
        }
        past->setVisible(on);
    });
}

} // namespace

RecordListItem subscriptionItem(const QJsonObject& sub)
{
    RecordListItem it;
    it.kind = RecordListItem::subscriptionCard;
    it.left1 = textAt(sub, "plan_name_snapshot", QStringLiteral("Abbonamento"));
    it.right1 = money(sub.value(QLatin1String("plan_price_snapshot"))).value_or(QString());
    const QString start = shownDate(textAt(sub, "start_date"));
    const QString end = shownDate(textAt(sub, "current_period_end"));
    if (!start.isEmpty() || !end.isEmpty())
        it.left2 = start + QStringLiteral(" → ") + (end.isEmpty() ? QStringLiteral("—") : end);
    it.badge = subscriptionStatus(textAt(sub, "status"));
    const QString periodStart = shownDate(textAt(sub, "current_period_start"));
    if (!periodStart.isEmpty())
        it.lines.append({QStringLiteral("Inizio periodo corrente"), periodStart});
    it.lines.append({QStringLiteral("Si rinnova"), sub.value(QLatin1String("cancel_at_period_end")) == QJsonValue(true)
                                                       ? QStringLiteral("No — annullato a fine periodo")
                                                       : QStringLiteral("Sì, automaticamente")});
    const QString stripe = textAt(sub, "stripe_subscription_id");
    if (!stripe.isEmpty())
        it.lines.append({QStringLiteral("ID Stripe"), stripe});
    const QString id = textAt(sub, "id");
    if (!id.isEmpty())
        it.lines.append({QStringLiteral("ID interno"), id});
    return it;
}

RecordListItem appointmentItem(const QJsonObject& appt, bool isPast)
{
    RecordListItem it;
    it.left1 = textAt(appt, "date");
    if (it.left1.isEmpty())
        it.left1 = QStringLiteral("—");
    it.left2 = textAt(appt, "start_time");
    it.mid1 = textAt(appt, "trainer_name", QStringLiteral("—"));
    if (const QString type = textAt(appt, "session_type"); !type.isEmpty())
        it.mid2 = labels::sessionType(type);
    const QString status = textAt(appt, "status");
    if (isPast && !status.isEmpty())
        it.badge = appointmentStatus(status);
    if (const std::optional<QString> price = wholeEuros(appt.value(QLatin1String("price")))) {
        it.right1 = *price;
        if (const QString paid = textAt(appt, "payment_status"); !paid.isEmpty())
            it.right2 = labels::status(paid);
    }
    it.note = textAt(appt, "trainer_notes");
    it.tinted = !isPast;
    return it;
}

RecordListItem lessonItem(const QJsonObject& lesson, bool isPast)
{
    RecordListItem it;
    it.left1 = textAt(lesson, "lesson_date");
    if (it.left1.isEmpty())
        it.left1 = QStringLiteral("—");
    it.left2 = textAt(lesson, "lesson_time");
    it.mid1 = textAt(lesson, "course_name", QStringLiteral("—"));
    it.mid2 = textAt(lesson, "course_type");
    it.badge = lessonStatus(textAt(lesson, "status"));
    it.tinted = !isPast;
    return it;
}

QWidget* paymentsSection(const QJsonObject& payments, const ExpandedFlags& flags)
{
    auto* card = new RecordCard(QString(), QStringLiteral("Pagamenti & ricavi"), nullptr, RecordPalette::green);
    card->setObjectName(QStringLiteral("recordPayments"));
    card->setCursor(Qt::PointingHandCursor);
    QLabel* chevron = recordLabel(QString(), 11, 700, AppColors::textSecondary, card);
    card->header()->addWidget(chevron);
    auto* amounts = new QHBoxLayout;
    amounts->setSpacing(10);
    QLabel* total = recordLabel(money(payments.value(QLatin1String("lifetime_revenue"))).value_or(QStringLiteral("€ 0,00")),
                                20, 800, RecordPalette::green, card);
    total->setObjectName(QStringLiteral("recordLifetime"));
    amounts->addWidget(total, 0, Qt::AlignBottom);
    amounts->addWidget(activityGrey(QStringLiteral("LTV · ") + activityCount(payments, "succeeded_count")
                                        + QStringLiteral(" pagamenti"), card), 1, Qt::AlignBottom);
    card->column()->addLayout(amounts);
    const QJsonValue last = payments.value(QLatin1String("last_payment"));
    if (last.isObject()) {
        const QJsonObject lp = last.toObject();
        QString line = QStringLiteral("Ultimo pagamento: ") + money(lp.value(QLatin1String("amount"))).value_or(QStringLiteral("—"));
        if (present(lp, "paid_at"))
            line += QStringLiteral(" · ") + shownDate(textAt(lp, "paid_at"));
        if (present(lp, "description"))
            line += QStringLiteral(" · ") + textAt(lp, "description");
        card->column()->addWidget(activityGrey(line, card));
    }
    auto* more = new QWidget(card);
    auto* moreCol = new QVBoxLayout(more);
    moreCol->setContentsMargins(0, 4, 0, 0);
    moreCol->addWidget(activityDivider(more));
    const QString method = textAt(payments, "payment_method_on_file");
    moreCol->addWidget(keyValueLine(QStringLiteral("Metodo di pagamento"), method.isEmpty() ? QStringLiteral("—") : method, 140, more));
    const std::optional<double> refunded = numberOf(payments.value(QLatin1String("total_refunded")));
    if (refunded && *refunded > 0)
        moreCol->addWidget(keyValueLine(QStringLiteral("Totale rimborsato"),
                                        money(payments.value(QLatin1String("total_refunded"))).value_or(QStringLiteral("€ 0,00"))
                                            + QStringLiteral(" (") + activityCount(payments, "refunded_count")
                                            + QStringLiteral(" storni)"),
                                        140, more));
    const QString customer = textAt(payments, "stripe_customer_id");
    if (!customer.isEmpty())
        moreCol->addWidget(keyValueLine(QStringLiteral("ID Cliente Stripe"), customer, 140, more));
    card->column()->addWidget(more);
    recordToggle(card, flags, QStringLiteral("payments"), [more, chevron](bool on) {
        more->setVisible(on);
        chevron->setText(on ? QStringLiteral("▴") : QStringLiteral("▾"));
    });
    return card;
}

QWidget* subscriptionsSection(const QJsonArray& subscriptions, const ExpandedFlags& flags)
{
    auto* card = new RecordCard(QStringLiteral("▣"), QStringLiteral("Abbonamenti (") + QString::number(subscriptions.size()) + u')');
    card->setProperty("section", QStringLiteral("subscriptions"));
    QList<RecordListItem> items;
    items.reserve(subscriptions.size());
    for (const QJsonValue& v : subscriptions)
        items.append(subscriptionItem(v.toObject()));
    card->column()->addWidget(activityList(std::move(items), flags, QStringLiteral("sub:"), card));
    return card;
}

QWidget* visitsSection(const QJsonObject& visits)
{
    auto* card = new RecordCard(QStringLiteral("⌂"), QStringLiteral("Visite in palestra"));
    card->setProperty("section", QStringLiteral("visits"));
    auto* figures = new QHBoxLayout;
    figures->setSpacing(20);
    auto stat = [card, figures](const QString& value, const QString& label) {
        auto* col = new QVBoxLayout;
        col->setSpacing(0);
        QLabel* v = recordLabel(value, 16, 800, AppColors::text, card);
        v->setObjectName(QStringLiteral("recordStatValue"));
        v->setProperty("statLabel", label);
        col->addWidget(v);
        col->addWidget(recordLabel(label, 8, 400, AppColors::textSecondary, card));
        figures->addLayout(col);
    };
    stat(activityCount(visits, "total_all_time"), QStringLiteral("totali"));
    stat(activityCount(visits, "this_month"), QStringLiteral("questo mese"));
    if (present(visits, "days_since_last_checkin"))
        stat(textAt(visits, "days_since_last_checkin"), QStringLiteral("giorni fa l'ultima"));
    figures->addStretch(1);
    card->column()->addLayout(figures);
    const QString last = textAt(visits, "last_checkin_at");
    if (!last.isEmpty())
        card->column()->addWidget(
            activityGrey(QStringLiteral("Ultimo check-in: ") + shownDate(last), card));
    return card;
}

QWidget* appointmentsSection(const QJsonObject& appointments, const ExpandedFlags& flags)
{
    auto* card = new RecordCard(QStringLiteral("◷"), QStringLiteral("Appuntamenti (") + activityCount(appointments, "upcoming_count")
                                                          + QStringLiteral(" in programma)"));
    card->setProperty("section", QStringLiteral("appointments"));
    const QJsonArray upcoming = listAt(appointments, "upcoming");
    const QJsonArray recent = listAt(appointments, "recent");
    if (upcoming.isEmpty()) {
        card->column()->addWidget(activityGrey(QStringLiteral("Nessun appuntamento futuro"), card));
    } else {
        QList<RecordListItem> items;
        items.reserve(upcoming.size());
        for (const QJsonValue& v : upcoming)
            items.append(appointmentItem(v.toObject(), false));
        card->column()->addWidget(activityList(std::move(items), flags, QStringLiteral("appt:"), card));
    }
    if (countAt(appointments, "completed_count") > 0 || countAt(appointments, "no_show_count") > 0 || !recent.isEmpty()) {
        card->column()->addWidget(activityDivider(card));
        const QString completed = activityCount(appointments, "completed_count");
        auto* line = new RecordTapLine(
            QStringLiteral("Storico: ") + completed +
                (completed == QLatin1String("1") ? QStringLiteral(" completato · ")
                                                 : QStringLiteral(" completati · ")) +
                activityCount(appointments, "no_show_count") + QStringLiteral(" no-show"),
            false, card);
        card->column()->addWidget(line);
        activityHistory(card, line, flags, QStringLiteral("appointments-history"), QStringLiteral("appt-past:"), [recent] {
            QList<RecordListItem> items;
            items.reserve(recent.size());
            for (const QJsonValue& v : recent)
                items.append(appointmentItem(v.toObject(), true));
            return items;
        });
    }
    return card;
}

QWidget* courseEnrollmentsSection(const QJsonObject& courses, const ExpandedFlags& flags)
{
    auto* card = new RecordCard(QStringLiteral("☷"), QStringLiteral("Corsi e lezioni (") + activityCount(courses, "upcoming_count")
                                                          + QStringLiteral(" prossime · ") + activityCount(courses, "total_count")
                                                          + QStringLiteral(" totali)"));
    card->setProperty("section", QStringLiteral("courses"));
    const QJsonArray upcoming = listAt(courses, "upcoming");
    const QJsonArray recent = listAt(courses, "recent");
    if (upcoming.isEmpty()) {
        card->column()->addWidget(activityGrey(QStringLiteral("Nessuna iscrizione futura"), card));
    } else {
        QList<RecordListItem> items;
        for (const QJsonValue& v : upcoming)
            items.append(lessonItem(v.toObject(), false));
        card->column()->addWidget(activityList(std::move(items), flags, QStringLiteral("lesson:"), card));
    }
    if (!recent.isEmpty()) {
        card->column()->addWidget(activityDivider(card));
        auto* line = new RecordTapLine(QStringLiteral("Storico (") + QString::number(recent.size()) + u')', false, card);
        card->column()->addWidget(line);
        activityHistory(card, line, flags, QStringLiteral("courses-history"), QStringLiteral("lesson-past:"), [recent] {
            QList<RecordListItem> items;
            for (const QJsonValue& v : recent)
                items.append(lessonItem(v.toObject(), true));
            return items;
        });
    }
    return card;
}

} // namespace clientrecord
