// The client panel: counters, labels, the desk chips, the table and the members list's chips.
#include "desk_fixture.h"

#include "workspaces/front_desk/desk/client_table.h"

#include <QJsonArray>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>

using namespace deskclients;

namespace {

// Builds one member as JSON. A null status or cert leaves the key out altogether, which is not the
// same as an explicit JSON null, so tests that need a null value build the object by hand. The id
// also feeds the name: id "1" gives "Socio 1".
QJsonObject tableMember(const char* id, const char* status, const char* cert)
{
    QJsonObject m{{"id", id}, {"name", QStringLiteral("Socio %1").arg(id)}, {"email", "s@x.it"}};
    if (status)
        m.insert("subscription_status", status);
    if (cert)
        m.insert("cert_state", cert);
    return m;
}

} // namespace

// Counts one mixed list, then runs the same list through both filter functions, so a chip's figure
// and the rows kept behind it cannot drift apart unnoticed.
TEST(ClientCounters, SplitTheListByStatusAndCountCertificates)
{
    // Statuses cover known text, text with no case of its own ("frozen"), an absent key (member 5)
    // and a JSON null (member 7). The last two both belong to cash.
    const QJsonArray members{
        tableMember("1", "active", "valid"),   tableMember("2", "trialing", "expiring"),
        tableMember("3", "past_due", "expired"), tableMember("4", "frozen", "pending"),
        tableMember("5", nullptr, nullptr),    tableMember("6", "canceled", "expired"),
        QJsonObject{{"id", "7"}, {"subscription_status", QJsonValue::Null}},
    };
    const MemberCounts c = countMembers(members);
    // Lapsed is 3 from members 3, 4 and 6: "frozen" lands there because text that is neither
    // active nor trialing counts as lapsed. Valid and missing certificates have no counter, so the
    // certificate figures add up to 4, not 7.
    EXPECT_EQ(c, (MemberCounts{.total = 7, .active = 2, .lapsed = 3, .cash = 2, .certExpiring = 1,
                               .certExpired = 2, .certPending = 1}));
    // The three status groups split the list with no overlap. This holds here because each status
    // is text, null or absent; a status of another JSON type is in the total only.
    EXPECT_EQ(c.active + c.lapsed + c.cash, c.total);
    EXPECT_EQ(countMembers({}), MemberCounts{});

    struct Case {
        const char* filter;
        QStringList kept;
    };
    // Expected ids are in list order, since the loop below appends them as it walks the members.
    // The last case checks that a filter name with no rule keeps nobody instead of falling back to
    // the whole list.
    const QList<Case> cases = {
        {"active", {"1", "2"}},        {"lapsed", {"3", "4", "6"}}, {"cash", {"5", "7"}},
        {"cert_expiring", {"2"}},      {"cert_expired", {"3", "6"}}, {"cert_pending", {"4"}},
        {"unknown", {}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.filter);
        QStringList kept;
        for (const QJsonValue& v : members)
            if (deskFilterKeeps(v.toObject(), QString::fromLatin1(tc.filter)))
                kept << v.toObject().value("id").toString();
        EXPECT_EQ(kept, tc.kept);
    }
    // The members list's groups combine.
    QStringList both;
    // A member must pass both groups: 3, 4 and 6 are lapsed, but 4 has a pending certificate, so
    // only 3 and 6 remain.
    for (const QJsonValue& v : members)
        if (listFilterKeeps(v.toObject(), QStringLiteral("lapsed"), QStringLiteral("expired")))
            both << v.toObject().value("id").toString();
    EXPECT_EQ(both, (QStringList{"3", "6"}));
    // Index 4 is the member with id 5, which has neither key: an absent status matches cash and an
    // absent certificate matches missing.
    EXPECT_TRUE(listFilterKeeps(members[4].toObject(), QStringLiteral("cash"), QStringLiteral("missing")));
}

TEST(ClientLabels, BadgesCertificatesAndTotals)
{
    struct Badge {
        // An empty optional stands for a member with no subscription status, which gets the Cash
        // badge.
        std::optional<QString> status;
        QString text;
        QColor colour;
    };
    const QList<Badge> badges = {
        {QStringLiteral("active"), "Attivo", AppColors::success},
        {QStringLiteral("trialing"), "Attivo", AppColors::success},
        {QStringLiteral("past_due"), "In ritardo", DeskColors::lapsed},
        {QStringLiteral("canceled"), "Annullato", AppColors::error},
        {QStringLiteral("unpaid"), "Non pagato", AppColors::error},
        {std::nullopt, "Cash", AppColors::primary},
        {QStringLiteral("frozen"), "frozen", AppColors::textSecondary},
    };
    // The trace uses the badge text, so a failure in either of the two active cases reads "Attivo"
    // and does not tell which status it was.
    for (const Badge& b : badges) {
        SCOPED_TRACE(b.text.toStdString());
        EXPECT_EQ(subscriptionLabel(b.status).text, b.text);
        EXPECT_EQ(subscriptionLabel(b.status).colour, b.colour);
    }
    EXPECT_EQ(certStateLabel("valid").text, "Cert. valido");
    EXPECT_EQ(certStateLabel("expiring").text, "In scadenza");
    EXPECT_EQ(certStateLabel("expired").text, "Scaduto");
    EXPECT_EQ(certStateLabel("pending").text, "Da verificare");
    EXPECT_EQ(certStateLabel("missing").text, "Cert. mancante");
    // Text that matches no certificate state gets the same label as a missing one. The separate
    // "Cert. sconosciuto" label is kept for values that are not text.
    EXPECT_EQ(certStateLabel("boh").text, "Cert. mancante");
    EXPECT_EQ(memberCertState(QJsonObject{}), "missing");
    EXPECT_EQ(totalMembersText(std::nullopt), "Caricamento…");
    EXPECT_EQ(totalMembersText(0), "0 clienti totali");
    // Only a total of exactly 1 takes the singular; 0 takes the plural like 2 does.
    EXPECT_EQ(totalMembersText(1), "1 cliente totale");
    EXPECT_EQ(totalMembersText(2), "2 clienti totali");
}

// Separates three situations that are easy to merge: a value of the wrong JSON type is unknown, an
// absent or null value means cash or missing, and unfamiliar text still counts as lapsed with its
// raw text on the badge.
TEST(ClientUnreadable, AStatusOrCertificateOfAnotherTypeIsUnknownNeverARealState)
{
    struct Case {
        const char* name;
        std::optional<QJsonValue> value;   // none: the key is absent
        QString badge;
        QString cert;
        MemberStatusKind kind;
    };
    // One value serves as both status and certificate, so some rows look odd: "valid" is
    // unfamiliar as a status, hence lapsed with the badge "valid", while "active" is unfamiliar as
    // a certificate, hence "Cert. mancante". The order matters too, as the model checks at the end
    // use rows 0 and 4.
    const QList<Case> cases = {
        {"object", QJsonValue(QJsonObject{{"state", "active"}}), "Sconosciuto", "Cert. sconosciuto", MemberStatusKind::unknown},
        {"list", QJsonValue(QJsonArray{"active"}), "Sconosciuto", "Cert. sconosciuto", MemberStatusKind::unknown},
        {"number", QJsonValue(1), "Sconosciuto", "Cert. sconosciuto", MemberStatusKind::unknown},
        {"boolean", QJsonValue(true), "Sconosciuto", "Cert. sconosciuto", MemberStatusKind::unknown},
        {"absent", std::nullopt, "Cash", "Cert. mancante", MemberStatusKind::cash},
        {"null", QJsonValue(QJsonValue::Null), "Cash", "Cert. mancante", MemberStatusKind::cash},
        {"unknown text", QJsonValue("incomplete"), "incomplete", "Cert. mancante", MemberStatusKind::lapsed},
        {"active", QJsonValue("active"), "Attivo", "Cert. mancante", MemberStatusKind::active},
        {"trialing", QJsonValue("trialing"), "Attivo", "Cert. mancante", MemberStatusKind::active},
        {"past_due", QJsonValue("past_due"), "In ritardo", "Cert. mancante", MemberStatusKind::lapsed},
        {"canceled", QJsonValue("canceled"), "Annullato", "Cert. mancante", MemberStatusKind::lapsed},
        {"unpaid", QJsonValue("unpaid"), "Non pagato", "Cert. mancante", MemberStatusKind::lapsed},
        {"valid", QJsonValue("valid"), "valid", "Cert. valido", MemberStatusKind::lapsed},
        {"expired", QJsonValue("expired"), "expired", "Scaduto", MemberStatusKind::lapsed},
    };
    QJsonArray all;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QJsonObject m{{"id", k.name}};
        // With no value neither key is inserted, which keeps the "absent" case distinct from the
        // "null" one.
        if (k.value) {
            m.insert("subscription_status", *k.value);
            m.insert("cert_state", *k.value);
        }
        all.append(m);
        const MemberRecord r = readMemberRecord(m);
        EXPECT_EQ(r.statusKind, k.kind);
        EXPECT_EQ(statusBadgeLabel(r.statusKind, r.status).text, k.badge);
        EXPECT_EQ(certBadgeLabel(r.certKind, r.cert).text, k.cert);
        const bool unreadable = k.kind == MemberStatusKind::unknown;
        // The hint colour is checked only for unreadable members; the colours of the readable
        // statuses are covered by the label test.
        if (unreadable) {
            EXPECT_EQ(statusBadgeLabel(r.statusKind, r.status).colour, AppColors::textHint);
        }
        // No filter but "all" keeps an unreadable member.
        for (const char* filter : {"active", "lapsed", "cash", "cert_missing"})
            if (unreadable) {
                // Even "cash" and "cert_missing" must refuse these members: a value that cannot be
                // read is no proof that there is none.
                EXPECT_FALSE(deskFilterKeeps(m, QString::fromLatin1(filter))) << filter;
            }
        // An empty optional is the "all" filter, so it keeps readable and unreadable members
        // alike.
        EXPECT_TRUE(deskFilterKeeps(m, std::nullopt));
    }
    // The four unreadable members are in the total and in no group.
    const MemberCounts c = countMembers(all);
    // Active 2, lapsed 6 and cash 2 make 10 of the 14; the other four are the object, list, number
    // and boolean cases. The single expired certificate comes from the "expired" case, whose value
    // is also its certificate.
    EXPECT_EQ(c, (MemberCounts{.total = 14, .active = 2, .lapsed = 6, .cash = 2, .certExpiring = 0,
                               .certExpired = 1, .certPending = 0}));

    // The list's model gives the painter the kinds.
    MemberRowModel model;
    model.setMembers(all);
    EXPECT_EQ(model.index(0).data(MemberRowModel::statusKindRole).toInt(), int(MemberStatusKind::unknown));
    EXPECT_EQ(model.index(0).data(MemberRowModel::certKindRole).toInt(), int(MemberCertKind::unknown));
    // The status text role holds nothing for an unreadable member, so the kind role is what tells
    // a reader of the model that the status is unknown.
    EXPECT_FALSE(model.index(0).data(MemberRowModel::statusRole).isValid());
    EXPECT_EQ(model.index(4).data(MemberRowModel::statusKindRole).toInt(), int(MemberStatusKind::cash));
}

using ClientPanelTest = DeskFrameTest;

TEST_F(ClientPanelTest, DeskChipsCountTheWholeListAndToggleTheFilter)
{
    const QJsonArray members{tableMember("1", "active", "expiring"), tableMember("2", "odd", nullptr),
                             tableMember("3", nullptr, "expired")};
    std::optional<QString> filter;
    QList<std::optional<QString>> calls;
    // Declared before the widget is built because the callback captures it by reference. The
    // callback runs on a click, by which time the assignment from place() is done.
    ClientFilterRow* row = nullptr;
    // The callback plays the owner's part: it records the requested filter and hands it back
    // through setFilter, so the chips show the filter the owner holds.
    row = place(new ClientFilterRow([&](std::optional<QString> v) {
        calls << v;
        filter = v;
        row->setFilter(v);
    }), QSize(800, 40));
    row->setMembers(members);
    QStringList shown;
    for (FilterChip* chip : row->chips())
        shown << chip->label() + ":" + QString::number(chip->count());
    // The odd status counts under "In ritardo", giving one member in each status group. That
    // member has no certificate, and no chip counts it, so the certificate chips show 1, 1 and 0.
    EXPECT_EQ(shown, (QStringList{"Tutti:3", "Attivi:1", "In ritardo:1", "Cash:1", "In scadenza:1",
                                  "Scaduto:1", "Da verificare:0"}));
    EXPECT_TRUE(row->chips()[0]->isSelected());
    FilterChip* cash = row->chips()[3];
    QTest::mouseClick(cash, Qt::LeftButton);
    EXPECT_EQ(filter, std::optional<QString>("cash"));
    EXPECT_TRUE(cash->isSelected());
    EXPECT_FALSE(row->chips()[0]->isSelected());
    // Clicking the selected chip again clears the filter, which is reported as an empty optional.
    QTest::mouseClick(cash, Qt::LeftButton);
    EXPECT_EQ(filter, std::nullopt);
    QTest::mouseClick(cash, Qt::LeftButton);
    EXPECT_EQ(filter, std::optional<QString>("cash"));
    QTest::mouseClick(row->chips()[0], Qt::LeftButton);
    QTest::mouseClick(row->chips()[0], Qt::LeftButton);
    // Five clicks give five calls. The last one comes from "Tutti" when it is already selected: it
    // reports the empty filter again, since there is nothing to toggle off.
    EXPECT_EQ(calls, (QList<std::optional<QString>>{QString("cash"), std::nullopt, QString("cash"),
                                                    std::nullopt, std::nullopt}));
}

TEST_F(ClientPanelTest, ANarrowChipRowScrollsInsteadOfCuttingTheCounts)
{
    // At 420 pixels the row is meant to be too narrow for its seven chips, so the layout has to
    // choose between squeezing them and scrolling.
    ClientFilterRow* row = place(new ClientFilterRow([](std::optional<QString>) {}), QSize(420, 40));
    QJsonArray members;
    // 140 active members with expiring certificates put three-digit counts on "Tutti", "Attivi"
    // and "In scadenza", which widens those chips. The temporary byte array lasts until the
    // statement ends, and tableMember copies its text into the JSON.
    for (int i = 0; i < 140; ++i)
        members.append(tableMember(QByteArray::number(i).constData(), "active", "expiring"));
    row->setMembers(members);
    // A chip narrower than its size hint would cut its text. The check is polled because the new
    // counts change the hints and the layout catches up in the event loop.
    const auto whole = [&] {
        for (FilterChip* chip : row->chips())
            if (chip->width() < chip->sizeHint().width())
                return false;
        return true;
    };
    EXPECT_TRUE(testutil::waitUntil(whole, 2000));
    // Repeats the check chip by chip, so that a failure names the one that was squeezed.
    for (FilterChip* chip : row->chips())
        EXPECT_GE(chip->width(), chip->sizeHint().width()) << chip->label().toStdString();
}

TEST_F(ClientPanelTest, TableRowsShowTheMemberAndTapHandsItOver)
{
    QList<QJsonObject> tapped;
    auto* table = place(new ClientTable([&](const QJsonObject& m) { tapped << m; }), QSize(860, 500));
    EXPECT_TRUE(table->showsEmpty());
    EXPECT_TRUE(deskVisibleTexts(table).contains("Nessun cliente trovato"));
    // The three rows exercise the name fallbacks: a name is used first, then the username, and "?"
    // when neither is there.
    QJsonArray members{tableMember("1", "frozen", nullptr),
                       QJsonObject{{"id", "2"}, {"username", "luca"}, {"subscription_status", "trialing"},
                                   {"cert_state", "valid"}},
                       QJsonObject{{"id", "3"}}};
    table->setMembers(members);
    EXPECT_FALSE(table->showsEmpty());
    ClientTableModel* m = table->model();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->index(0).data(ClientTableModel::displayNameRole), "Socio 1");
    EXPECT_EQ(m->index(1).data(ClientTableModel::displayNameRole), "luca");
    EXPECT_EQ(m->index(2).data(ClientTableModel::displayNameRole), "?");
    EXPECT_EQ(m->index(0).data(ClientTableModel::statusRole), "frozen");
    EXPECT_FALSE(m->index(2).data(ClientTableModel::statusRole).isValid());
    EXPECT_EQ(m->index(0).data(ClientTableModel::certRole), "missing");
    EXPECT_EQ(m->index(1).data(ClientTableModel::certRole), "valid");
    // One view, no widget per row.
    EXPECT_TRUE(table->findChildren<SubscriptionBadge*>().isEmpty());
    QListView* view = table->view();
    // Lets pending layout work run, so that visualRect below returns the row's real place.
    QCoreApplication::processEvents();
    // The view shows the filtered proxy, not the source model, so a source index must be mapped
    // before the view can locate it.
    const QRect second = view->visualRect(table->filtered()->mapFromSource(m->index(1)));
    ASSERT_FALSE(second.isEmpty());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_EQ(tapped.size(), 1);
    // The tap hands over the member's whole JSON object, equal to the one that was set, and not
    // just the fields the row displays.
    EXPECT_EQ(tapped[0], members[1].toObject());
    table->setMembers({});
    EXPECT_TRUE(table->showsEmpty());
}

TEST_F(ClientPanelTest, ALongListIsLaidOutWholeAfterItsFirstFrameAndItsLastRowTaps)
{
    // The rows past the first batch are laid out after the first frame: once the event loop
    // has run, the scroll range holds every row, and so does a search's shorter list.
    QList<QJsonObject> tapped;
    auto* table = place(new ClientTable([&](const QJsonObject& m) { tapped << m; }), QSize(860, 500));
    QJsonArray members;
    for (int i = 0; i < 1500; ++i)
        members.append(QJsonObject{{"id", QString::number(i)}, {"name", QStringLiteral("Socio %1").arg(i)}});
    table->setMembers(members);
    QListView* view = table->view();
    // Scrolls to the current end on each call, because the range grows while later rows are laid
    // out and an earlier maximum would stop short. It then picks the row 2 pixels above the
    // viewport's bottom edge; where there is no row the index is invalid and row() is -1.
    const auto bottomRow = [&] {
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        return view->indexAt(QPoint(10, view->viewport()->height() - 2));
    };
    ASSERT_TRUE(testutil::waitUntil([&] { return bottomRow().row() == 1499; }, 5000))
        << bottomRow().row();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(bottomRow()).center());
    ASSERT_EQ(tapped.size(), 1);
    EXPECT_EQ(tapped[0], members[1499].toObject());

    table->filtered()->setSearch(QStringLiteral("Socio 149"));
    // The search matches part of the name: "Socio 149" itself plus "Socio 1490" to "Socio 1499"
    // make 11 rows.
    ASSERT_EQ(view->model()->rowCount(), 11);
    // Compares the name and not the row number, since in the filtered list the last member sits at
    // row 10.
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return bottomRow().data(ClientTableModel::displayNameRole) == "Socio 1499"; }, 5000));
    // The range must equal the height of 11 equal rows minus the viewport, with no space left over
    // from the 1500-row list. Rows of 60 pixels in a 440-pixel viewport, for example, would give
    // 660 - 440 = 220.
    EXPECT_EQ(view->verticalScrollBar()->maximum(),
              std::max(0, 11 * view->visualRect(view->model()->index(0, 0)).height() -
                              view->viewport()->height()));
}

TEST_F(ClientPanelTest, RowAvatarsAndPillsLandInTheirRowsPaintAfterPaint)
{
    // The avatars and pills are copied from pictures drawn once: each copy lands where its row
    // paints it (the list sits below the header, inside the table), the same on every paint.
    auto* table = place(new ClientTable([](const QJsonObject&) {}), QSize(860, 400));
    table->setMembers(QJsonArray{tableMember("1", "active", "valid"), tableMember("2", "past_due", nullptr)});
    QCoreApplication::processEvents();
    const QImage first = table->grab().toImage();
    const QImage second = table->grab().toImage();
    EXPECT_EQ(first, second);
    // Allows a difference of up to 39 per colour channel, because gradients and smoothed edges
    // rarely give the exact theme colour.
    const auto near = [](QColor got, QColor want) {
        return std::abs(got.red() - want.red()) < 40 && std::abs(got.green() - want.green()) < 40
               && std::abs(got.blue() - want.blue()) < 40;
    };
    QListView* view = table->view();
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const QRect r = view->visualRect(table->filtered()->index(row, 0));
        ASSERT_FALSE(r.isEmpty());
        // Uses the delegate's own column geometry, as pairs of left edge and width, so the sampled
        // points follow the layout if the columns change.
        const auto cols = ClientTableDelegate::columns(r.left(), r.width());
        // Row rectangles are in viewport coordinates while the picture is of the whole table, so
        // the point is mapped up to the table first. Without that the header's height would shift
        // the samples into the wrong row.
        const auto at = [&](qreal x, qreal y) {
            return first.pixelColor(view->viewport()->mapTo(table, QPointF(x, y).toPoint()));
        };
        // The avatar's left middle: the primary gradient; the pill's dot: the status colour.
        EXPECT_TRUE(near(at(cols[0].first + 3, r.center().y()), AppColors::primary));
        // Row 0 is the active member and row 1 the past_due one, so a pill copied into the wrong
        // row shows the wrong colour.
        const QColor dot = row == 0 ? AppColors::success : DeskColors::lapsed;
        EXPECT_TRUE(near(at(cols[2].first + 11.5, r.center().y() + 0.5), dot))
            << at(cols[2].first + 11.5, r.center().y() + 0.5).name().toStdString();
        // Past the pill, the row's background again.
        EXPECT_FALSE(near(at(cols[2].first + cols[2].second - 2, r.center().y()), dot));
    }
}

TEST_F(ClientPanelTest, HeaderShowsTheTotalAndRunsItsActions)
{
    QStringList ran;
    // The callbacks are passed in the order register, scan, show, but clicked in reverse below, so
    // swapped wiring would show up in the recorded list.
    auto* header = place(new RightPanelHeader([&] { ran << "register"; }, [&] { ran << "scan"; },
                                              [&] { ran << "show"; }), QSize(800, 60));
    // Until a total is set the header shows the loading text, which keeps "not known yet" apart
    // from a real 0.
    EXPECT_EQ(header->totalText(), "Caricamento…");
    header->setTotal(0);
    EXPECT_EQ(header->totalText(), "0 clienti totali");
    header->setTotal(1);
    EXPECT_EQ(header->totalText(), "1 cliente totale");
    QTest::mouseClick(header->findChild<QWidget*>("showJoinQr"), Qt::LeftButton);
    QTest::mouseClick(header->findChild<QWidget*>("scanQr"), Qt::LeftButton);
    QTest::mouseClick(header->findChild<QWidget*>("registerClient"), Qt::LeftButton);
    EXPECT_EQ(ran, (QStringList{"show", "scan", "register"}));
}

TEST_F(ClientPanelTest, MembersListChipsKeepTheirGroupsApart)
{
    std::optional<QString> status;
    std::optional<QString> cert;
    ClientsFilterChips* chips = nullptr;
    // Each callback changes only its own group's value, then passes both values back, because
    // setFilters takes the two together. The pointer is captured by reference and is set before a
    // click can use it.
    chips = place(new ClientsFilterChips(
                      std::nullopt, std::nullopt,
                      [&](std::optional<QString> v) { status = v; chips->setFilters(status, cert); },
                      [&](std::optional<QString> v) { cert = v; chips->setFilters(status, cert); }),
                  QSize(900, 40));
    QTest::mouseClick(chips->chip("Cash"), Qt::LeftButton);
    QTest::mouseClick(chips->chip("Scaduto"), Qt::LeftButton);
    EXPECT_EQ(status, std::optional<QString>("cash"));
    EXPECT_EQ(cert, std::optional<QString>("expired"));
    EXPECT_TRUE(chips->chip("Cash")->property("selected").toBool());
    EXPECT_TRUE(chips->chip("Scaduto")->property("selected").toBool());
    // A second click clears the status group only; the certificate choice must survive it.
    QTest::mouseClick(chips->chip("Cash"), Qt::LeftButton);
    EXPECT_EQ(status, std::nullopt);
    EXPECT_EQ(cert, std::optional<QString>("expired"));
    // Within one group the choice is exclusive: picking "In ritardo" replaces "Attivi" instead of
    // adding to it.
    QTest::mouseClick(chips->chip("Attivi"), Qt::LeftButton);
    QTest::mouseClick(chips->chip("In ritardo"), Qt::LeftButton);
    EXPECT_EQ(status, std::optional<QString>("lapsed"));
    EXPECT_FALSE(chips->chip("Attivi")->property("selected").toBool());
}

TEST_F(ClientPanelTest, StatsStripShowsFiguresOnceRead)
{
    auto* strip = place(new StatsStrip, QSize(400, 50));
    EXPECT_EQ(strip->membersFigure(), "…");
    EXPECT_EQ(strip->checkinsFigure(), "…");
    AsyncValue<QJsonArray> members;
    // The status is set by hand along with the value, since the strip shows a figure only for data
    // that has been read.
    members.status = AsyncValue<QJsonArray>::Status::Data;
    members.value = QJsonArray{QJsonObject{}, QJsonObject{}};
    AsyncValue<QJsonObject> checkins;
    checkins.status = AsyncValue<QJsonObject>::Status::Data;
    checkins.value = QJsonObject{};
    strip->setMembers(members);
    strip->setCheckins(checkins);
    EXPECT_EQ(strip->membersFigure(), "2");
    // A reply that was read but has no "count" key shows 0, not the waiting mark.
    EXPECT_EQ(strip->checkinsFigure(), "0");
    checkins.value = QJsonObject{{"count", 7}};
    strip->setCheckins(checkins);
    EXPECT_EQ(strip->checkinsFigure(), "7");
    // The value still holds two members, so this proves that an error status hides the earlier
    // figure and brings back the "…".
    members.status = AsyncValue<QJsonArray>::Status::Error;
    strip->setMembers(members);
    EXPECT_EQ(strip->membersFigure(), "…");
}
