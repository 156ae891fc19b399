// The owner's CRM over 5,000 members. (1) A keystroke's search: the clients list filter over
// the rows' name, username, e-mail, trainer and plan, against a ListFilterProxy refiltered with
// the same text over a model of the same five texts per row, key by key in the same run.
// (2) A 1 MB CRM bundle read into its value, against QJsonDocument::fromJson of its text,
// rounds alternating.
#include "bench_rows.h"

#include "core/theme/theme.h"
#include "kit/list_frame.h"
#include "workspaces/owner/crm/owner_crm_data.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardItemModel>

#include <vector>

namespace {

// Generates members by formula and puts two parts of the CRM through timed runs, one after the
// other in main(). The search part feeds the same rows to a CrmSearchIndex and a proxy model, then
// types the same texts into both and stops with exit code 1 if their results differ. The bundle
// part grows a JSON object from the same row generator until its text reaches 1 MB, then times
// decoding that text and parsing the decoded object separately. Each part reports the ratio of two
// medians in milliseconds.
constexpr int kCrmRows = 5000;

// Everything derives from i, so equal calls give equal rows. The 16 first and 17 last names repeat
// after 272 rows, and the number at the end keeps names, usernames and e-mails distinct. For i =
// 26 the name is "Mario Bianchi 26", the username "mario.bianchi.26", the trainer Davide (26 / 3 =
// 8) and the plan "Mensile Open".
QJsonObject crmBenchRow(int i, const char* bucket = nullptr)
{
    const char* first[] = {"Marco", "Giulia", "Luca", "Anna", "Paolo", "Sara", "Matteo", "Chiara",
                           "Davide", "Elena", "Mario", "Marta", "Giorgio", "Francesca", "Andrea", "Silvia"};
    const char* last[] = {"Rossi", "Bianchi", "Verdi", "Neri", "Russo", "Ferrari", "Esposito", "Romano",
                          "Colombo", "Ricci", "Marino", "Greco", "Bruno", "Gallo", "Conti", "De Luca", "Mancini"};
    const QString name = QStringLiteral("%1 %2 %3").arg(QLatin1String(first[i % 16]), QLatin1String(last[(i / 16) % 17])).arg(i);
    QJsonObject row{{"id", QStringLiteral("c-%1").arg(i)},
                    {"name", name},
                    {"username", name.toLower().replace(QLatin1Char(' '), QLatin1Char('.'))},
                    {"email", name.toLower().replace(QLatin1Char(' '), QLatin1Char('.')) + QStringLiteral("@example.org")},
                    {"trainer_name", QLatin1String(first[(i / 3) % 16])},
                    {"plan_name", i % 3 ? QStringLiteral("Mensile Open") : QStringLiteral("Annuale")},
                    {"pipeline_status", "at_risk"},
                    {"days_inactive", i % 30},
                    {"streak", i % 9}};
    // Only the presence of a bucket counts here; its text is not stored in the row. The days run
    // from -5 to 34, so some rows are already past their end: i = 3 gives -2.
    if (bucket)
        row.insert("days_remaining", i % 40 - 5);
    return row;
}

// Each word is typed letter by letter and then deleted down to the empty text, so both narrowing
// and widening searches are timed. The 8, 9 and 7 letters give 16 + 18 + 14 = 48 texts, and the
// full word occurs once in its run. "annuale" matches on the plan, which every third row has.
QStringList crmBenchKeystrokes()
{
    QStringList texts;
    for (const QString& w : {QStringLiteral("mario ro"), QStringLiteral("chiara 12"), QStringLiteral("annuale")}) {
        for (int i = 1; i <= w.size(); ++i)
            texts << w.left(i);
        for (int i = w.size() - 1; i >= 0; --i)
            texts << w.left(i);
    }
    return texts;
}

} // namespace

int main(int argc, char** argv)
{
    // The platform is read when QApplication is constructed, so the variable has to be set before
    // that. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);

    // (1) Search.
    QList<QJsonObject> rows;
    QStandardItemModel model;
    const QStringList keys = {"name", "username", "email", "trainer_name", "plan_name"};
    for (int i = 0; i < kCrmRows; ++i) {
        rows.append(crmBenchRow(i));
        auto* item = new QStandardItem;
        // Text k sits under role UserRole + 10 + k, so the e-mail (k = 2) is under UserRole + 12.
        // The proxy's role list below must cover the same five roles, or the two sides would
        // search different fields.
        for (int k = 0; k < keys.size(); ++k)
            item->setData(rows.last().value(keys.at(k)).toString(), Qt::UserRole + 10 + k);
        model.appendRow(item);
    }
    ListFilterProxy proxy;
    proxy.setFilterRoles({Qt::UserRole + 10, Qt::UserRole + 11, Qt::UserRole + 12, Qt::UserRole + 13, Qt::UserRole + 14});
    proxy.setSourceModel(&model);
    const QStringList texts = crmBenchKeystrokes();
    // The rows as the list holds them: folded once when they arrive.
    CrmSearchIndex index;
    // Done once and outside the timers, so the search figure leaves out the cost of preparing the
    // rows.
    index.reset(rows, keys);
    std::vector<double> searchMs, refMs;
    QElapsedTimer t;
    for (int round = 0; round < 5; ++round) {
        for (const QString& text : texts) {
            t.start();
            const QList<QJsonObject> shown = index.filter(text);
            searchMs.push_back(double(t.nsecsElapsed()) / 1e6);
            t.start();
            proxy.setFilterText(text);
            // Reading the count inside the timed span charges the proxy for any mapping it puts
            // off until asked.
            const int refCount = proxy.rowCount();
            refMs.push_back(double(t.nsecsElapsed()) / 1e6);
            // Runs after both clocks have been read. The proxy confirms only the number of rows;
            // applyCrmSearch over the raw rows confirms which rows they are and their order.
            if (shown.size() != refCount || shown != applyCrmSearch(rows, text, keys)) {
                std::fprintf(stderr, "search and proxy disagree on \"%s\"\n", qPrintable(text));
                return 1;
            }
        }
    }
    const double search = benchrows::median(searchMs);
    const double ref = benchrows::median(refMs);
    benchrows::row("CRM list search per keystroke, 5k rows (median)", "< 1.5x ListFilterProxy",
                   benchrows::fmt("%.3f ms", search), benchrows::fmt("%.2fx", search / ref), search < 1.5 * ref);

    // (2) A 1 MB bundle.
    QJsonObject bundle;
    bundle.insert("pipeline", QJsonObject{{"new", 40}, {"active", 300}, {"at_risk", 60}, {"churning", 25}});
    bundle.insert("analytics", QJsonObject{{"engagement_rate", 64.2}});
    QJsonArray atRisk, attention;
    QJsonObject stageLists, bucketLists;
    int i = 0;
    QByteArray text;
    const char* stages[] = {"new", "active", "at_risk", "churning"};
    const char* buckets[] = {"annual", "semester", "trimester", "expiring", "expired"};
    QHash<QString, QJsonArray> s, b;
    // Each pass adds four rows, numbered i to i + 3, one for each kind of list. As i moves in
    // steps of 4, i % 5 runs through 0, 4, 3, 2, 1, so all five buckets fill evenly.
    while (true) {
        atRisk.append(crmBenchRow(i));
        s[QLatin1String(stages[i % 4])].append(crmBenchRow(i + 1));
        b[QLatin1String(buckets[i % 5])].append(crmBenchRow(i + 2, buckets[i % 5]));
        attention.append(crmBenchRow(i + 3, "expiring"));
        i += 4;
        // Serialising the growing bundle is costly, so the size is checked only every 50 passes,
        // at i = 200, 400 and so on. The text can therefore end somewhat above 1 MB. insert()
        // replaces the value under an existing key, so the lists are not doubled from one check to
        // the next.
        if (i % 200 == 0) {
            for (auto it = s.cbegin(); it != s.cend(); ++it)
                stageLists.insert(it.key(), it.value());
            for (auto it = b.cbegin(); it != b.cend(); ++it)
                bucketLists.insert(it.key(), it.value());
            bundle.insert("at_risk", atRisk);
            bundle.insert("subscription_attention", attention);
            bundle.insert("pipeline_clients", stageLists);
            bundle.insert("subscription_buckets", bucketLists);
            text = QJsonDocument(bundle).toJson(QJsonDocument::Compact);
            if (text.size() >= 1024 * 1024)
                break;
        }
    }
    bundle.insert("subscription_pipeline", QJsonObject{{"annual", 100}, {"expired", 12}});
    // Serialised again because the pipeline counts were added after the loop's last text.
    text = QJsonDocument(bundle).toJson(QJsonDocument::Compact);
    // Decoded once ahead of the rounds, so the parse timing below covers only the step from JSON
    // object to typed value.
    const QJsonObject decoded = QJsonDocument::fromJson(text).object();
    std::vector<double> parseMs, decodeMs;
    for (int round = 0; round < 31; ++round) {
        t.start();
        const QJsonDocument doc = QJsonDocument::fromJson(text);
        // The clock is read while the document is still alive, so freeing it is not counted; the
        // same holds for the parsed bundle below.
        decodeMs.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!doc.isObject())
            return 1;
        t.start();
        const std::optional<OwnerCrmBundle> parsed = parseOwnerCrmBundle(decoded);
        parseMs.push_back(double(t.nsecsElapsed()) / 1e6);
        // A parser that dropped at-risk rows would look faster than it is, so a differing count
        // ends the run.
        if (!parsed || parsed->atRisk.size() != atRisk.size())
            return 1;
    }
    const double parse = benchrows::median(parseMs);
    const double decode = benchrows::median(decodeMs);
    benchrows::row(benchrows::fmt("CRM bundle read into its value, %.2f MB (median)", double(text.size()) / (1024.0 * 1024.0)),
                   "< 1.3x fromJson", benchrows::fmt("%.2f ms", parse), benchrows::fmt("%.2fx", parse / decode),
                   parse < 1.3 * decode);
    return 0;
}
