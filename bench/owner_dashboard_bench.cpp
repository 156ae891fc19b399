// The owner dashboard's bundle, about 300 KB of JSON text, decoded, parsed into its typed value
// and committed, as each new bundle is; against decoding the same text alone in the same run.
// Rounds alternate reference and parse; each figure is the median wall time. Goal: under 10 ms.
#include "bench_rows.h"

#include "workspaces/owner/dashboard/owner_dashboard_data.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <vector>

namespace {

// Builds one bundle text up front and reuses it for all rounds. Each round times a bare decode,
// then a second decode of the same text followed by a commit into a new OwnerDashboardState. A
// refused commit ends the run with exit code 1. The verdict rests on the absolute time, while the
// ratio to the bare decode is reported beside it.
constexpr int kOwnerBenchRounds = 41;

// The same row shape serves every list, whatever its section holds. Ids are unique within a call
// but repeat between calls with the same prefix: "piano-0" to "piano-19" occur both in the revenue
// by plan and in the plans.
QJsonArray ownerBenchRows(const QString& prefix, int count)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(QJsonObject{{"id", QStringLiteral("%1-%2").arg(prefix).arg(i)},
                               {"name", QStringLiteral("%1 numero %2").arg(prefix).arg(i)},
                               {"created_at", "2026-11-03T10:15:00Z"},
                               {"amount", 49.9 + i},
                               {"active_subscriptions", i % 7},
                               {"note", QStringLiteral("Riga di prova per il carico della dashboard")}});
    return out;
}

QByteArray ownerBenchBundle()
{
    QJsonObject b;
    b["owner_data"] = QJsonObject{{"monthly_revenue", 18450.0}, {"subscription_revenue", 14900.0},
                                  {"active_members", 184}, {"revenue_by_plan", ownerBenchRows("piano", 20)}};
    b["settings"] = QJsonObject{{"gym_name", "Palestra"}, {"prices_include_iva", true}};
    b["onboarding"] = QJsonObject{{"steps", ownerBenchRows("step", 6)}, {"completed", 3}, {"total", 6}};
    b["revenue_history"] = ownerBenchRows("mese", 12);
    b["plans"] = ownerBenchRows("piano", 40);
    b["offers"] = ownerBenchRows("offerta", 40);
    b["templates"] = ownerBenchRows("modello", 60);
    // The message log and the activity feed hold 1,300 of the bundle's 1,718 generated rows, so
    // they account for most of the text; change these counts first to alter its size.
    b["message_log"] = ownerBenchRows("messaggio", 700);
    b["activity_feed"] = ownerBenchRows("evento", 600);
    b["trainers"] = ownerBenchRows("trainer", 30);
    b["pending_trainers"] = ownerBenchRows("attesa", 10);
    b["commissions"] = ownerBenchRows("commissione", 200);
    return QJsonDocument(b).toJson(QJsonDocument::Compact);
}

// Accesses to a volatile must be carried out, so adding each round's results here keeps them in
// use. The additions come after the clock is read.
volatile int ownerBenchSink = 0;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray text = ownerBenchBundle();
    std::vector<double> reference;
    std::vector<double> parse;
    for (int round = 0; round < kOwnerBenchRounds; ++round) {
        QElapsedTimer t;
        t.start();
        const QJsonObject decoded = QJsonDocument::fromJson(text).object();
        reference.push_back(t.nsecsElapsed() / 1e6);
        ownerBenchSink = ownerBenchSink + int(decoded.size());

        // A new state each round makes every commit a first one, with no earlier data to replace.
        // It is created before the clock restarts.
        OwnerDashboardState state;
        t.restart();
        // The decode is repeated inside the span, so the ratio includes it: 1.5 x would mean that
        // parsing and committing cost half a decode.
        const bool ok = state.commitBundle(QJsonDocument::fromJson(text).object());
        parse.push_back(t.nsecsElapsed() / 1e6);
        ownerBenchSink = ownerBenchSink + (ok ? state.data().activeSubscriptions : -1);
        if (!ok)
            return 1;
    }
    const double ref = benchrows::median(reference);
    const double ms = benchrows::median(parse);
    // Integer division drops the fraction, so 307,900 bytes print as 300 KB.
    benchrows::info(std::string("Owner bundle reference: decode ") + std::to_string(text.size() / 1024) + " KB",
                    benchrows::fmt("%.2f ms", ref), "1.00 x");
    benchrows::row("Owner bundle decoded, parsed and committed", "< 10 ms", benchrows::fmt("%.2f ms", ms),
                   benchrows::fmt("%.1f x", ms / ref), ms < 10.0);
    return 0;
}
