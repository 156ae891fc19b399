#pragma once

#include <QAbstractListModel>
#include <QAbstractProxyModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace deskclients {

struct MemberCounts;

// unknown: the value came with another type than text, so no state can be read from it.
enum class MemberStatusKind : quint8 { cash, active, lapsed, unknown };
enum class MemberCertKind : quint8 { missing, valid, expiring, expired, pending, other, unknown };

// One member of GET /api/staff/members as the desk's lists read it: every value as text,
// read once when the list arrives.
struct MemberRecord {
    QString id;                       // "" when absent
    QString userId;                   // "" when absent
    QString name;                     // "" when absent
    QString username;                 // "" when absent
    QString email;                    // "" when absent
    std::optional<QString> picture;   // profile_picture as it came
    std::optional<QString> status;    // subscription_status, none when absent, null or unreadable
    QString cert;                     // cert_state, "missing" when absent or null, "" unreadable
    MemberStatusKind statusKind = MemberStatusKind::cash;
    MemberCertKind certKind = MemberCertKind::missing;
    QString searchText;               // name, username and e-mail in lower case, one per line

    // name, else username, else "?".
    QString displayName() const;
    // id, else user_id ("" with neither).
    QString anyId() const { return id.isEmpty() ? userId : id; }
};
using MemberRecords = std::vector<MemberRecord>;

MemberRecord readMemberRecord(const QJsonObject& member);
// Entries that are not maps read as members without any field.
std::shared_ptr<const MemberRecords> readMemberRecords(const QJsonArray& members);

// What the filters read of a member: MemberRecord::statusKind and MemberRecord::cert.
struct MemberStates {
    MemberStatusKind statusKind = MemberStatusKind::cash;
    QStringView cert;
};

// The whole list as its filters, search and counters read it, compact: every member's states
// and its search text, each read in chunks, on the thread that needs them and on idle threads
// of the global pool. Made in the background, the pool starts on both at once; the first call
// that needs one takes the chunks nobody has started and waits for the others.
class MemberIndex {
public:
    // The states are read before it returns.
    explicit MemberIndex(const QJsonArray& members = {});
    // Nothing is read on this thread yet: finishStates() before the states are read.
    static std::shared_ptr<MemberIndex> inBackground(const QJsonArray& members);
    ~MemberIndex();
    MemberIndex(const MemberIndex&) = delete;
    MemberIndex& operator=(const MemberIndex&) = delete;

    void finishStates() const;
    size_t size() const { return m_size; }
    MemberStatusKind statusKind(size_t row) const;
    MemberCertKind certKind(size_t row) const;
    // As MemberRecord::cert reads it.
    QStringView cert(size_t row) const;
    MemberStates states(size_t row) const { return {statusKind(row), cert(row)}; }
    // MemberRecord::searchText; the first call waits for every member's.
    QStringView searchText(size_t row) const;

    static constexpr size_t kChunkRows = 2048;

    struct Chunk {
        std::vector<quint8> kinds; // status kind in the low nibble, certificate kind above
        std::vector<std::pair<quint32, QString>> otherCerts; // rows (in order) with another text
        QString search;                // the rows' search texts one after the other
        std::vector<quint32> searchAt; // where each row's starts, and the end
    };
    struct Data;
    class Job;

private:
    MemberIndex(const QJsonArray& members, bool background);
    const Chunk& chunk(size_t row) const;

    size_t m_size = 0;
    std::shared_ptr<Data> m_data;
    std::shared_ptr<Job> m_states;
    std::shared_ptr<Job> m_search;
    bool m_background = false; // the pool helpers were asked for both passes when it was made
    mutable bool m_statesRead = false;
    mutable bool m_searchRead = false;
};

MemberCounts countRecords(const MemberRecords& records);
MemberCounts countRecords(const MemberIndex& index);
// The desk's one filter key; none keeps everyone, an unknown key keeps no one.
bool deskFilterKeeps(const MemberStates& member, const std::optional<QString>& filter);
bool deskFilterKeeps(const MemberRecord& member, const std::optional<QString>& filter);
// The members tab's two filters, each none or its value.
bool listFilterKeeps(const MemberStates& member, const std::optional<QString>& status,
                     const std::optional<QString>& cert);
bool listFilterKeeps(const MemberRecord& member, const std::optional<QString>& status,
                     const std::optional<QString>& cert);
// The search from its second character: the text in lower case (not trimmed) inside the name,
// username or e-mail; shorter texts keep everyone.
bool searchKeeps(const MemberRecord& member, const QString& search);

} // namespace deskclients

// The members list the tab and the desk share: compact records over the answer as it came.
// A row is read when the view first asks for it (kept in a small cache); the whole list's
// index is read once, the first time a filter, search or counter needs it.
class MemberRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        memberRole = Qt::UserRole + 1, // the member's map as it came
        displayNameRole,
        emailRole,
        statusRole,   // QString, or invalid for none
        certRole,     // "missing" when absent
        photoUrlRole, // the resolved URL, or invalid
        idRole,       // id, else user_id
        statusKindRole, // int of deskclients::MemberStatusKind
        certKindRole,   // int of deskclients::MemberCertKind
    };
    explicit MemberRowModel(QObject* parent = nullptr);
    void setMembers(const QJsonArray& members);
    const QJsonArray& members() const { return m_members; }
    // Every member's states (and search text), read on the first call after setMembers.
    const deskclients::MemberIndex& records() const;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const deskclients::MemberRecord& record(int row) const;

    struct CachedRow {
        int row = -1;
        deskclients::MemberRecord record;
    };
    static constexpr int kCachedRows = 128;

    QJsonArray m_members;
    // Started in the background by setMembers; its states are finished on the first records().
    std::shared_ptr<deskclients::MemberIndex> m_records;
    mutable std::vector<CachedRow> m_cache; // row % kCachedRows
};

// The rows of a MemberRowModel that pass a filter: the desk's one key, or the tab's two
// filters, and the search. A change re-filters in one pass and resets the view.
class MemberFilterModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit MemberFilterModel(QObject* parent = nullptr);
    void setSourceModel(QAbstractItemModel* source) override;
    void setDeskFilter(const std::optional<QString>& key);
    void setListFilters(const std::optional<QString>& status, const std::optional<QString>& cert);
    void setSearch(const QString& search);
    QString search() const { return m_search; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex&) const override { return {}; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxy) const override;
    QModelIndex mapFromSource(const QModelIndex& source) const override;

private:
    void refilter();
    // The source rows kept: all (every row, in order, no record read) or their list.
    void computeKept(bool& all, std::vector<int>& kept) const;
    bool keepsEveryone() const;
    bool keeps(const deskclients::MemberIndex& index, size_t row) const;

    MemberRowModel* m_rows = nullptr;
    bool m_deskMode = false;
    std::optional<QString> m_deskKey;
    std::optional<QString> m_status;
    std::optional<QString> m_cert;
    QString m_search;
    QString m_needle;
    bool m_all = false; // every source row, in order; m_kept is then empty
    std::vector<int> m_kept;
};
