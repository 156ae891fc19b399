// The front desk's client panel over 20 000 members. The seven filter counters as the filter
// row takes a new list (ClientFilterRow::setMembers), against one key read per member of the
// same array; and a new client table's first frame (model, delegate, header, shown and
// painted), against a plain list view of the same names shown and painted the same way.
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
#include <vector>

namespace {

constexpr int kDeskMembers = 20000;

QJsonArray deskBenchMembers()
{
    const char* statuses[] = {"active", "trialing", "past_due", "canceled", "unpaid", nullptr, "frozen"};
    const char* certs[] = {"valid", "expiring", "expired", "pending", nullptr};
    QJsonArray members;
    for (int i = 0; i < kDeskMembers; ++i) {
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

double deskMedian(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    const QJsonArray members = deskBenchMembers();

    // Counters.
    ClientFilterRow row([](std::optional<QString>) {});
    std::vector<double> countMs, countRef;
    QElapsedTimer t;
    int sink = 0;
    for (int round = 0; round < 31; ++round) {
        const QJsonArray fresh = members; // shared data, as a provider hands it over
        t.start();
        row.setMembers(fresh);
        countMs.push_back(double(t.nsecsElapsed()) / 1e6);
        t.start();
        int present = 0;
        for (const QJsonValue& v : fresh)
            present += v.toObject().value(QLatin1String("subscription_status")).isString();
        countRef.push_back(double(t.nsecsElapsed()) / 1e6);
        sink += present;
    }
    if (row.chips().at(0)->count() != kDeskMembers) {
        std::fprintf(stderr, "the row counted %d members\n", row.chips().at(0)->count());
        return 1;
    }
    const double counters = deskMedian(countMs);
    benchrows::row("desk counters, 20k members (median)", "< 5 ms", benchrows::fmt("%.2f ms", counters),
                   benchrows::fmt("%.2fx one key read per member", counters / deskMedian(countRef)),
                   counters < 5.0);

    // First frame of a new table.
    std::vector<double> frameMs, frameRef;
    QStringList names;
    for (const QJsonValue& v : members)
        names << v.toObject().value(QLatin1String("name")).toString();
    for (int round = 0; round < 11; ++round) {
        t.start();
        {
            ClientTable table([](const QJsonObject&) {});
            table.resize(860, 700);
            table.setMembers(members);
            table.show();
            table.repaint();
            table.view()->viewport()->repaint();
            frameMs.push_back(double(t.nsecsElapsed()) / 1e6);
            if (table.model()->rowCount() != kDeskMembers)
                return 1;
        }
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
    const double frame = deskMedian(frameMs);
    benchrows::row("client table first frame, 20k rows (median)", "< 50 ms",
                   benchrows::fmt("%.2f ms", frame),
                   benchrows::fmt("%.2fx plain list view", frame / deskMedian(frameRef)), frame < 50.0);
    return sink < 0;
}
