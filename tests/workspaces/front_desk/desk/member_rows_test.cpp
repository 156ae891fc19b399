// The shared member-row model: records read once, the filter model's two schemes and search,
// the counters over the records.
#include "workspaces/front_desk/desk/client_table.h"
#include "workspaces/front_desk/desk/member_rows.h"

#include <QJsonArray>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace deskclients;

namespace {

// A null status or certificate leaves the key out altogether, which the readers take as "cash" and
// "missing".
QJsonObject rowsMember(const char* id, const char* name, const char* status, const char* cert,
                       const char* email = "")
{
    QJsonObject m{{"id", id}, {"name", name}, {"email", email}};
    if (status)
        m.insert("subscription_status", status);
    if (cert)
        m.insert("cert_state", cert);
    return m;
}

// 1 active/expired, 2 trialing/expired, 3 past_due/valid, 4 cash/missing, 5 canceled/expired,
// 6 frozen/pending, 7 trialing/missing, 8 active/valid.
QJsonArray rowsFixture()
{
    // Carla has "AN" only in her e-mail, in mixed case, and Anna has it in her name, so one search
    // can prove that both fields are read without regard to case.
    return {rowsMember("1", "Anna Rossi", "active", "expired", "anna@x.it"),
            rowsMember("2", "Bruno", "trialing", "expired", "b@x.it"),
            rowsMember("3", "Carla", "past_due", "valid", "c@ANdrea.it"),
            rowsMember("4", "Dino", nullptr, nullptr),
            rowsMember("5", "Elsa", "canceled", "expired"),
            rowsMember("6", "Fabio", "frozen", "pending"),
            rowsMember("7", "Gino", "trialing", nullptr),
            rowsMember("8", "Lia", "active", "valid")};
}

// Reads the ids through the filter model, so the comparison covers the order of the rows as well
// as which ones are left.
QStringList rowsShown(const MemberFilterModel& m)
{
    QStringList ids;
    for (int i = 0; i < m.rowCount(); ++i)
        ids << m.index(i, 0).data(MemberRowModel::idRole).toString();
    return ids;
}

} // namespace

TEST(MemberRows, RecordsReadEveryValueAsText)
{
    // The first member has only a user_id and a username, which stand in for id and name. Its null
    // status reads as cash and its absent certificate as "missing".
    const QJsonArray members{QJsonObject{{"user_id", 42}, {"username", "gino"}, {"profile_picture", "null"},
                                         {"subscription_status", QJsonValue()}},
                             QJsonValue(7), QJsonObject{{"id", 3.0}, {"cert_state", "expiring"}}};
    const auto records = readMemberRecords(members);
    // An entry that isn't a map still takes up a record, so record n stays entry n of the answer.
    ASSERT_EQ(records->size(), 3u);
    EXPECT_EQ(records->at(0).anyId(), "42");
    EXPECT_EQ(records->at(0).displayName(), "gino");
    EXPECT_EQ(records->at(0).statusKind, MemberStatusKind::cash);
    EXPECT_EQ(records->at(0).cert, "missing");
    EXPECT_EQ(records->at(1).displayName(), "?"); // not a map: a member without fields
    // A whole number held as 3.0 reads as "3", without decimals.
    EXPECT_EQ(records->at(2).id, "3");
    EXPECT_EQ(records->at(2).certKind, MemberCertKind::expiring);
    MemberRowModel model;
    model.setMembers(members);
    EXPECT_FALSE(model.index(0).data(MemberRowModel::photoUrlRole).isValid()); // "null": no photo
    // The model hands back the member as it came, not one rebuilt from the record.
    EXPECT_EQ(model.index(2).data(MemberRowModel::memberRole).toJsonObject(), members[2].toObject());
}

TEST(MemberRows, FilterSchemesAndSearchKeepTheRightRows)
{
    MemberRowModel rows;
    rows.setMembers(rowsFixture());
    MemberFilterModel filter;
    filter.setSourceModel(&rows);
    struct Case {
        const char* name;
        bool desk;
        std::optional<QString> a; // desk key, or the tab's status
        std::optional<QString> b; // the tab's certificate
        QString search;
        QStringList want;
    };
    // "active" includes trialing: 1, 2, 7 and 8. "lapsed" takes past_due, canceled and frozen: 3,
    // 5 and 6. A certificate key of the desk ignores the status, so cert_expired gives 1, 2 and 5,
    // and adding "el" leaves Elsa.
    const std::vector<Case> cases = {
        {"tab: nothing", false, {}, {}, "", {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"tab: active with expired", false, "active", "expired", "", {"1", "2"}},
        {"tab: lapsed never trialing", false, "lapsed", {}, "", {"3", "5", "6"}},
        {"tab: cash", false, "cash", {}, "", {"4"}},
        {"tab: missing certificate", false, {}, "missing", "", {"4", "7"}},
        {"tab: one letter filters nothing", false, "active", {}, "z", {"1", "2", "7", "8"}},
        {"tab: search over name and e-mail in any case", false, {}, {}, "AN", {"1", "3"}},
        {"tab: search not trimmed", false, {}, {}, "lia ", {}},
        {"desk: certificate key alone", true, "cert_expired", {}, "", {"1", "2", "5"}},
        {"desk: active whatever the certificate", true, "active", {}, "", {"1", "2", "7", "8"}},
        {"desk: unknown key keeps no one", true, "vip", {}, "", {}},
        {"desk: key and search", true, "cert_expired", {}, "el", {"5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One filter model serves all cases, so each sets the search and its own filters anew; the
        // rows are read only after both.
        filter.setSearch(c.search);
        if (c.desk)
            filter.setDeskFilter(c.a);
        else
            filter.setListFilters(c.a, c.b);
        EXPECT_EQ(rowsShown(filter), c.want);
    }
    // A new answer re-filters with the filters in place.
    filter.setSearch(QString());
    filter.setDeskFilter(QStringLiteral("cash"));
    QJsonArray more = rowsFixture();
    // Ugo has no status and so counts as cash. He has to appear beside Dino without the filter
    // being set again.
    more.append(rowsMember("9", "Ugo", nullptr, "valid"));
    rows.setMembers(more);
    EXPECT_EQ(rowsShown(filter), (QStringList{"4", "9"}));
    const QModelIndex last = filter.index(1, 0);
    // The second row shown is mapped to its place in the full list and back, and must come out as
    // the same index.
    EXPECT_EQ(filter.mapFromSource(filter.mapToSource(last)), last);
    EXPECT_FALSE(filter.mapFromSource(rows.index(0)).isValid()); // filtered out
}

TEST(MemberRows, CountersRunOverAllRecordsWhateverTheFilter)
{
    MemberRowModel rows;
    rows.setMembers(rowsFixture());
    ClientFilterRow row([](std::optional<QString>) {});
    row.setRecords(rows.records());
    // The statuses split the list: 4 + 3 + 1 = 8. The certificates don't, as valid ones (3 and 8)
    // and missing ones (4 and 7) have no chip.
    QList<int> counts;
    for (FilterChip* chip : row.chips())
        counts << chip->count();
    // total, active, lapsed, cash, expiring, expired, pending
    EXPECT_EQ(counts, (QList<int>{8, 4, 3, 1, 0, 3, 1}));
    // Counting the model's records and counting the raw list have to agree; an empty index or
    // record list gives zero everywhere.
    EXPECT_EQ(countRecords(rows.records()), countMembers(rowsFixture()));
    EXPECT_EQ(countRecords(MemberIndex{}), MemberCounts{});
    EXPECT_EQ(countRecords(MemberRecords{}), MemberCounts{});
}

TEST(MemberRows, RowsReadOnDemandMatchTheWholeListsRecords)
{
    // More rows than the model keeps read at once, asked for out of order and again after a
    // new answer: each row shows its own member, never one read for another row.
    const auto numbered = [](int count, const char* prefix) {
        QJsonArray members;
        for (int i = 0; i < count; ++i) {
            // The prefix sets the two lists apart, so a row left over from the first one would
            // show by its id. The pointers passed on hold only until the append is done, by when
            // the texts have been copied.
            const QByteArray id = QByteArray(prefix).append(QByteArray::number(i));
            members.append(rowsMember(id.constData(), ("Socio " + id).constData(), i % 3 ? "active" : nullptr,
                                      i % 2 ? "valid" : "expired"));
        }
        return members;
    };
    const QJsonArray first = numbered(300, "");
    const QJsonArray second = numbered(200, "n");
    MemberRowModel rows;
    MemberFilterModel filter;
    filter.setSourceModel(&rows);
    // With no filter set, row n of the filter model is row n of the list, which the direct
    // comparison with the records relies on.
    filter.setListFilters({}, {});
    for (const QJsonArray& members : {first, second}) {
        rows.setMembers(members);
        const auto want = readMemberRecords(members);
        ASSERT_EQ(filter.rowCount(), members.size());
        EXPECT_FALSE(filter.index(int(members.size()), 0).isValid());
        const int last = int(members.size()) - 1;
        EXPECT_EQ(filter.mapFromSource(rows.index(last)), filter.index(last, 0));
        // 0 and 128, 1 and 129, 171 and 43 lie 128 apart, and 0 is asked for twice. A row kept in
        // the place of another would show the wrong member here.
        for (int row : {0, 128, 1, 129, 0, last, 171, 43}) {
            SCOPED_TRACE(row);
            const QModelIndex i = filter.index(row, 0);
            const MemberRecord& r = want->at(size_t(row));
            EXPECT_EQ(i.data(MemberRowModel::idRole).toString(), r.anyId());
            EXPECT_EQ(i.data(MemberRowModel::displayNameRole).toString(), r.displayName());
            EXPECT_EQ(i.data(MemberRowModel::certRole).toString(), r.cert);
            EXPECT_EQ(i.data(MemberRowModel::statusKindRole).toInt(), int(r.statusKind));
        }
    }
    // A search and a filter read every row of the new list.
    filter.setSearch(QStringLiteral("socio n12"));
    // The search finds text inside the name, so "n12" also brings n120 to n129: eleven rows in
    // list order.
    EXPECT_EQ(rowsShown(filter), (QStringList{"n12", "n120", "n121", "n122", "n123", "n124", "n125", "n126",
                                              "n127", "n128", "n129"}));
    filter.setSearch(QString());
    filter.setListFilters(QStringLiteral("cash"), QStringLiteral("valid"));
    // Cash falls on every third member from 0, valid on the odd ones, so the two meet at 3, 9, 15
    // and so on to 195.
    EXPECT_EQ(rowsShown(filter).size(), 33); // odd multiples of 3 below 200
    EXPECT_EQ(rowsShown(filter).first(), "n3");
    // The records are those of the whole list, whatever the filter model leaves out.
    EXPECT_EQ(rows.records().size(), 200u);
}

TEST(MemberRows, IndexOfALongListMatchesEachRecord)
{
    // Longer than two chunks, read on several threads: every row's states, certificate text and
    // search text are its own member's, whatever chunk and thread read it.
    const int count = int(MemberIndex::kChunkRows) * 2 + 37;
    // The last entry stands for a key left out, the third for an explicit null, the fourth for a
    // value of the wrong type. Six certificates against five statuses repeat as pairs only after
    // 30 rows.
    const QJsonValue certs[] = {QJsonValue("valid"), QJsonValue("scaduto"), QJsonValue(), QJsonValue(3),
                                QJsonValue("pending"), QJsonValue(QJsonValue::Undefined)};
    const QJsonValue statuses[] = {QJsonValue("active"), QJsonValue("past_due"), QJsonValue(true),
                                   QJsonValue(QJsonValue::Undefined), QJsonValue("trialing")};
    QJsonArray members;
    for (int i = 0; i < count; ++i) {
        // Row 999 and each thousandth after it is a bare number, which must keep its place so that
        // later rows aren't shifted.
        if (i % 1000 == 999) {
            members.append(QJsonValue(i)); // not a map
            continue;
        }
        QJsonObject m{{"id", i}, {"email", QStringLiteral("S%1@Palestra.IT").arg(i)}};
        if (i % 3)
            m.insert("name", QStringLiteral("Àlba %1").arg(i));
        else
            m.insert("name", i); // a number reads as its text
        if (const QJsonValue& s = statuses[i % 5]; !s.isUndefined())
            m.insert("subscription_status", s);
        // Rows with i % 6 == 1 are odd, so i % 4 gives only 1 or 3: row 1 holds "scaduto 1", row 7
        // "scaduto 3", and the latter comes back every 12 rows.
        if (const QJsonValue& c = certs[i % 6]; !c.isUndefined())
            m.insert("cert_state", i % 6 == 1 ? QJsonValue(QStringLiteral("scaduto %1").arg(i % 4)) : c);
        members.append(m);
    }
    // The same list is read in two ways, as an index and as single records, and the records serve
    // as the measure for the index.
    const MemberIndex index(members);
    const auto want = readMemberRecords(members);
    ASSERT_EQ(index.size(), want->size());
    int mismatches = 0;
    for (size_t row = 0; row < index.size(); ++row) {
        const MemberRecord& r = want->at(row);
        const bool same = index.statusKind(row) == r.statusKind && index.certKind(row) == r.certKind
                          && index.cert(row) == r.cert && index.searchText(row) == r.searchText;
        // Each mismatch is counted but only the first five are printed, so a broken index doesn't
        // flood the output.
        if (!same && ++mismatches <= 5)
            ADD_FAILURE() << "row " << row << ": " << index.cert(row).toString().toStdString() << " / "
                          << r.cert.toStdString() << ", " << index.searchText(row).toString().toStdString()
                          << " / " << r.searchText.toStdString();
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(index.cert(1), u"scaduto 1");
    EXPECT_EQ(index.cert(3), u"");        // a number: unreadable
    EXPECT_EQ(index.cert(2), u"missing"); // null
    // Row 3 has the number 3 as its name. The parts are in lower case and joined by line breaks,
    // the middle one being empty here, so an ordinary search can't match across two parts.
    EXPECT_EQ(index.searchText(3), u"3\n\ns3@palestra.it");
    EXPECT_EQ(countRecords(index), countRecords(*want));
    // The filter model over the same list: a certificate of another text, in every chunk.
    MemberRowModel rows;
    rows.setMembers(members);
    MemberFilterModel filter;
    filter.setSourceModel(&rows);
    // A desk key can carry the certificate's own text after "cert_", so texts without a kind of
    // their own can be filtered too.
    filter.setDeskFilter(QStringLiteral("cert_scaduto 3"));
    int expected = 0;
    for (const MemberRecord& r : *want)
        expected += r.cert == QLatin1String("scaduto 3");
    // Makes sure the comparison isn't passed by a list with hardly a match in it.
    EXPECT_GT(expected, 100);
    ASSERT_EQ(filter.rowCount(), expected);
    for (int i = 0; i < filter.rowCount(); ++i)
        EXPECT_EQ(filter.index(i, 0).data(MemberRowModel::certRole).toString(), "scaduto 3");
    // Adds to the certificate filter, which holds 7, 19, 31 and so on in steps of 12. Of these,
    // 403 and 4003 to 4099 begin with 40. The search also has to match the capital "À" in the
    // names.
    filter.setSearch(QStringLiteral("àlba 40"));
    EXPECT_EQ(rowsShown(filter), (QStringList{"403", "4003", "4015", "4027", "4039", "4051", "4063", "4075",
                                              "4087", "4099"}));
}

TEST(MemberRows, ANewAnswerWhileTheOldIsStillReadShowsOnlyTheNew)
{
    // Each answer is read in the background as it arrives; one replaced, or a model gone, before
    // that read is over leaves nothing of it behind: the model reads the new answer only.
    const auto numbered = [](int count, const char* prefix, const char* cert) {
        QJsonArray members;
        for (int i = 0; i < count; ++i) {
            const QByteArray id = QByteArray(prefix).append(QByteArray::number(i));
            members.append(rowsMember(id.constData(), ("Socio " + id).constData(), "active", cert));
        }
        return members;
    };
    // Three full chunks and five rows; the second list is seven shorter and ends two rows before
    // the third chunk does. Id, name and certificate differ as well, so anything left of the first
    // list would show.
    const int count = int(MemberIndex::kChunkRows) * 3 + 5;
    const QJsonArray first = numbered(count, "a", "valid");
    const QJsonArray second = numbered(count - 7, "b", "expired");
    {
        MemberRowModel gone;
        gone.setMembers(first); // destroyed while the pool may still be reading it
    }
    MemberRowModel rows;
    MemberFilterModel filter;
    filter.setSourceModel(&rows);
    // Each round replaces the first answer straight away, and the last one set is the second, the
    // only one that may be seen below.
    for (int round = 0; round < 3; ++round) {
        rows.setMembers(first);
        rows.setMembers(second);
    }
    filter.setDeskFilter(QStringLiteral("cert_expired"));
    // All members of the second list are expired and none of the first, so both a leftover and a
    // lost row would change this number.
    EXPECT_EQ(filter.rowCount(), count - 7);
    EXPECT_EQ(countRecords(rows.records()).certExpired, count - 7);
    filter.setSearch(QStringLiteral("socio a"));
    EXPECT_EQ(filter.rowCount(), 0);
    // The last check needs this row to exist: the second list must stay longer than 6141 members
    // if the chunk size changes.
    filter.setSearch(QStringLiteral("socio b6141"));
    EXPECT_EQ(rowsShown(filter), (QStringList{"b6141"}));
    // Waits for the pool, so no background read is still running when the next test starts.
    QThreadPool::globalInstance()->waitForDone();
}
