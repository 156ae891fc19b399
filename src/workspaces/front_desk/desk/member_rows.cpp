#include "workspaces/front_desk/desk/member_rows.h"

#include "workspaces/front_desk/desk/client_table.h"
#include "workspaces/front_desk/desk/desk_avatar.h"
#include "workspaces/front_desk/desk/desk_text.h"

#include <algorithm>

namespace {

// A string value as it is (the usual case, no conversion); others through the desk's rule.
std::optional<QString> memberRowText(const QJsonObject& m, QLatin1String key)
{
    const QJsonValue v = m.value(key);
    if (v.isString())
        return v.toString();
    return deskValueText(v);
}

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

} // namespace

namespace deskclients {

QString MemberRecord::displayName() const
{
    if (!name.isEmpty())
        return name;
    return username.isEmpty() ? QStringLiteral("?") : username;
}

MemberRecord readMemberRecord(const QJsonObject& m)
{
    MemberRecord r;
    r.id = memberRowText(m, QLatin1String("id")).value_or(QString());
    r.userId = memberRowText(m, QLatin1String("user_id")).value_or(QString());
    r.name = memberRowText(m, QLatin1String("name")).value_or(QString());
    r.username = memberRowText(m, QLatin1String("username")).value_or(QString());
    r.email = memberRowText(m, QLatin1String("email")).value_or(QString());
    r.picture = memberRowText(m, QLatin1String("profile_picture"));
    // A state is read from text only; absent or null means none. A value of another type is
    // unknown, never taken for a real state ("Cash", "Cert. mancante").
    const QJsonValue status = m.value(QLatin1String("subscription_status"));
    if (status.isString()) {
        r.status = status.toString();
        r.statusKind = (*r.status == QLatin1String("active") || *r.status == QLatin1String("trialing"))
                           ? MemberStatusKind::active
                           : MemberStatusKind::lapsed;
    } else if (!status.isUndefined() && !status.isNull()) {
        r.statusKind = MemberStatusKind::unknown;
    }
    const QJsonValue cert = m.value(QLatin1String("cert_state"));
    if (cert.isString()) {
        r.cert = cert.toString();
        r.certKind = memberRowCertKind(r.cert);
    } else if (cert.isUndefined() || cert.isNull()) {
        r.cert = QStringLiteral("missing");
    } else {
        r.certKind = MemberCertKind::unknown;
    }
    r.searchText.reserve(r.name.size() + r.username.size() + r.email.size() + 2);
    r.searchText.append(r.name.toLower()).append(QLatin1Char('\n'));
    r.searchText.append(r.username.toLower()).append(QLatin1Char('\n'));
    r.searchText.append(r.email.toLower());
    return r;
}

std::shared_ptr<const MemberRecords> readMemberRecords(const QJsonArray& members)
{
    auto out = std::make_shared<MemberRecords>();
    out->reserve(size_t(members.size()));
    for (const QJsonValue& v : members)
        out->push_back(readMemberRecord(v.toObject()));
    return out;
}

MemberCounts countRecords(const MemberRecords& records)
{
    MemberCounts c;
    c.total = int(records.size());
    for (const MemberRecord& r : records) {
        switch (r.statusKind) {
        case MemberStatusKind::cash: ++c.cash; break;
        case MemberStatusKind::active: ++c.active; break;
        case MemberStatusKind::lapsed: ++c.lapsed; break;
        case MemberStatusKind::unknown: break;
        }
        switch (r.certKind) {
        case MemberCertKind::expiring: ++c.certExpiring; break;
        case MemberCertKind::expired: ++c.certExpired; break;
        case MemberCertKind::pending: ++c.certPending; break;
        default: break;
        }
    }
    return c;
}

bool deskFilterKeeps(const MemberRecord& m, const std::optional<QString>& filter)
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
    if (f.startsWith(QLatin1String("cert_")))
        return QStringView(f).mid(5) == m.cert;
    return false;
}

bool listFilterKeeps(const MemberRecord& m, const std::optional<QString>& status,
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
    , m_records(std::make_shared<const deskclients::MemberRecords>())
{
}

void MemberRowModel::setMembers(const QJsonArray& members)
{
    beginResetModel();
    m_members = members;
    m_records.reset();
    m_cache.clear();
    endResetModel();
}

const deskclients::MemberRecords& MemberRowModel::records() const
{
    if (!m_records) {
        m_records = deskclients::readMemberRecords(m_members);
        m_cache.clear();
        m_cache.shrink_to_fit();
    }
    return *m_records;
}

const deskclients::MemberRecord& MemberRowModel::record(int row) const
{
    if (m_records)
        return (*m_records)[size_t(row)];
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
    if (m_rows)
        disconnect(m_rows, nullptr, this, nullptr);
    beginResetModel();
    m_rows = qobject_cast<MemberRowModel*>(source);
    QAbstractProxyModel::setSourceModel(source);
    if (m_rows) {
        connect(m_rows, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
        connect(m_rows, &QAbstractItemModel::modelReset, this, [this] {
            computeKept(m_all, m_kept);
            endResetModel();
        });
    }
    computeKept(m_all, m_kept);
    endResetModel();
}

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
    m_needle = search.toLower();
    refilter();
}

bool MemberFilterModel::keeps(const deskclients::MemberRecord& r) const
{
    const bool passes = m_deskMode ? deskclients::deskFilterKeeps(r, m_deskKey)
                                   : deskclients::listFilterKeeps(r, m_status, m_cert);
    if (!passes)
        return false;
    if (m_search.size() < 2)
        return true;
    if (m_needle.contains(QLatin1Char('\n')))
        return deskclients::searchKeeps(r, m_search);
    return r.searchText.contains(m_needle);
}

bool MemberFilterModel::keepsEveryone() const
{
    if (m_search.size() >= 2)
        return false;
    return m_deskMode ? !m_deskKey : !m_status && !m_cert;
}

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
    const deskclients::MemberRecords& records = m_rows->records();
    kept.reserve(records.size());
    for (int i = 0; i < int(records.size()); ++i)
        if (keeps(records[size_t(i)]))
            kept.push_back(i);
    // A filter that happens to keep every row is held the same way.
    if (kept.size() == records.size()) {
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
    return m_rows->index(m_all ? proxy.row() : m_kept[size_t(proxy.row())]);
}

QModelIndex MemberFilterModel::mapFromSource(const QModelIndex& source) const
{
    if (!source.isValid() || !m_rows)
        return {};
    if (m_all)
        return source.row() < m_rows->rowCount() ? createIndex(source.row(), 0) : QModelIndex();
    const auto it = std::lower_bound(m_kept.begin(), m_kept.end(), source.row());
    if (it == m_kept.end() || *it != source.row())
        return {};
    return createIndex(int(it - m_kept.begin()), 0);
}
