/*
 * Shows the user's friends in a searchable list and reports the chosen one through a signal. The
 * sheet keeps the full friends array and the lowercased query; a change of either goes through
 * refilter(), which gives the matching records to the model and picks the visible page. Each row
 * hands its whole record back through a private role, which serves both the delegate that paints
 * it and the click that emits it. The sheet neither reads the friends nor opens a chat: it
 * signals, and takes results through setFriends() or showFailure().
 */
#include "features/chat/new_chat_picker.h"

#include "core/theme/theme.h"
#include "features/chat/chat_list_paint.h"
#include "features/chat/conversation_rows.h"
#include "kit/app_overlay.h"
#include "kit/retry_state.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int kFriendRowHeight = 60;
// Carries the complete friend record, so painting and choosing need no second lookup by row
// number.
constexpr int kFriendRecordRole = Qt::UserRole + 1;

// One friend: the 44 px avatar, the name and the chat icon at the right.
class FriendRowDelegate : public QStyledItemDelegate {
public:
    FriendRowDelegate(ChatListAvatars* avatars, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_avatars(avatars)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The width can stay 0 because a vertical QListView stretches its rows to the viewport;
        // only the height counts.
        return {0, kFriendRowHeight};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QJsonObject f = index.data(kFriendRecordRole).toJsonObject();
        const QRect r = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_MouseOver)
            p->fillRect(r, AppColors::white(0.03));
        // Centred vertically: in a 60 px row the 44 px avatar has 8 px above and below.
        const QRectF avatar(r.left() + 20, r.top() + (r.height() - 44) / 2.0, 44, 44);
        m_avatars->paint(*p, avatar,
                         convrows::profilePictureUrl(convrows::textOf(f, "profile_picture")));
        QString name = convrows::friendName(f);
        if (name.isEmpty())
            name = QStringLiteral("Utente");
        p->setFont(AppTheme::font(16, 500));
        p->setPen(AppColors::text);
        // The 60 px taken off at the end keep the name clear of the icon. In a row 480 wide
        // starting at 0, the text runs from 78 to 420 and the icon begins at 439.
        const QRect text(int(avatar.right()) + 14, r.top(), r.width() - 44 - 20 - 14 - 60, r.height());
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                    p->fontMetrics().elidedText(name, Qt::ElideRight, text.width()));
        paintChatListIcon(*p, QRectF(r.right() - 20 - 20, r.top() + (r.height() - 20) / 2.0, 20, 20),
                          QStringLiteral("conversation-box"), AppColors::white(0.25));
        p->restore();
    }

private:
    // Borrowed from the sheet, which owns it through a unique_ptr; it has to live as long as rows
    // are painted.
    ChatListAvatars* m_avatars;
};

} // namespace

void FriendListModel::setFriends(QList<QJsonObject> friends)
{
    beginResetModel();
    m_friends = std::move(friends);
    endResetModel();
}

int FriendListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_friends.size());
}

QVariant FriendListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_friends.size())
        return {};
    const QJsonObject& f = m_friends.at(index.row());
    if (role == Qt::DisplayRole) {
        const QString name = convrows::friendName(f);
        return name.isEmpty() ? QStringLiteral("Utente") : name;
    }
    // The role is private to this source file, so other code reads the records through friends().
    if (role == kFriendRecordRole)
        return f;
    return {};
}

NewChatSheet::NewChatSheet(QJsonArray friends, QWidget* parent)
    : QWidget(parent)
    , m_friends(std::move(friends))
{
    setObjectName(QStringLiteral("newChatSheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);

    auto* title = new QLabel(QStringLiteral("Nuova Chat"), this);
    title->setFont(AppTheme::font(18, 700));
    title->setStyleSheet(QStringLiteral("color:%1;padding:0 20px;").arg(AppColors::text.name()));
    layout->addWidget(title);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("newChatSearch"));
    m_search->setPlaceholderText(QStringLiteral("Cerca amico..."));
    // The 20 px glyph sits in a 36 px image with 8 px of clear space on each side.
    m_search->addAction(QIcon(QPixmap::fromImage([] {
                            QImage img(36, 36, QImage::Format_ARGB32_Premultiplied);
                            img.fill(Qt::transparent);
                            QPainter ip(&img);
                            paintChatListIcon(ip, QRectF(8, 8, 20, 20), QStringLiteral("search"),
                                              AppColors::textHint);
                            return img;
                        }())),
                        QLineEdit::LeadingPosition);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(20, 0, 20, 0);
    searchRow->addWidget(m_search);
    layout->addLayout(searchRow);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Lowercased once here, so query() returns the lowercased text and not what was typed.
        m_query = text.toLower();
        refilter();
    });

    m_area = new QStackedWidget(this);
    m_model = new FriendListModel(this);
    m_list = new QListView(m_area);
    m_list->setObjectName(QStringLiteral("newChatList"));
    m_list->setModel(m_model);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    // Made before the delegate, which receives the bare pointer.
    m_avatars = std::make_unique<ChatListAvatars>(m_list);
    m_list->setItemDelegate(new FriendRowDelegate(m_avatars.get(), m_list));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        Q_EMIT friendChosen(index.data(kFriendRecordRole).toJsonObject());
    });
    // Starts without a text; the refilter() at the end of the constructor chooses one if this page
    // is needed.
    m_empty = new ChatListEmptyState(QStringLiteral("contact"), QString(), m_area);
    m_error = new RetryState([this] { Q_EMIT retryRequested(); }, AppColors::textSecondary, m_area);
    m_error->setObjectName(QStringLiteral("newChatError"));
    m_area->addWidget(m_list);
    m_area->addWidget(m_empty);
    m_area->addWidget(m_error);
    layout->addWidget(m_area, 1);
    // Last, because it uses the model and the pages built above.
    refilter();
}

void NewChatSheet::showFailure(const QString& text)
{
    // The rows go too, so model() does not report friends behind the error page.
    m_model->setFriends({});
    m_error->setText(QStringLiteral("Impossibile caricare gli amici\n") + text);
    m_area->setCurrentWidget(m_error);
}

void NewChatSheet::setFriends(QJsonArray friends)
{
    // The typed query stays in force for the new friends, and refilter() also replaces the error
    // page, since it ends on either the list or the empty page.
    m_friends = std::move(friends);
    refilter();
}

// Defined here because the header only declares ChatListAvatars, and the unique_ptr needs the
// complete type to delete it.
NewChatSheet::~NewChatSheet() = default;

void NewChatSheet::refilter()
{
    m_model->setFriends(convrows::filterFriends(m_friends, m_query));
    if (m_model->rowCount() > 0) {
        m_area->setCurrentWidget(m_list);
        return;
    }
    // Filtering again with no query tells the two empty cases apart: with friends present and a
    // query that matches none the text is "Nessun risultato", with no friends at all it is "Nessun
    // amico aggiunto".
    const bool none = convrows::filterFriends(m_friends, QString()).isEmpty();
    m_empty->set(QStringLiteral("contact"),
                 none ? QStringLiteral("Nessun amico aggiunto") : QStringLiteral("Nessun risultato"));
    m_area->setCurrentWidget(m_empty);
}

QString NewChatSheet::areaState() const
{
    if (m_area->currentWidget() == m_error)
        return QStringLiteral("error");
    return m_area->currentWidget() == m_list ? QStringLiteral("list") : QStringLiteral("empty");
}

QString NewChatSheet::emptyText() const
{
    return m_empty->text();
}

QSize NewChatSheet::sizeHint() const
{
    // Opens at 65% of the window's height.
    const QWidget* w = window();
    // A sheet that is its own window would measure itself, so it takes 420 instead. A window 1000
    // high gives 650; one 300 high gives 195, which the minimum below raises to 240.
    const int h = w && w != this ? int(w->height() * 0.65) : 420;
    return {480, std::max(h, 240)};
}
