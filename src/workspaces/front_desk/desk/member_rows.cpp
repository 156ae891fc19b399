/*
 * Reads the desk's members from their JSON array and presents them, filtered, to a list view.
 * MemberIndex holds compact states and search text for filters and counts, filled in chunks by
 * pool threads together with the thread that needs them; full records are read row by row when
 * shown. MemberRowModel owns the array, the index and a small record cache, and MemberFilterModel
 * maps its own rows to those the filters keep. Row numbers are array positions throughout, and the
 * states must be finished before they are read.
 */
#include "workspaces/front_desk/desk/member_rows.h"

#include "workspaces/front_desk/desk/client_table.h"
#include "workspaces/front_desk/desk/desk_avatar.h"
#include "workspaces/front_desk/desk/desk_text.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

// A string value as it is (the usual case, no conversion); others through the desk's rule.
std::optional<QString> memberRowText(const QJsonObject& m, QLatin1String key)
{
    const QJsonValue v = m.value(key);
    if (v.isString())
        return v.toString();
    return deskValueText(v);
}

// A text outside the five known ones gives other; the index then stores the text itself beside the
// kind.
deskclients::MemberCertKind memberRowCertKind(const QString& s)
{
    using K = deskclients::MemberCertKind;
    if (s == QLatin1String("missing"))
        return K::missing;
    if (s == QLatin1String("valid"))
        return K::valid;
    if (s == QLatin1String("expiring"))
        return K::expiring;
    if (s == QLatin1String("expired"))
        return K::expired;
    if (s == QLatin1String("pending"))
        return K::pending;
    return K::other;
}

using deskclients::MemberCertKind;
using deskclients::MemberStatusKind;

// subscription_status: a state from text only; absent or null means none (cash), a value of
// another type is unknown, never taken for a real state ("Cash", "Cert. mancante").
MemberStatusKind memberRowStatus(const QJsonValue& status, std::optional<QString>* text)
{
    if (status.isString()) {
        const QString s = status.toString();
        // A trial counts as active; other texts, an empty one included, count as lapsed.
        const bool active = s == QLatin1String("active") || s == QLatin1String("trialing");
        if (text)
            *text = s;
        return active ? MemberStatusKind::active : MemberStatusKind::lapsed;
    }
    return status.isUndefined() || status.isNull() ? MemberStatusKind::cash : MemberStatusKind::unknown;
}

// cert_state: "missing" when absent or null, "" when of another type than text.
MemberCertKind memberRowCert(const QJsonValue& cert, QString& text)
{
    if (cert.isString()) {
        text = cert.toString();
        return memberRowCertKind(text);
    }
    if (cert.isUndefined() || cert.isNull()) {
        text = QStringLiteral("missing");
        return MemberCertKind::missing;
    }
    // readMemberStates reuses one string for many rows, so the previous row's text has to go.
    text.clear();
    return MemberCertKind::unknown;
}

// name, username and e-mail in lower case, one per line.
void appendSearchText(QString& out, QString name, QString username, QString email)
{
    // The line breaks stop a match from running across two fields: "ab" is not found in "lea"
    // followed by "bob". Moving the strings lets toLower() work in place where the buffer is not
    // shared.
    out.append(std::move(name).toLower()).append(QLatin1Char('\n'));
    out.append(std::move(username).toLower()).append(QLatin1Char('\n'));
    out.append(std::move(email).toLower());
}

const QLatin1String kStatusKey("subscription_status");
const QLatin1String kCertKey("cert_state");

} // namespace

namespace deskclients {

QString MemberRecord::displayName() const
{
    if (!name.isEmpty())
        return name;
    return username.isEmpty() ? QStringLiteral("?") : username;
}

// Absent texts become empty strings, except picture and status, which keep "none" apart from "".
MemberRecord readMemberRecord(const QJsonObject& m)
{
    MemberRecord r;
    r.id = memberRowText(m, QLatin1String("id")).value_or(QString());
    r.userId = memberRowText(m, QLatin1String("user_id")).value_or(QString());
    r.name = memberRowText(m, QLatin1String("name")).value_or(QString());
    r.username = memberRowText(m, QLatin1String("username")).value_or(QString());
    r.email = memberRowText(m, QLatin1String("email")).value_or(QString());
    r.picture = memberRowText(m, QLatin1String("profile_picture"));
    r.statusKind = memberRowStatus(m.value(kStatusKey), &r.status);
    r.certKind = memberRowCert(m.value(kCertKey), r.cert);
    r.searchText.reserve(r.name.size() + r.username.size() + r.email.size() + 2);
    appendSearchText(r.searchText, r.name, r.username, r.email);
    return r;
}

// An element that is not an object is read as an empty one rather than skipped, so record numbers
// stay equal to array positions.
std::shared_ptr<const MemberRecords> readMemberRecords(const QJsonArray& members)
{
    auto out = std::make_shared<MemberRecords>();
    out->reserve(size_t(members.size()));
    for (const QJsonValue& v : members)
        out->push_back(readMemberRecord(v.toObject()));
    return out;
}

// Shared by the index and the work of both jobs, so a helper still reading when the index goes
// away has somewhere to write. The chunks are sized before a job starts and not resized later; a
// thread writes to the chunk it took, which is why their contents need no lock.
struct MemberIndex::Data {
    QJsonArray members;
    size_t size = 0;
    std::vector<Chunk> chunks;

    // First row and end, the end excluded. Were chunks 256 rows long, 600 members would give chunk
    // 2 the rows 512 to 599, as min() cuts the last chunk short.
    std::pair<size_t, size_t> rows(size_t c) const
    {
        return {c * kChunkRows, std::min(size, (c + 1) * kChunkRows)};
    }
};

// One pass over the chunks, each taken once by whoever comes first: pool helpers and the thread
// that needs the pass done. Cancelled, no chunk is started any more; those being read finish
// into the data their work keeps alive.
class MemberIndex::Job {
public:
    Job(size_t count, std::function<void(size_t)> work)
        : m_count(count)
        , m_work(std::move(work))
    {
    }
    size_t count() const { return m_count; }
    void take()
    {
        // fetch_add gives a chunk number to one thread alone; numbers from m_count up mean nothing
        // is left.
        for (size_t c = m_next.fetch_add(1); c < m_count; c = m_next.fetch_add(1)) {
            m_work(c);
            // Counting under the mutex also publishes the chunk: a thread that sees the full count
            // in finish() sees what the others wrote.
            const std::lock_guard lock(m_mutex);
            if (++m_done == m_count)
                m_allDone.notify_all();
        }
    }
    // Takes the chunks left, then waits for those others are reading.
    void finish()
    {
        // Working first means the caller does not depend on the pool: if no helper ever starts, it
        // reads all the chunks itself and the wait below ends at once.
        take();
        std::unique_lock lock(m_mutex);
        m_allDone.wait(lock, [this] { return m_done == m_count; });
    }
    // Skipped chunks are not counted in m_done, so finish() must not be called after this: it
    // could wait forever. The destructor is the one caller here.
    void cancel() { m_next.store(m_count); }

private:
    const size_t m_count;
    const std::function<void(size_t)> m_work;
    std::atomic<size_t> m_next{0};
    std::mutex m_mutex;
    std::condition_variable m_allDone;
    size_t m_done = 0; // under m_mutex
};

namespace {

// Up to three threads of the global pool take chunks of the jobs, in order; a busy pool only
// means fewer helpers. helpers: how many chunks others may take at most.
void postMemberHelpers(const std::vector<std::shared_ptr<MemberIndex::Job>>& jobs, size_t helpers)
{
    // One thread is left for the caller: 8 cores give min(7, 3) = 3 helpers, 2 cores give 1, a
    // single core none.
    const size_t n = std::min(helpers, size_t(std::clamp(QThread::idealThreadCount() - 1, 0, 3)));
    for (size_t i = 0; i < n; ++i)
        QThreadPool::globalInstance()->start([jobs] {
            for (const auto& job : jobs)
                job->take();
        });
}

// Fills a chunk's state bytes, and keeps the certificate text just for the kind other, since
// cert() can rebuild the rest from the kind. Rows are visited in ascending order, so otherCerts
// comes out sorted, which cert() relies on.
void readMemberStates(MemberIndex::Data& data, size_t c)
{
    const QJsonArray members = data.members; // this thread's own copy of the shared list
    MemberIndex::Chunk& chunk = data.chunks[c];
    const auto [first, end] = data.rows(c);
    chunk.kinds.resize(end - first);
    QString cert;
    for (size_t row = first; row < end; ++row) {
        const QJsonObject m = members.at(qsizetype(row)).toObject();
        const MemberStatusKind status = memberRowStatus(m.value(kStatusKey), nullptr);
        const MemberCertKind certKind = memberRowCert(m.value(kCertKey), cert);
        if (certKind == MemberCertKind::other)
            chunk.otherCerts.emplace_back(quint32(row), cert);
        // Status in the low four bits, certificate in the high four: status 1 with certificate 3
        // is 1 | 48 = 49, and comes back as 49 & 15 = 1 and 49 >> 4 = 3. Both enums must stay
        // below 16.
        chunk.kinds[row - first] = quint8(quint8(status) | quint8(certKind) << 4);
    }
}

// Joins the search texts of a chunk into one string, with the start of each row in searchAt and
// one closing entry for the end. Rows of 11 and 20 characters give 0, 11, 31, so row 1 is the 20
// characters from 11.
void readMemberSearch(MemberIndex::Data& data, size_t c)
{
    const QJsonArray members = data.members;
    MemberIndex::Chunk& chunk = data.chunks[c];
    const auto [first, end] = data.rows(c);
    chunk.searchAt.reserve(end - first + 1);
    // 48 characters a row is an allowance to save reallocations, not a limit.
    chunk.search.reserve(qsizetype(end - first) * 48);
    for (size_t row = first; row < end; ++row) {
        const QJsonObject m = members.at(qsizetype(row)).toObject();
        chunk.searchAt.push_back(quint32(chunk.search.size()));
        appendSearchText(chunk.search, memberRowText(m, QLatin1String("name")).value_or(QString()),
                         memberRowText(m, QLatin1String("username")).value_or(QString()),
                         memberRowText(m, QLatin1String("email")).value_or(QString()));
    }
    chunk.searchAt.push_back(quint32(chunk.search.size()));
}

} // namespace

MemberIndex::MemberIndex(const QJsonArray& members, bool background)
    : m_size(size_t(members.size()))
    , m_data(std::make_shared<Data>())
{
    m_data->members = members;
    m_data->size = m_size;
    // Rounded up, so a part-filled last chunk is counted; an empty list has no chunks, and its
    // jobs are finished from the start.
    m_data->chunks.resize((m_size + kChunkRows - 1) / kChunkRows);
    const size_t count = m_data->chunks.size();
    // The work captures the data, not this: a helper may run it after the index is destroyed.
    m_states = std::make_shared<Job>(count, [data = m_data](size_t c) { readMemberStates(*data, c); });
    m_search = std::make_shared<Job>(count, [data = m_data](size_t c) { readMemberSearch(*data, c); });
    m_background = background;
    if (background && count > 0)
        postMemberHelpers({m_states, m_search}, count);
}

MemberIndex::MemberIndex(const QJsonArray& members)
    : MemberIndex(members, false)
{
    // One helper fewer than chunks, as this thread takes part in finishStates() below. The test
    // for zero keeps the unsigned subtraction from wrapping. The search text waits for the first
    // searchText().
    postMemberHelpers({m_states}, m_states->count() > 0 ? m_states->count() - 1 : 0);
    finishStates();
}

// Returns while helpers may still be reading. finishStates() has to be called before statusKind(),
// certKind() or cert(), which do not wait; searchText() waits by itself.
std::shared_ptr<MemberIndex> MemberIndex::inBackground(const QJsonArray& members)
{
    return std::shared_ptr<MemberIndex>(new MemberIndex(members, true));
}

// Does not wait for the helpers: they stop after the chunk in hand, whose data they keep alive.
MemberIndex::~MemberIndex()
{
    m_states->cancel();
    m_search->cancel();
}

void MemberIndex::finishStates() const
{
    if (m_statesRead)
        return;
    m_states->finish();
    m_statesRead = true;
}

const MemberIndex::Chunk& MemberIndex::chunk(size_t row) const
{
    return m_data->chunks[row / kChunkRows];
}

MemberStatusKind MemberIndex::statusKind(size_t row) const
{
    return MemberStatusKind(chunk(row).kinds[row % kChunkRows] & 0x0f);
}

MemberCertKind MemberIndex::certKind(size_t row) const
{
    return MemberCertKind(chunk(row).kinds[row % kChunkRows] >> 4);
}

// The view points to a literal or into the index's own data, so it must not be kept longer than
// the index. An unknown kind gives an empty view.
QStringView MemberIndex::cert(size_t row) const
{
    switch (certKind(row)) {
    case MemberCertKind::missing: return u"missing";
    case MemberCertKind::valid: return u"valid";
    case MemberCertKind::expiring: return u"expiring";
    case MemberCertKind::expired: return u"expired";
    case MemberCertKind::pending: return u"pending";
    case MemberCertKind::unknown: return {};
    case MemberCertKind::other: break;
    }
    const auto& others = chunk(row).otherCerts;
    const auto it = std::lower_bound(others.begin(), others.end(), quint32(row),
                                     [](const auto& e, quint32 r) { return e.first < r; });
    return it != others.end() && it->first == row ? QStringView(it->second) : QStringView();
}

// The first call reads the search text of the whole list, not just this row's. An index built in
// the background has already posted helpers for it; otherwise they are called in here, if there is
// more than one chunk.
QStringView MemberIndex::searchText(size_t row) const
{
    if (!m_searchRead) {
        if (!m_background && m_search->count() > 1)
            postMemberHelpers({m_search}, m_search->count() - 1);
        m_search->finish();
        m_searchRead = true;
    }
    const Chunk& c = chunk(row);
    const size_t i = row % kChunkRows;
    return QStringView(c.search).mid(c.searchAt[i], c.searchAt[i + 1] - c.searchAt[i]);
}

namespace {

// An unknown status counts towards the total alone, so cash, active and lapsed may add up to less
// than it. Missing and valid certificates have no counter.
void countMember(MemberCounts& c, MemberStatusKind status, MemberCertKind cert)
{
    switch (status) {
    case MemberStatusKind::cash: ++c.cash; break;
    case MemberStatusKind::active: ++c.active; break;
    case MemberStatusKind::lapsed: ++c.lapsed; break;
    case MemberStatusKind::unknown: break;
    }
    switch (cert) {
    case MemberCertKind::expiring: ++c.certExpiring; break;
    case MemberCertKind::expired: ++c.certExpired; break;
    case MemberCertKind::pending: ++c.certPending; break;
    default: break;
    }
}

} // namespace

MemberCounts countRecords(const MemberIndex& index)
{
    MemberCounts c;
    c.total = int(index.size());
    for (size_t row = 0; row < index.size(); ++row)
        countMember(c, index.statusKind(row), index.certKind(row));
    return c;
}

MemberCounts countRecords(const MemberRecords& records)
{
    MemberCounts c;
    c.total = int(records.size());
    for (const MemberRecord& r : records)
        countMember(c, r.statusKind, r.certKind);
    return c;
}

// The record forms pass their states on, so that records and index rows are filtered by one rule.
bool deskFilterKeeps(const MemberRecord& m, const std::optional<QString>& filter)
{
    return deskFilterKeeps(MemberStates{m.statusKind, m.cert}, filter);
}

bool listFilterKeeps(const MemberRecord& m, const std::optional<QString>& status,
                     const std::optional<QString>& cert)
{
    return listFilterKeeps(MemberStates{m.statusKind, m.cert}, status, cert);
}

bool deskFilterKeeps(const MemberStates& m, const std::optional<QString>& filter)
{
    if (!filter)
        return true;
    const QString& f = *filter;
    if (f == QLatin1String("active"))
        return m.statusKind == MemberStatusKind::active;
    if (f == QLatin1String("lapsed"))
        return m.statusKind == MemberStatusKind::lapsed;
    if (f == QLatin1String("cash"))
        return m.statusKind == MemberStatusKind::cash;
    // The part after "cert_" is compared as text: "cert_expired" keeps the members whose state is
    // "expired". A key that fits none of these forms keeps nobody.
    if (f.startsWith(QLatin1String("cert_")))
        return QStringView(f).mid(5) == m.cert;
    return false;
}

// Both filters must pass, and one that is not set lets everyone through. Here the certificate
// comes without the "cert_" prefix, and an unrecognised status keeps nobody.
bool listFilterKeeps(const MemberStates& m, const std::optional<QString>& status,
                     const std::optional<QString>& cert)
{
    if (status) {
        const QString& f = *status;
        const bool keep = f == QLatin1String("active")   ? m.statusKind == MemberStatusKind::active
                          : f == QLatin1String("cash")   ? m.statusKind == MemberStatusKind::cash
                          : f == QLatin1String("lapsed") ? m.statusKind == MemberStatusKind::lapsed
                                                         : false;
        if (!keep)
            return false;
    }
    return !cert || m.cert == *cert;
}

// Under two characters the search keeps everyone. A needle with a line break could match the
// separators in searchText, so the fields are then tested one by one.
bool searchKeeps(const MemberRecord& m, const QString& search)
{
    if (search.size() < 2)
        return true;
    const QString needle = search.toLower();
    if (needle.contains(QLatin1Char('\n')))
        return m.name.toLower().contains(needle) || m.username.toLower().contains(needle)
               || m.email.toLower().contains(needle);
    return m.searchText.contains(needle);
}

} // namespace deskclients

// MemberRowModel

MemberRowModel::MemberRowModel(QObject* parent)
    : QAbstractListModel(parent)
    , m_records(std::make_shared<deskclients::MemberIndex>())
{
}

void MemberRowModel::setMembers(const QJsonArray& members)
{
    beginResetModel();
    m_members = members;
    m_records = deskclients::MemberIndex::inBackground(members);
    // Cached records are known by row number alone: without this, row 0 of the new list could show
    // the old list's member. It has to come before endResetModel(), when views start reading
    // again.
    m_cache.clear();
    endResetModel();
}

// Waits until the states are read, so that callers can use them directly.
const deskclients::MemberIndex& MemberRowModel::records() const
{
    m_records->finishStates();
    return *m_records;
}

// Reads a row on demand into the slot row % kCachedRows. With 64 slots, rows 3 and 67 would share
// one and replace each other. The reference therefore holds until another row needs the slot or
// the members change, and must not be stored.
const deskclients::MemberRecord& MemberRowModel::record(int row) const
{
    if (m_cache.empty())
        m_cache.resize(kCachedRows);
    CachedRow& slot = m_cache[size_t(row % kCachedRows)];
    if (slot.row != row) {
        slot.record = deskclients::readMemberRecord(m_members.at(row).toObject());
        slot.row = row;
    }
    return slot.record;
}

int MemberRowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_members.size());
}

QVariant MemberRowModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_members.size()))
        return {};
    const deskclients::MemberRecord& r = record(index.row());
    switch (role) {
    case memberRole:
        return m_members.at(index.row()).toObject();
    case Qt::DisplayRole:
    case displayNameRole:
        return r.displayName();
    case emailRole:
        return r.email;
    case statusRole:
        // An invalid QVariant for no status lets a delegate tell it from an empty text.
        return r.status ? QVariant(*r.status) : QVariant();
    case certRole:
        return r.cert;
    case photoUrlRole: {
        const std::optional<QString> url = deskAvatarPhotoUrl(r.picture);
        return url ? QVariant(*url) : QVariant();
    }
    case idRole:
        return r.anyId();
    case statusKindRole:
        return int(r.statusKind);
    case certKindRole:
        return int(r.certKind);
    default:
        return {};
    }
}

// MemberFilterModel

MemberFilterModel::MemberFilterModel(QObject* parent)
    : QAbstractProxyModel(parent)
{
}

void MemberFilterModel::setSourceModel(QAbstractItemModel* source)
{
    // The old source's later resets must not reach this model once it has a new one.
    if (m_rows)
        disconnect(m_rows, nullptr, this, nullptr);
    beginResetModel();
    // A source of another type leaves m_rows null, and the model then has no rows.
    m_rows = qobject_cast<MemberRowModel*>(source);
    QAbstractProxyModel::setSourceModel(source);
    if (m_rows) {
        connect(m_rows, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
        connect(m_rows, &QAbstractItemModel::modelReset, this, [this] {
            // The kept rows are computed after the source has its new members and before this
            // reset ends, when views ask for the row count.
            computeKept(m_all, m_kept);
            endResetModel();
        });
    }
    computeKept(m_all, m_kept);
    endResetModel();
}

// Desk and list filters exclude each other: m_deskMode decides which are read, and the values of
// the other kind stay stored but unused.
void MemberFilterModel::setDeskFilter(const std::optional<QString>& key)
{
    m_deskMode = true;
    m_deskKey = key;
    refilter();
}

void MemberFilterModel::setListFilters(const std::optional<QString>& status,
                                       const std::optional<QString>& cert)
{
    m_deskMode = false;
    m_status = status;
    m_cert = cert;
    refilter();
}

void MemberFilterModel::setSearch(const QString& search)
{
    m_search = search;
    // Lowered once here instead of for each row tested; the search text is in lower case already.
    m_needle = search.toLower();
    refilter();
}

bool MemberFilterModel::keeps(const deskclients::MemberIndex& index, size_t row) const
{
    const deskclients::MemberStates states = index.states(row);
    // The states are tested before the search, as they are cheap and the first searchText() has to
    // read the whole list's text.
    const bool passes = m_deskMode ? deskclients::deskFilterKeeps(states, m_deskKey)
                                   : deskclients::listFilterKeeps(states, m_status, m_cert);
    if (!passes)
        return false;
    if (m_search.size() < 2)
        return true;
    // A line break cannot be told from the one between two fields: each field on its own.
    if (m_needle.contains(QLatin1Char('\n')))
        return deskclients::searchKeeps(deskclients::readMemberRecord(m_rows->members().at(qsizetype(row)).toObject()),
                                        m_search);
    return index.searchText(row).contains(m_needle);
}

// Must agree with keeps(): if a new filter were added there and not here, computeKept() would skip
// it and show everyone.
bool MemberFilterModel::keepsEveryone() const
{
    if (m_search.size() >= 2)
        return false;
    return m_deskMode ? !m_deskKey : !m_status && !m_cert;
}

// Writes to its arguments rather than the members, so refilter() can compare the outcome with the
// current one. "Everyone" is all = true with an empty list, "nobody" is all = false with an empty
// list.
void MemberFilterModel::computeKept(bool& all, std::vector<int>& kept) const
{
    kept.clear();
    all = false;
    if (!m_rows)
        return;
    // No filter and no search: no record is read (a new list's first frame reads its screenful).
    if (keepsEveryone()) {
        all = true;
        return;
    }
    const deskclients::MemberIndex& records = m_rows->records();
    kept.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        if (keeps(records, i))
            kept.push_back(int(i));
    // A filter that happens to keep every row is held the same way.
    if (kept.size() == records.size()) {
        // With a single form for "everyone", the comparison in refilter() recognises it however it
        // came about.
        kept.clear();
        all = true;
    }
}

void MemberFilterModel::refilter()
{
    bool all = false;
    std::vector<int> kept;
    computeKept(all, kept);
    // The same rows (a first letter typed, a chip that keeps everyone): nothing to lay out.
    if (all == m_all && kept == m_kept)
        return;
    // Views drop their selection and current item on a reset, so it begins once the rows are known
    // to differ.
    beginResetModel();
    m_all = all;
    m_kept = std::move(kept);
    endResetModel();
}

QModelIndex MemberFilterModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || column != 0 || row < 0 || row >= rowCount())
        return {};
    return createIndex(row, column);
}

int MemberFilterModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_rows)
        return 0;
    return m_all ? m_rows->rowCount() : int(m_kept.size());
}

int MemberFilterModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QModelIndex MemberFilterModel::mapToSource(const QModelIndex& proxy) const
{
    if (!m_rows || !proxy.isValid() || proxy.row() >= rowCount())
        return {};
    // With m_kept = {2, 5, 9}, proxy row 1 is source row 5; when everyone is kept the numbers are
    // equal.
    return m_rows->index(m_all ? proxy.row() : m_kept[size_t(proxy.row())]);
}

QModelIndex MemberFilterModel::mapFromSource(const QModelIndex& source) const
{
    if (!source.isValid() || !m_rows)
        return {};
    if (m_all)
        return source.row() < m_rows->rowCount() ? createIndex(source.row(), 0) : QModelIndex();
    // m_kept is ascending, as computeKept() fills it in row order. With {2, 5, 9}, source row 5
    // gives proxy row 1, while 6 stops at 9, differs and so has no index.
    const auto it = std::lower_bound(m_kept.begin(), m_kept.end(), source.row());
    if (it == m_kept.end() || *it != source.row())
        return {};
    return createIndex(int(it - m_kept.begin()), 0);
}
