/*
 * Lets a writer complete an "@name" from a floating list of users. Text and caret changes of the
 * editor reach onTextChanged, which gets the mention's range from findActiveMention and passes the
 * typed part to scheduleSearch; after the debounce, fetchSuggestions looks the users up and
 * showOrUpdateList rebuilds and places the list. A click on a row travels back through the list's
 * picked signal to applySuggestion, which rewrites the range held in m_active. That range is the
 * shared state: hideList clears it, and without it nothing is shown or applied.
 */
#include "features/community/mention_autocomplete_field.h"

#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_ops_provider.h"
#include "features/community/rich_post_text.h"
#include "features/live/websocket_service.h"
#include "kit/net_avatar.h"
#include "kit/styled_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

const Provider<TimerSource> communityTimersProvider{
    QStringLiteral("communityTimersProvider"),
    [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};

namespace {

constexpr int kMentionMaxRun = 30;
constexpr int kMentionListMaxHeight = 240;
constexpr int kMentionListGap = 4;

bool isMentionHandleChar(QChar c)
{
    // The ASCII bound comes on top of isLetterOrNumber, which also accepts accented letters: "è"
    // ends a mention.
    return c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_'));
}

// One user of the list: the avatar, "@name" and the gym; a click picks it.
class MentionSuggestionRow : public QWidget {
public:
    MentionSuggestionRow(const QJsonObject& user, MentionSuggestionList* list)
        : QWidget(list)
        , m_user(user)
        , m_list(list)
    {
        setObjectName(QStringLiteral("mentionSuggestion"));
        setCursor(Qt::PointingHandCursor);
        // A click that took focus would send FocusOut to the editor, and its event filter would
        // hide the list before the pick.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        const QString name = user.value(QStringLiteral("username")).toString();
        const QString picture = user.value(QStringLiteral("profile_picture")).toString();
        const QString gym = user.value(QStringLiteral("gym_name")).toString();
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(10);
        NetAvatarParams a;
        if (!picture.isEmpty())
            a.url = picture;
        a.radius = 14;
        a.size = NetImageSize::avatarSm;
        a.backgroundColor = AppColors::white(0.10);
        a.fallback = NetAvatar::initialFallback(name, 14);
        auto* avatar = new NetAvatar(a, this);
        // Like the labels below, the avatar lets mouse events through, so hover and release reach
        // the row itself.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(avatar);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        m_name = new QLabel(QStringLiteral("@") + name, this);
        // Plain text stops QLabel from reading markup in a user's name.
        m_name->setTextFormat(Qt::PlainText);
        m_name->setFont(AppTheme::font(13, 700));
        StyledText::setColour(m_name, AppColors::text);
        m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(m_name);
        if (!gym.isEmpty()) {
            auto* g = new QLabel(gym, this);
            g->setTextFormat(Qt::PlainText);
            g->setFont(AppTheme::font(11, 400));
            StyledText::setColour(g, AppColors::textSecondary);
            g->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(g);
        }
        row->addLayout(texts, 1);
    }
    QString nameText() const { return m_name->text(); }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // A press dragged off the row before release picks nothing.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
            const QJsonObject user = m_user;
            QPointer<MentionSuggestionList> list = m_list;
            Q_EMIT list->picked(user);
        }
    }
    void paintEvent(QPaintEvent*) override
    {
        // WA_Hover repaints the row on enter and leave, which keeps this highlight in step with
        // the pointer.
        if (underMouse())
            QPainter(this).fillRect(rect(), AppColors::white(0.05));
    }

private:
    QJsonObject m_user;
    MentionSuggestionList* m_list;
    QLabel* m_name;
};

} // namespace

// Walks back from the caret to the nearest "@". With "ciao @mar" and the caret at 9 it passes r, a
// and m, finds the "@" at 5 after a space and returns {5, 9}.
std::optional<std::pair<int, int>> findActiveMention(const QString& text, int caret)
{
    if (caret <= 0 || caret > text.size())
        return std::nullopt;
    for (int i = caret - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('@')) {
            // An "@" inside a word, as in "marco@gym", or a doubled one starts no mention.
            if (i > 0 && (isMentionHandleChar(text.at(i - 1)) || text.at(i - 1) == QLatin1Char('@')))
                return std::nullopt;
            // Counts the characters between "@" and caret: 30 still pass, 31 do not.
            if (caret - i - 1 > kMentionMaxRun)
                return std::nullopt;
            return std::pair{i, caret};
        }
        // A dot continues a username ("@marco.tr").
        if (!isMentionHandleChar(c) && c != QLatin1Char('.'))
            return std::nullopt;
    }
    return std::nullopt;
}

// ---- the list

MentionSuggestionList::MentionSuggestionList(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mentionSuggestionList"));
    setAttribute(Qt::WA_StyledBackground, false);
    setFocusPolicy(Qt::NoFocus);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 6, 0, 6);
    col->setSpacing(0);
}

// Rebuilds the content from scratch on each call; the old rows are deleted at once, so this must
// not run from inside a row's own event handler.
void MentionSuggestionList::show(const QList<QJsonObject>& users, bool loading)
{
    qDeleteAll(m_rows);
    m_rows.clear();
    m_hint.clear();
    m_spinner = false;
    auto* col = static_cast<QVBoxLayout*>(layout());
    // The spinner needs an empty list: while a new search loads, earlier users stay visible as
    // rows.
    if (users.isEmpty() && loading) {
        m_spinner = true;
        setFixedHeight(48);
    } else if (users.isEmpty()) {
        m_hint = QStringLiteral("Continua a digitare per cercare utenti");
        setFixedHeight(44);
    } else {
        // Starts from the layout's margins, 6 above and 6 below. Five rows of 44 give 12 + 220 =
        // 232; five of 50 give 262 and are cut to 240.
        int h = 12;
        for (const QJsonObject& u : users) {
            auto* r = new MentionSuggestionRow(u, this);
            col->addWidget(r);
            m_rows.append(r);
            h += r->sizeHint().height();
        }
        setFixedHeight(qMin(h, kMentionListMaxHeight));
    }
    update();
    // The two-argument show hides the inherited one, hence the qualified call.
    QWidget::show();
    raise();
}

QString MentionSuggestionList::hintText() const
{
    return m_hint;
}

QStringList MentionSuggestionList::rowNames() const
{
    QStringList out;
    // The cast holds because show() is the one place that fills m_rows, and it adds only
    // MentionSuggestionRow objects.
    for (QWidget* r : m_rows)
        out << static_cast<MentionSuggestionRow*>(r)->nameText();
    return out;
}

QWidget* MentionSuggestionList::row(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows.at(index) : nullptr;
}

void MentionSuggestionList::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(Qt::black, 0.35));
    // The shadow starts 2 px lower and the surface ends 2 px higher, which leaves a dark edge
    // along the bottom.
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, 0), 12, 12);
    p.setBrush(AppColors::surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -2), 12, 12);
    if (m_spinner) {
        QPen pen(AppColors::primary, 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF box(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18);
        // Qt counts arc angles in sixteenths of a degree, negative being clockwise: this runs from
        // twelve o'clock to nine. The 1 px inset keeps the 2 px pen inside the box.
        p.drawArc(box.adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
    } else if (!m_hint.isEmpty()) {
        p.setPen(AppColors::white(0.55));
        p.setFont(AppTheme::font(12, 400));
        p.drawText(rect().adjusted(14, 0, -14, 0), Qt::AlignVCenter | Qt::AlignLeft, m_hint);
    }
}

// ---- the field

MentionAutocompleteField::MentionAutocompleteField(ProviderContainer& ref, std::optional<int> minLines,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_timers(ref.read(communityTimersProvider))
    , m_minLines(minLines)
{
    setObjectName(QStringLiteral("mentionField"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("mentionFieldEdit"));
    m_edit->setTabChangesFocus(true);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    col->addWidget(m_edit);
    m_edit->installEventFilter(this);
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
        growToText();
        onTextChanged();
        Q_EMIT textChanged();
    });
    // Moving the caret alone can enter or leave a mention. Typing may emit both signals; the
    // second call merely re-arms the debounce.
    connect(m_edit, &QPlainTextEdit::cursorPositionChanged, this, [this] { onTextChanged(); });
    growToText();
}

MentionAutocompleteField::~MentionAutocompleteField()
{
    m_debounce.reset();
    // The list is a child of the window, not of this field, so it would outlive the field unless
    // removed here.
    hideList();
}

QString MentionAutocompleteField::text() const
{
    return m_edit->toPlainText();
}

void MentionAutocompleteField::setText(const QString& text)
{
    m_edit->setPlainText(text);
}

void MentionAutocompleteField::setPlaceholderText(const QString& text)
{
    m_edit->setPlaceholderText(text);
}

MentionSuggestionList* MentionAutocompleteField::suggestionList() const
{
    return m_list && m_list->isVisible() ? m_list.data() : nullptr;
}

bool MentionAutocompleteField::isListShown() const
{
    return suggestionList() != nullptr;
}

// Fixes the height to the line count, with minLines as the floor: with minLines 3, one line of
// text still takes three line spacings and five lines take five. There is no upper limit.
void MentionAutocompleteField::growToText()
{
    const QFontMetrics fm(m_edit->font());
    const int lines = qMax(m_minLines.value_or(1), m_edit->document()->lineCount());
    const QMargins m = m_edit->contentsMargins();
    const int docMargin = int(m_edit->document()->documentMargin() * 2);
    m_edit->setFixedHeight(lines * fm.lineSpacing() + docMargin + m.top() + m.bottom() + 4);
}

void MentionAutocompleteField::onTextChanged()
{
    // Set while applySuggestion rewrites the text, whose intermediate caret positions must not be
    // taken for user input.
    if (m_applying)
        return;
    const QTextCursor c = m_edit->textCursor();
    if (c.hasSelection()) {
        hideList();
        return;
    }
    const int caret = c.position();
    const QString t = m_edit->toPlainText();
    const auto active = findActiveMention(t, caret);
    if (!active) {
        hideList();
        return;
    }
    m_active = active;
    // The query leaves out the "@": {5, 9} in "ciao @mar" gives mid(6, 3), "mar".
    scheduleSearch(t.mid(active->first + 1, active->second - active->first - 1));
}

void MentionAutocompleteField::scheduleSearch(const QString& query)
{
    // Each change drops the pending search. If "mar" follows "ma" within 100 ms, only "mar" is
    // looked up, 200 ms after the last change.
    m_debounce.reset();
    if (query.isEmpty()) {
        m_suggestions.clear();
        m_loading = false;
        showOrUpdateList();
        return;
    }
    // One character is too short to search; the list keeps what it had, which right after a bare
    // "@" is the hint.
    if (query.size() == 1) {
        showOrUpdateList();
        return;
    }
    QPointer<MentionAutocompleteField> self = this;
    m_debounce = m_timers->singleShot(std::chrono::milliseconds(kDebounceMs), [self, query] {
        if (self)
            fireAndForget(self->fetchSuggestions(query), "[Community]");
    });
}

// Takes the query by value because the coroutine needs it after the await, when the timer callback
// that passed it may be gone.
QCoro::Task<> MentionAutocompleteField::fetchSuggestions(QString query)
{
    // An answered query is reused only while its users are still held; a bare "@" or a failure
    // clears them and forces a new search.
    if (query == m_lastQuery && !m_suggestions.isEmpty()) {
        showOrUpdateList();
        co_return;
    }
    QPointer<MentionAutocompleteField> self = this;
    // If "ma" gets number 1 and "mar" number 2, a late answer to "ma" finds 1 != 2 below and is
    // dropped.
    const quint64 seq = ++m_searchSeq;
    m_loading = true;
    showOrUpdateList();
    std::shared_ptr<ClientCommunityOps> ops = m_ref.read(clientCommunityOpsProvider);
    QJsonArray found;
    bool failed = false;
    try {
        found = co_await ops->searchUsers(query);
    } catch (...) {
        // Only a local flag is set here, since the field may have been destroyed during the await;
        // members wait for the check of self.
        failed = true;
    }
    if (!self)
        co_return;
    ++m_searchesEnded;
    if (seq != m_searchSeq)
        co_return;
    if (failed) {
        m_suggestions.clear();
        m_loading = false;
        hideList();
        co_return;
    }
    m_lastQuery = query;
    QList<QJsonObject> users;
    for (const QJsonValue& v : found) {
        const QJsonObject u = v.toObject();
        // Blocked users are skipped before the cap, so they take none of the five places. A
        // missing flag counts as not blocked.
        if (u.value(QStringLiteral("is_blocked_by_me")).toBool(false))
            continue;
        users.append(u);
        if (users.size() == kMaxSuggestions)
            break;
    }
    m_suggestions = users;
    m_loading = false;
    showOrUpdateList();
}

void MentionAutocompleteField::showOrUpdateList()
{
    // An answer can arrive after the mention ended or focus moved away; it then closes the list
    // instead of reopening it.
    if (!m_active || !m_edit->hasFocus()) {
        hideList();
        return;
    }
    QWidget* host = window();
    if (!m_list) {
        m_list = new MentionSuggestionList(host);
        connect(m_list, &MentionSuggestionList::picked, this, &MentionAutocompleteField::applySuggestion);
    }
    // show() sets the height that placeList needs, so it comes first.
    m_list->show(m_suggestions, m_loading);
    placeList();
}

void MentionAutocompleteField::placeList()
{
    if (!m_list)
        return;
    // Works in window coordinates, as the list is the window's child. In a window 600 high, an
    // editor at 540, 40 high, puts a list of 152 at 584; it would end at 736, so it moves up to
    // 540 - 4 - 152 = 384.
    QPoint at = m_edit->mapTo(window(), QPoint(0, m_edit->height() + kMentionListGap));
    // A field at the bottom of the window (the comments sheet's) opens its list above itself.
    if (at.y() + m_list->height() > window()->height())
        at.setY(m_edit->mapTo(window(), QPoint(0, 0)).y() - kMentionListGap - m_list->height());
    const int w = m_edit->width() > 0 ? m_edit->width() : 280;
    m_list->setGeometry(at.x(), at.y(), w, m_list->height());
}

void MentionAutocompleteField::hideList()
{
    // Deletion is deferred because a pick arrives here from a row's mouse handler, and that row
    // belongs to the list. Clearing m_list makes it count as hidden at once.
    if (m_list)
        m_list->deleteLater();
    m_list = nullptr;
    m_active.reset();
}

// Replaces the text from "@" to the caret: picking "Marco" in "ciao @mar" gives "ciao @marco "
// with the caret at 5 + 7 = 12. Without an active mention or a name nothing changes.
void MentionAutocompleteField::applySuggestion(const QJsonObject& user)
{
    if (!m_active)
        return;
    const QString name = user.value(QStringLiteral("username")).toString().toLower();
    if (name.isEmpty())
        return;
    const auto [at, caret] = *m_active;
    QString t = m_edit->toPlainText();
    const QString inserted = QStringLiteral("@") + name + QLatin1Char(' ');
    t.replace(at, caret - at, inserted);
    m_applying = true;
    m_edit->setPlainText(t);
    // setPlainText sends the caret to the start, so it is put back just after the inserted space.
    QTextCursor c = m_edit->textCursor();
    c.setPosition(at + int(inserted.size()));
    m_edit->setTextCursor(c);
    m_applying = false;
    hideList();
}

// Only observes the editor's events and consumes none. Growing text resizes the editor, and the
// open list follows.
bool MentionAutocompleteField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::FocusOut)
            hideList();
        else if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
            placeList();
    }
    return QWidget::eventFilter(watched, event);
}
