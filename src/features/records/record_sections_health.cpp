// Body and privacy: medical data, body progress, training program, consents; the notes and
// membership cards, read only.
#include "features/records/record_sections.h"

#include "core/theme/record_palette.h"
#include "core/theme/theme.h"
#include "core/utils/date_format.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace clientrecord {

namespace {

QLabel* healthGrey(const QString& text, QWidget* parent)
{
    QLabel* l = recordLabel(text, 9, 400, AppColors::textSecondary, parent);
    l->setWordWrap(true);
    return l;
}

QJsonValue healthOpt(const std::optional<QString>& text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QString healthOneDecimal(const QJsonValue& v, const QString& unit, const QString& missing)
{
    return v.isDouble() ? QString::number(v.toDouble(), 'f', 1) + unit : missing;
}

} // namespace

QList<QWidget*> medicalSection(const QJsonObject& medical, bool certificateVisible, bool healthVisible,
                               const ExpandedFlags& flags)
{
    const auto at = [&medical](const char* key) { return medical.value(QLatin1String(key)); };
    const RecordRows clinical = rows({
        {QStringLiteral("Peso"), healthOpt(kg(at("weight")))},
        {QStringLiteral("Altezza"), healthOpt(cm(at("height_cm")))},
        {QStringLiteral("Massa grassa"), healthOpt(pct(at("body_fat_pct")))},
        {QStringLiteral("Allergie"), at("allergies")},
        {QStringLiteral("Condizioni mediche"), at("medical_conditions")},
    });
    const bool hasCertificate = at("certificate").isObject();
    RecordRows certificate;
    if (hasCertificate) {
        const QJsonObject c = at("certificate").toObject();
        const auto cv = [&c](const char* key) { return c.value(QLatin1String(key)); };
        certificate = rows({
            {QStringLiteral("Tipo certificato"), cv("certificate_type")},
            {QStringLiteral("Data emissione"), cv("issue_date")},
            {QStringLiteral("Scadenza"), cv("expiration_date")},
            {QStringLiteral("Stato approvazione"), cv("approval_status")},
            {QStringLiteral("File"), cv("filename")},
        });
    }
    QList<QWidget*> out;
    if (clinical.isEmpty() && certificate.isEmpty()) {
        if (certificateVisible && !hasCertificate)
            out << new RecordSectionPlaceholder(QStringLiteral("Certificato medico"), QStringLiteral("✚"),
                                                QStringLiteral("Nessun certificato medico caricato."));
        return out;
    }
    if (!certificate.isEmpty())
        out << new RecordSection(QStringLiteral("Certificato medico"), QStringLiteral("✚"), certificate, {}, {}, flags);
    if (!clinical.isEmpty())
        out << new RecordSection(QStringLiteral("Dati clinici"), QStringLiteral("♥"), clinical, {}, {}, flags);
    if (certificateVisible && !healthVisible)
        out << new RecordSectionPlaceholder(
            QStringLiteral("Dati clinici"), QStringLiteral("🔒"),
            QStringLiteral("Peso, massa grassa, allergie e condizioni mediche sono visibili solo al cliente e al suo "
                           "trainer/nutrizionista (con consenso)."));
    return out;
}

QWidget* bodyProgressSection(const QJsonObject& progress, const ExpandedFlags& flags)
{
    const QJsonArray history = listAt(progress, "weight_history");
    const QJsonArray photos = listAt(progress, "physique_photos");
    if (history.isEmpty() && photos.isEmpty())
        return nullptr;
    auto* card = new RecordCard(QStringLiteral("⚖"), QStringLiteral("Progressi corporei"));
    card->setProperty("section", QStringLiteral("body_progress"));
    if (!history.isEmpty()) {
        const QJsonObject latest = history.first().toObject();
        auto* figures = new QHBoxLayout;
        auto stat = [card, figures](const QString& label, const QString& value) {
            auto* col = new QVBoxLayout;
            col->setSpacing(0);
            col->addWidget(recordLabel(label, 8, 400, AppColors::textSecondary, card));
            QLabel* v = recordLabel(value, 12, 700, AppColors::text, card);
            v->setObjectName(QStringLiteral("recordStatValue"));
            v->setProperty("statLabel", label);
            col->addWidget(v);
            figures->addLayout(col, 1);
        };
        stat(QStringLiteral("Peso"), healthOneDecimal(latest.value(QLatin1String("weight")), QStringLiteral(" kg"), QStringLiteral("—")));
        if (latest.value(QLatin1String("body_fat_pct")).isDouble())
            stat(QStringLiteral("Grasso %"),
                 healthOneDecimal(latest.value(QLatin1String("body_fat_pct")), QStringLiteral("%"),
                                  {}));
        if (latest.value(QLatin1String("lean_mass")).isDouble())
            stat(QStringLiteral("Massa magra"), healthOneDecimal(latest.value(QLatin1String("lean_mass")), QStringLiteral(" kg"), {}));
        card->column()->addLayout(figures);
        card->column()->addWidget(healthGrey(QStringLiteral("Ultima misurazione: ") + textAt(latest, "recorded_at", QStringLiteral("—")), card));
        if (history.size() > 1) {
            auto* line = new RecordTapLine(QStringLiteral("Storico (") + QString::number(history.size())
                                               + QStringLiteral(" misurazioni)"), false, card);
            card->column()->addWidget(line);
            auto* past = new QWidget(card);
            past->setObjectName(QStringLiteral("recordHistoryList"));
            auto* pastCol = new QVBoxLayout(past);
            pastCol->setContentsMargins(0, 0, 0, 0);
            for (qsizetype i = 1; i < history.size(); ++i) {
                const QJsonObject m = history.at(i).toObject();
                auto* row = new QHBoxLayout;
                QLabel* date = recordLabel(textAt(m, "recorded_at", QStringLiteral("—")), 9, 400, AppColors::textSecondary, past);
                date->setFixedWidth(90);
                row->addWidget(date);
                QString text = healthOneDecimal(m.value(QLatin1String("weight")), QStringLiteral(" kg"), QStringLiteral("—"));
                if (m.value(QLatin1String("body_fat_pct")).isDouble())
                    text += QStringLiteral("   ") +
                            healthOneDecimal(m.value(QLatin1String("body_fat_pct")),
                                             QStringLiteral("% grasso"), {});
                QLabel* value = recordLabel(text, 9, 600, AppColors::text, past);
                value->setObjectName(QStringLiteral("recordHistoryRow"));
                row->addWidget(value, 1);
                pastCol->addLayout(row);
            }
            card->column()->addWidget(past);
            recordToggle(line, flags, QStringLiteral("body-history"), [line, past](bool on) {
                line->setExpanded(on);
                past->setVisible(on);
            });
        }
    }
    if (!photos.isEmpty()) {
        card->column()->addWidget(healthGrey(QStringLiteral("Foto fisique (") + QString::number(photos.size()) + u')', card));
        auto* strip = new QScrollArea(card);
        strip->setFixedHeight(72);
        clearBackground(strip);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* tiles = new QWidget;
        auto* row = new QHBoxLayout(tiles);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        for (const QJsonValue& v : photos) {
            const QJsonObject photo = v.toObject();
            auto* tile = new RecordPanel(RecordPalette::card, QColor(), 8, tiles);
            tile->setObjectName(QStringLiteral("recordPhotoTile"));
            tile->setFixedSize(80, 64);
            auto* col = new QVBoxLayout(tile);
            col->setContentsMargins(6, 4, 6, 4);
            col->addWidget(recordLabel(textAt(photo, "photo_date", QStringLiteral("—")), 8, 700, AppColors::text, tile));
            const QString title = textAt(photo, "title");
            if (!title.isEmpty()) {
                QLabel* t = recordLabel(title, 7, 400, AppColors::textSecondary, tile);
                t->setWordWrap(true);
                t->setMaximumHeight(QFontMetrics(t->font()).lineSpacing() * 2);
                col->addWidget(t);
            }
            col->addStretch(1);
            row->addWidget(tile);
        }
        row->addStretch(1);
        strip->setWidget(tiles);
        card->column()->addWidget(strip);
    }
    return card;
}

QWidget* programSection(const QJsonObject& program)
{
    auto* card = new RecordCard(QStringLiteral("☰"), QStringLiteral("Programma di allenamento"));
    card->setProperty("section", QStringLiteral("program"));
    card->column()->addWidget(recordLabel(textAt(program, "name", QStringLiteral("—")), 11, 700, AppColors::text, card));
    const QString description = textAt(program, "description");
    if (!description.isEmpty())
        card->column()->addWidget(healthGrey(description, card));
    QStringList last;
    if (present(program, "days_per_week"))
        last << textAt(program, "days_per_week") +
                    (textAt(program, "days_per_week") == QLatin1String("1")
                         ? QStringLiteral(" giorno / settimana")
                         : QStringLiteral(" giorni / settimana"));
    const QString expiry = textAt(program, "expiry_date");
    if (!expiry.isEmpty())
        last << QStringLiteral("Scade il ") + shownDate(expiry);
    QLabel* tail = healthGrey(last.join(QStringLiteral("    ")), card);
    tail->setObjectName(QStringLiteral("recordProgramTail"));
    card->column()->addWidget(tail);
    return card;
}

QWidget* consentSection(const QJsonObject& consent, const QStringList& keyOrder)
{
    const QJsonValue migration = consent.value(QLatin1String("migration_consent"));
    QJsonArray active;
    for (const QJsonValue& g : listAt(consent, "professional_grants"))
        if (g.toObject().value(QLatin1String("status")) == QJsonValue(QStringLiteral("active")))
            active.append(g);
    if (!migration.isObject() && active.isEmpty())
        return nullptr;
    auto* card = new RecordCard(QStringLiteral("✔"), QStringLiteral("Consensi"));
    card->setProperty("section", QStringLiteral("consent"));
    if (migration.isObject()) {
        const QJsonObject m = migration.toObject();
        card->column()->addWidget(healthGrey(QStringLiteral("Importati dal gestionale precedente:"), card));
        auto* chips = new QWidget(card);
        auto* flow = new QHBoxLayout(chips);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->setSpacing(6);
        QStringList keys;
        for (const QString& k : keyOrder)
            if (m.contains(k) && !keys.contains(k))
                keys << k;
        for (auto it = m.begin(); it != m.end(); ++it)
            if (!keys.contains(it.key()))
                keys << it.key();
        for (const QString& key : keys) {
            if (key == QLatin1String("privacy_date"))
                continue;
            const bool yes = m.value(key) == QJsonValue(true);
            QLabel* chip = badgeLabel({consentLabel(key), yes ? RecordPalette::green : RecordPalette::red,
                                       yes ? QStringLiteral("✓") : QStringLiteral("✗")},
                                      chips);
            chip->setObjectName(QStringLiteral("recordConsentChip"));
            flow->addWidget(chip);
        }
        flow->addStretch(1);
        card->column()->addWidget(chips);
        if (present(m, "privacy_date"))
            card->column()->addWidget(healthGrey(
                QStringLiteral("Data consenso: ") + shownDate(textAt(m, "privacy_date")), card));
    }
    if (!active.isEmpty()) {
        card->column()->addWidget(healthGrey(QStringLiteral("Accessi attivi (trainer/nutrizionista):"), card));
        for (const QJsonValue& g : active) {
            const QJsonObject grant = g.toObject();
            card->column()->addWidget(recordLabel(QStringLiteral("• ") + textAt(grant, "professional_role") + QStringLiteral(" — ")
                                                      + textAt(grant, "consent_scope"),
                                                  9, 500, AppColors::text, card));
        }
    }
    return card;
}

} // namespace clientrecord
