// The owner's upcoming bookings, 1,000 of them: from the bundle's list until the box (380 high)
// has painted, then scrolled through to the end five rows at a time, each step painted. The
// reference, in the same run, rounds alternating: a plain QListView of the same height over a
// QStringListModel of the same texts (facility, then the line), shown and scrolled the same way.
#include "bench_list_scroll.h"

#include "core/theme/theme.h"
#include "workspaces/owner/facilities/owner_facility_bookings.h"
#include "workspaces/owner/facilities/owner_facilities_rules.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QScrollBar>


namespace {

constexpr int kBookings = 1000;

QList<QJsonObject> facilitiesBenchBookings()
{
    const char* facilities[] = {"Campo Centrale", "Campo 2", "Padel 1", "Sala Yoga", "Piscina"};
    const char* clients[] = {"Giulia Rossi", "Marco Bianchi", "Sara Romano", "Paolo Esposito", "Laura Ferrari"};
    QList<QJsonObject> out;
    out.reserve(kBookings);
    for (int i = 0; i < kBookings; ++i)
        out.append(QJsonObject{{"facility_name", facilities[i % 5]},
                               {"date", QStringLiteral("2026-12-%1").arg(10 + i % 18)},
                               {"start_time", QStringLiteral("%1:00").arg(8 + i % 12, 2, 10, QLatin1Char('0'))},
                               {"end_time", QStringLiteral("%1:00").arg(9 + i % 12, 2, 10, QLatin1Char('0'))},
                               {"client_name", QStringLiteral("%1 %2").arg(QLatin1String(clients[(i / 5) % 5])).arg(i)}});
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    const QList<QJsonObject> bookings = facilitiesBenchBookings();
    QStringList texts;
    for (const QJsonObject& b : bookings)
        texts << b.value("facility_name").toString() + QLatin1Char('\n') + facilities::bookingLine(b);

    const auto ours = [&] {
        QElapsedTimer t;
        t.start();
        FacilityBookingsList list;
        list.resize(800, FacilityBookingsList::kMaxHeight);
        list.setBookings(bookings);
        const double built = t.nsecsElapsed() / 1e6;
        return built + benchlist::showAndScroll(&list, 5);
    };
    const auto plain = [&] { return benchlist::plainListMs(texts, QSize(800, FacilityBookingsList::kMaxHeight), 5); };
    const auto [a, b] = benchlist::alternate(15, ours, plain);
    const double ratio = a / b;
    benchrows::row("1,000 bookings shown and scrolled (380 box)", "< 1.5 x",
                   benchrows::fmt("%.1f ms", a) + " vs " + benchrows::fmt("%.1f ms", b), benchrows::fmt("%.2f x", ratio),
                   ratio < 1.5);
    return 0;
}
