// The front desk's client panel over 20 000 members. The member records read once when the
// list arrives, against one key read per member of the same array; the seven filter counters
// over those records (ClientFilterRow::setRecords), against the same reference; a new client
// table's first frame (model, delegate, header, shown and painted), against a plain list view
// of the same names shown and painted the same way; and a keystroke or a chip change in the
// shown table (re-filter and repaint), against a repaint of that plain list view. Growth: the
// records, the first frame and a keystroke over 2,000 and over 20,000 members.
#include "bench_rows.h"

#include "core/theme/theme.h"
#include "workspaces/front_desk/desk/client_table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QListView>
#include <QStringListModel>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kDeskMembers = 20000;

QJsonArray deskBenchMembers(int count = kDeskMembers)
{
    const char* statuses[] = {"active", "trialing", "past_due", "canceled", "unpaid", nullptr, "frozen"};
    const char* certs[] = {"valid", "expiring", "expired", "pending", nullptr};
    QJsonArray members;
    for (int i = 0; i < count; ++i) {
        QJsonObject m{{"id", QString::number(i)},
                      {"name", QStringLiteral("Socio %1").arg(i)},
                      {"username", QStringLiteral("socio%1").arg(i)},
                      {"email", QStringLiteral("socio%1@palestra.it").arg(i)}};
        if (const char* s = statuses[i % 7])
            m.insert("subscription_status", s);
        if (const char* c = certs[i % 5])
            m.insert("cert_state", c);
        members.append(m);
    }
    return members;
}

// A new table's first frame over the members (model, delegate, header, shown and painted).
double deskBenchFirstFrameMs(const QJsonArray& members)
{
    QElapsedTimer t;
    t.start();
    ClientTable table([](const QJsonObject&) {});
    table.resize(860, 700);
    table.setMembers(members);
    table.show();
    table.repaint();
    table.view()->viewport()->repaint();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return table.model()->rowCount() == members.size() ? ms : -1;
}

const QStringList kDeskTyped = {"s", "so", "soc", "soci", "socio", "socio1", "socio12", "socio1",
                                "socio", "ma", ""};

// The members read into records and counted, a new table's first frame, and a keystroke in a
// shown table, each over 2,000 and 20,000 members, rounds alternating.
bool deskBenchGrowth()
{
    const QJsonArray sets[2] = {deskBenchMembers(kDeskMembers / 10), deskBenchMembers(kDeskMembers)};
    std::vector<double> records[2], frame[2], key[2];
    ClientFilterRow row([](std::optional<QString>) {});
    MemberRowModel shared[2];
    std::unique_ptr<ClientTable> tables[2];
    for (int k = 0; k < 2; ++k) {
        shared[k].setMembers(sets[k]);
        tables[k] = std::make_unique<ClientTable>([](const QJsonObject&) {});
        tables[k]->resize(860, 700);
        tables[k]->useModel(&shared[k]);
        tables[k]->show();
    }
    QApplication::processEvents();
    QElapsedTimer t;
    for (int round = 0; round < 11; ++round) {
        for (int side = 0; side < 2; ++side) {
            const int k = (round + side) % 2;
            t.start();
            MemberRowModel rows;
            rows.setMembers(sets[k]);
            row.setRecords(rows.records());
            records[k].push_back(double(t.nsecsElapsed()) / 1e6);
            frame[k].push_back(deskBenchFirstFrameMs(sets[k]));
            if (frame[k].back() < 0)
                return false;
            QApplication::processEvents();
            for (const QString& text : kDeskTyped) {
                t.start();
                tables[k]->filtered()->setSearch(text);
                tables[k]->view()->viewport()->repaint();
                key[k].push_back(double(t.nsecsElapsed()) / 1e6);
            }
        }
    }
    benchrows::growth("Growth: desk member records read and counted", "2,000 -> 20,000 members",
                      benchrows::median(records[0]), benchrows::median(records[1]), 11);
    benchrows::growth("Growth: client table first frame", "2,000 -> 20,000 members",
                      benchrows::median(frame[0]), benchrows::median(frame[1]), 2);
    benchrows::growth("Growth: client table keystroke re-filter + repaint", "2,000 -> 20,000 members",
                      benchrows::median(key[0]), benchrows::median(key[1]), 11);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    const QJsonArray members = deskBenchMembers();

    // Records, then the counters over them.
    ClientFilterRow row([](std::optional<QString>) {});
    // The thread's CPU time: on a loaded machine the wall time of the 2 ms counters grew past
    // their 5 ms goal with the waits for a core alone.
    std::vector<double> countMs, countRef, readMs;
    QElapsedTimer t;
    int sink = 0;
    for (int round = 0; round < 31; ++round) {
        const QJsonArray fresh = members; // shared data, as a provider hands it over
        double c0 = benchrows::threadCpuMs();
        MemberRowModel rows;
        rows.setMembers(fresh);
        readMs.push_back(benchrows::threadCpuMs() - c0);
        c0 = benchrows::threadCpuMs();
        row.setRecords(rows.records());
        countMs.push_back(benchrows::threadCpuMs() - c0);
        c0 = benchrows::threadCpuMs();
        int present = 0;
        for (const QJsonValue& v : fresh)
            present += v.toObject().value(QLatin1String("subscription_status")).isString();
        countRef.push_back(benchrows::threadCpuMs() - c0);
        sink += present;
    }
    if (row.chips().at(0)->count() != kDeskMembers) {
        std::fprintf(stderr, "the row counted %d members\n", row.chips().at(0)->count());
        return 1;
    }
    const double counters = benchrows::median(countMs);
    const double reading = benchrows::median(readMs);
    benchrows::info(
        "member records read once, 20k members (median)", benchrows::fmt("%.2f ms", reading),
        benchrows::fmt("%.2fx one key read per member", reading / benchrows::median(countRef)));
    benchrows::row(
        "desk counters, 20k members (median, thread CPU)", "< 5 ms",
        benchrows::fmt("%.2f ms", counters),
        benchrows::fmt("%.2fx one key read per member", counters / benchrows::median(countRef)),
        counters < 5.0);

    // First frame of a new table.
    std::vector<double> frameMs, frameRef;
    QStringList names;
    for (const QJsonValue& v : members)
        names << v.toObject().value(QLatin1String("name")).toString();
    for (int round = 0; round < 11; ++round) {
        frameMs.push_back(deskBenchFirstFrameMs(members));
        if (frameMs.back() < 0)
            return 1;
        QApplication::processEvents();
        t.start();
        {
            QStringListModel model(names);
            QListView view;
            view.setUniformItemSizes(true);
            view.resize(860, 700);
            view.setModel(&model);
            view.show();
            view.repaint();
            view.viewport()->repaint();
            frameRef.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        QApplication::processEvents();
    }
    const double frame = benchrows::median(frameMs);
    benchrows::row(
        "client table first frame, 20k rows (median)", "< 50 ms", benchrows::fmt("%.2f ms", frame),
        benchrows::fmt("%.2fx plain list view", frame / benchrows::median(frameRef)), frame < 50.0);

    // A keystroke or a chip change in a shown table over the shared model.
    MemberRowModel shared;
    shared.setMembers(members);
    ClientTable table([](const QJsonObject&) {});
    table.resize(860, 700);
    table.useModel(&shared);
    table.show();
    QApplication::processEvents();
    QStringListModel refModel(names);
    QListView refView;
    refView.setUniformItemSizes(true);
    refView.resize(860, 700);
    refView.setModel(&refModel);
    refView.show();
    QApplication::processEvents();
    const QStringList& typed = kDeskTyped;
    const std::optional<QString> keys[] = {QStringLiteral("active"), QStringLiteral("lapsed"),
                                           QStringLiteral("cash"), QStringLiteral("cert_expiring"),
                                           QStringLiteral("cert_expired"),
                                           QStringLiteral("cert_pending"), std::nullopt};
    std::vector<double> keyMs, chipMs, repaintRef;
    for (int round = 0; round < 5; ++round) {
        for (const QString& text : typed) {
            t.start();
            table.filtered()->setSearch(text);
            table.view()->viewport()->repaint();
            keyMs.push_back(double(t.nsecsElapsed()) / 1e6);
            t.start();
            refView.viewport()->repaint();
            repaintRef.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        for (const auto& key : keys) {
            t.start();
            table.filtered()->setDeskFilter(key);
            table.view()->viewport()->repaint();
            chipMs.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    // Where a keystroke's time goes: the filter alone and the table's repaint alone.
    std::vector<double> filterOnly, paintOnly;
    for (int round = 0; round < 5; ++round)
        for (const QString& text : typed) {
            t.start();
            table.filtered()->setSearch(text);
            filterOnly.push_back(double(t.nsecsElapsed()) / 1e6);
            t.start();
            table.view()->viewport()->repaint();
            paintOnly.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    table.filtered()->setSearch(QString());
    table.filtered()->setDeskFilter(QStringLiteral("cert_pending"));
    if (table.filtered()->rowCount() != kDeskMembers / 5)
        return 1;
    const double keyWorst = *std::max_element(keyMs.begin(), keyMs.end());
    const double chipWorst = *std::max_element(chipMs.begin(), chipMs.end());
    const double ref = benchrows::median(repaintRef);
    benchrows::info("keystroke re-filter + repaint, 20k rows (median)",
                    benchrows::fmt("%.2f ms", benchrows::median(keyMs)),
                    benchrows::fmt("%.2fx plain list repaint", benchrows::median(keyMs) / ref));
    benchrows::info("chip change re-filter + repaint, 20k rows (median)",
                    benchrows::fmt("%.2f ms", benchrows::median(chipMs)),
                    benchrows::fmt("%.2fx plain list repaint", benchrows::median(chipMs) / ref));
    benchrows::info(
        "of which the re-filter (median)", benchrows::fmt("%.2f ms", benchrows::median(filterOnly)),
        benchrows::fmt("%.2fx plain list repaint", benchrows::median(filterOnly) / ref));
    benchrows::info("of which the table repaint (median)",
                    benchrows::fmt("%.2f ms", benchrows::median(paintOnly)),
                    benchrows::fmt("%.2fx plain list repaint", benchrows::median(paintOnly) / ref));
    benchrows::row("keystroke re-filter + repaint, 20k rows (worst of 55)", "< 16 ms",
                   benchrows::fmt("%.2f ms", keyWorst),
                   benchrows::fmt("%.2fx plain list repaint", keyWorst / ref), keyWorst < 16.0);
    benchrows::row("chip change re-filter + repaint, 20k rows (worst of 35)", "< 16 ms",
                   benchrows::fmt("%.2f ms", chipWorst),
                   benchrows::fmt("%.2fx plain list repaint", chipWorst / ref), chipWorst < 16.0);
    if (!deskBenchGrowth())
        return 1;
    return sink < 0;
}
