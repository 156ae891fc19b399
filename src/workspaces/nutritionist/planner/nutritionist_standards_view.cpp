/*
 * Shows the diet standards as a column of rows beside an editor, with the dialogs for naming,
 * notices and picking a client. The view keeps no copy of the standards: user actions call the
 * planner, whose changed() signal runs rebuild(), which recreates the rows and picks the editor
 * page. Dialogs answer later through callbacks, so these hold a QPointer to the view and copies of
 * ids and names, and check the view and planner again before acting. Each dialog closes itself
 * before it runs its callback, which leaves the callback free to open the next one.
 */
#include "workspaces/nutritionist/planner/nutritionist_standards_view.h"

#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/styled_text.h"
#include "workspaces/nutritionist/dashboard/nutritionist_client_delegate.h"
#include "workspaces/nutritionist/planner/nutritionist_planner.h"
#include "workspaces/nutritionist/planner/nutritionist_planner_area.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Finds the sheet that hosts the widget and closes it; does nothing when the widget is in no
// sheet. The dialogs here hand their real answer to a callback, so the result value isn't used to
// carry it.
void closeStandardsDialog(QWidget* w, const QVariant& result = true)
{
    if (AppSheet* sheet = AppSheet::of(w))
        sheet->close(result);
}

QString standardsTextButtonStyle(const QColor& text)
{
    // HexArgb writes the colour as #AARRGGBB, so a translucent text colour keeps its alpha in the
    // style sheet.
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 8px 12px;"
                          " font-size: 13px; font-weight: 600; }")
        .arg(text.name(QColor::HexArgb));
}

QPushButton* standardsIconButton(const QString& glyph, const QString& tip, QWidget* parent)
{
    auto* b = new QPushButton(glyph, parent);
    b->setToolTip(tip);
    b->setFixedSize(30, 30);
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 0; font-size: 15px; }"));
    return b;
}

// One standard's row: a tap anywhere but its buttons opens it.
class StandardsRow : public QWidget {
public:
    // May be empty, in which case a tap does nothing. It can lead to rebuild(), which retires this
    // very row while the handler is still running.
    std::function<void()> onTap;
    using QWidget::QWidget;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Qt keeps sending the mouse to the widget that was pressed, so a release can arrive from
        // outside the row; the rect test lets the user cancel a tap by dragging away. The row's
        // buttons accept their own mouse events, so those don't reach this handler.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap)
            onTap();
    }
};

// A client of the pick list: the initial in a circle, the name, a chevron at the right end.
class StandardsClientDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        // The view uses the same painter for the other rows, so the pen, brush, font and render
        // hint set here must be undone by the restore() at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect.adjusted(8, 0, -8, 0);
        if (option.state & QStyle::State_MouseOver) {
            p->setPen(Qt::NoPen);
            p->setBrush(AppColors::withOpacity(AppColors::text, 0.05));
            p->drawRoundedRect(option.rect.adjusted(2, 2, -2, -2), 10, 10);
        }
        // Two roles are read: UserRole holds the client's real name, which may be empty, for the
        // badge, and DisplayRole holds the text to show, which has a fallback.
        const QString name = index.data(Qt::UserRole).toString();
        // QRect::center() rounds down, and the + 1 evens that out: in a row 52 high starting at 0
        // the centre is 25, so the badge runs from 25 - 17 + 1 = 9 to 43 and leaves 9 pixels above
        // and below.
        const QRectF badge(r.left(), r.center().y() - kBadge / 2.0 + 1, kBadge, kBadge);
        NutritionistAvatarPainter::paintInitials(p, badge, name);
        p->setFont(AppTheme::font(14, 600));
        p->setPen(AppColors::text);
        const QRect chevron(r.right() - 16, r.top(), 16, r.height());
        // The name fills the space between badge and chevron. In a row 360 wide starting at 0, the
        // badge ends at 42 and the chevron starts at 335, so the text starts at 54 and is 335 - 42
        // - 20 = 273 wide, ending 8 pixels before the chevron. The 20 is the 12 of the left gap
        // plus those 8.
        const QRect text(int(badge.right()) + 12, r.top(), chevron.left() - int(badge.right()) - 20,
                         r.height());
        // A name too long for that width is cut with an ellipsis, so it can't run into the
        // chevron.
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                    p->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(),
                                                Qt::ElideRight, text.width()));
        p->setPen(AppColors::textSecondary);
        p->drawText(chevron, Qt::AlignCenter, QStringLiteral("\u203A"));
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Only the height matters: the list stretches each item to the width of its viewport. The
        // badge, at 34, has to fit within it.
        return {0, 52};
    }

    static constexpr int kBadge = 34;
};

} // namespace

// Asks for a name and passes it, trimmed, to done. The text argument prefills the field: empty for
// a new standard, the current name for a rename. Cancelling closes the dialog without calling
// done.
NutritionistTemplateNameDialog::NutritionistTemplateNameDialog(const QString& title, const QString& text, const QString& okText,
                                                               std::function<void(const QString&)> done, QWidget* parent)
    : PlannerDialogFrame(parent)
{
    setObjectName(QStringLiteral("templateNameDialog"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(12);
    col->addWidget(StyledText::label(title, 17, 700, AppColors::text, this,
                                     StyledText::Option::paletteColour));
    m_field = new QLineEdit(text, this);
    m_field->setObjectName(QStringLiteral("templateName"));
    m_field->setPlaceholderText(QStringLiteral("Nome (es. \"Dieta dimagrimento\")"));
    col->addWidget(m_field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Annulla"), this);
    m_cancel->setStyleSheet(standardsTextButtonStyle(AppColors::textSecondary));
    m_ok = new QPushButton(okText, this);
    m_ok->setStyleSheet(standardsTextButtonStyle(AppColors::primary));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    col->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] { closeStandardsDialog(this); });
    // The name is read before the sheet closes, and done runs after, because it may open a notice
    // in its turn. An empty name is passed on too, so the callback has to handle it. The OK button
    // and the Enter key share this one path.
    auto accept = [this, done] {
        const QString name = m_field->text().trimmed();
        closeStandardsDialog(this);
        if (done)
            done(name);
    };
    connect(m_ok, &QPushButton::clicked, this, accept);
    connect(m_field, &QLineEdit::returnPressed, this, accept);
    m_field->setFocus();
}

// Shows a message that can only be acknowledged. It has no callback: whoever opens it has already
// stopped what it was doing, and the user starts the action again.
NutritionistNoticeDialog::NutritionistNoticeDialog(const QString& title, const QString& text, QWidget* parent)
    : PlannerDialogFrame(parent)
{
    setObjectName(QStringLiteral("noticeDialog"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(12);
    col->addWidget(StyledText::label(QStringLiteral("\u26A0\uFE0F  ") + title, 17, 700,
                                     AppColors::text, this, StyledText::Option::paletteColour));
    m_message = StyledText::label(text, 13, 400, AppColors::textSecondary, this,
                                  StyledText::Option::paletteColour);
    m_message->setWordWrap(true);
    col->addWidget(m_message);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setStyleSheet(standardsTextButtonStyle(AppColors::primary));
    buttons->addWidget(m_ok);
    col->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] { closeStandardsDialog(this); });
}

// Lists the clients and passes the chosen one to done. The model gets one row per entry of
// m_clients in the same order, and neither changes afterwards, so a row number is also an index
// into m_clients.
NutritionistClientPickDialog::NutritionistClientPickDialog(const QString& title, QList<NutritionistClientRow> clients,
                                                           std::function<void(const NutritionistClientRow&)> done,
                                                           QWidget* parent)
    : PlannerDialogFrame(parent)
    , m_clients(std::move(clients))
    , m_done(std::move(done))
{
    setObjectName(QStringLiteral("clientPickDialog"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(12);
    col->addWidget(StyledText::label(title, 17, 700, AppColors::text, this,
                                     StyledText::Option::paletteColour));
    auto* model = new QStandardItemModel(this);
    // Walks the member, since the constructor's own parameter has already been moved from.
    for (const NutritionistClientRow& c : m_clients) {
        auto* item = new QStandardItem(c.name.isEmpty() ? QStringLiteral("Cliente") : c.name);
        // The badge's letter comes from the name itself: "?" when it is empty.
        item->setData(c.name, Qt::UserRole);
        model->appendRow(item);
    }
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("clientPickList"));
    m_list->setModel(model);
    // Standard items are editable by default, so without this a double click would open a text
    // editor on the client's name.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view doesn't take ownership of a delegate, so it is given the list as parent to be
    // deleted with it.
    m_list->setItemDelegate(new StandardsClientDelegate(m_list));
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFixedSize(360, 420);
    col->addWidget(m_list);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& i) { choose(i.row()); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Annulla"), this);
    cancel->setStyleSheet(standardsTextButtonStyle(AppColors::textSecondary));
    buttons->addWidget(cancel);
    col->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { closeStandardsDialog(this); });
}

void NutritionistClientPickDialog::choose(int row)
{
    // Covers the row of -1 that an invalid index gives.
    if (row < 0 || row >= m_clients.size())
        return;
    // The client and the callback are copied out first, so that nothing after the close depends on
    // this dialog's members.
    const NutritionistClientRow chosen = m_clients[row];
    auto done = m_done;
    closeStandardsDialog(this);
    if (done)
        done(chosen);
}

// Builds the fixed parts once: the header with the add button, the empty column for the rows and
// the two editor pages. What depends on the planner's data is filled in by rebuild(), which is
// called at the end and again on each changed(). The client list is taken as a function so that it
// can be asked for when it is needed.
NutritionistStandardsView::NutritionistStandardsView(ProviderContainer& container, NutritionistPlanner* planner,
                                                     std::function<QList<NutritionistClientRow>()> clients, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_planner(planner)
    , m_clients(std::move(clients))
{
    setObjectName(QStringLiteral("dietStandardsView"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* column = new QWidget(this);
    column->setFixedWidth(280);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(12, 12, 12, 12);
    auto* head = new QHBoxLayout;
    head->addWidget(StyledText::label(QStringLiteral("\U0001F4D6"), 16, 400, AppColors::text,
                                      column, StyledText::Option::paletteColour));
    head->addWidget(StyledText::label(QStringLiteral("Standard Dieta"), 16, 700, AppColors::text,
                                      column, StyledText::Option::paletteColour),
                    1);
    m_add = standardsIconButton(QStringLiteral("\u2795"), QStringLiteral("Nuovo standard"), column);
    m_add->setObjectName(QStringLiteral("newStandard"));
    head->addWidget(m_add);
    col->addLayout(head);
    auto* rule = new QWidget(column);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::withOpacity(AppColors::text, 0.1).name(QColor::HexArgb)));
    col->addWidget(rule);
    // The rows have a layout of their own, so rebuild() can replace them without touching the
    // header; the stretch after it keeps them at the top.
    m_rowColumn = new QVBoxLayout;
    m_rowColumn->setSpacing(6);
    col->addLayout(m_rowColumn);
    col->addStretch(1);
    row->addWidget(column);

    // The order of the pages matters, because rebuild() selects them by index: 0 is the
    // placeholder and 1 the open standard.
    m_editor = new QStackedWidget(this);
    auto* placeholder = new QWidget(m_editor);
    auto* pcol = new QVBoxLayout(placeholder);
    pcol->setAlignment(Qt::AlignCenter);
    pcol->addWidget(StyledText::label(QStringLiteral("\U0001F4D6"), 36, 400, AppColors::text,
                                      placeholder, StyledText::Option::paletteColour),
                    0, Qt::AlignHCenter);
    m_placeholderTitle = StyledText::label(QString(), 17, 700, AppColors::text, placeholder,
                                           StyledText::Option::paletteColour);
    m_placeholderTitle->setObjectName(QStringLiteral("standardsPlaceholder"));
    pcol->addWidget(m_placeholderTitle, 0, Qt::AlignHCenter);
    pcol->addWidget(
        StyledText::label(
            QStringLiteral("Componi la dieta con il drag-and-drop, poi assegnala al cliente."), 13,
            400, AppColors::textSecondary, placeholder, StyledText::Option::paletteColour),
        0, Qt::AlignHCenter);
    m_editor->addWidget(placeholder);
    auto* scroll = new QScrollArea(m_editor);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent because scroll->setWidget() below takes ownership.
    auto* open = new QWidget;
    auto* ocol = new QVBoxLayout(open);
    auto* card = new QWidget(open);
    card->setObjectName(QStringLiteral("standardHeader"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The selector names this widget only, so the labels and the button inside don't inherit the
    // background and the rounded corners.
    card->setStyleSheet(QStringLiteral("#standardHeader { background: %1; border-radius: 14px; }")
                            .arg(AppColors::withOpacity(AppColors::text, 0.05).name(QColor::HexArgb)));
    auto* crow = new QHBoxLayout(card);
    auto* names = new QVBoxLayout;
    names->addWidget(StyledText::label(QStringLiteral("STANDARD"), 10, 700, AppColors::primary,
                                       card, StyledText::Option::paletteColour));
    m_openName = StyledText::label(QString(), 17, 700, AppColors::text, card,
                                   StyledText::Option::paletteColour);
    m_openName->setObjectName(QStringLiteral("openStandardName"));
    names->addWidget(m_openName);
    crow->addLayout(names, 1);
    m_assign = new QPushButton(QStringLiteral("\U0001F464 Assegna a cliente"), card);
    m_assign->setObjectName(QStringLiteral("assignStandard"));
    crow->addWidget(m_assign);
    ocol->addWidget(card);
    m_area = new NutritionistPlannerArea(container, planner, open);
    ocol->addWidget(m_area);
    scroll->setWidget(open);
    m_editor->addWidget(scroll);
    row->addWidget(m_editor, 1);

    connect(m_add, &QPushButton::clicked, this, &NutritionistStandardsView::createNewTemplate);
    connect(m_assign, &QPushButton::clicked, this, &NutritionistStandardsView::assignTemplateToClient);
    connect(planner, &NutritionistPlanner::changed, this, &NutritionistStandardsView::rebuild);
    // Runs after the widgets it fills exist, and gives the first display without waiting for a
    // signal.
    rebuild();
}

QString NutritionistStandardsView::placeholderText() const
{
    return m_placeholderTitle->text();
}

// Redraws everything that depends on the planner: it throws the old rows away, makes one per
// standard, or a hint when there are none, then sets the editor page and the title. The rows are
// not updated in place, so no pointer to a row may be kept across a call.
void NutritionistStandardsView::rebuild()
{
    if (!m_planner)
        return;
    for (QWidget* w : m_rows) {
        // The call may come from a tap on one of these rows, through openTemplate() and changed(),
        // so deleting at once would destroy a widget whose event handler is still running. Hiding
        // it takes it out of the layout until the event loop deletes it.
        w->hide();
        w->deleteLater();
    }
    m_rows.clear();
    const QList<PlannerDietTemplate>& templates = m_planner->data().dietTemplates;
    if (templates.isEmpty()) {
        auto* none = new QWidget(m_rowColumn->parentWidget());
        auto* ncol = new QVBoxLayout(none);
        ncol->addWidget(StyledText::label(QStringLiteral("Nessuno standard creato."), 13, 600,
                                          AppColors::text, none,
                                          StyledText::Option::paletteColour));
        auto* hint = StyledText::label(
            QStringLiteral("Crea uno standard per riutilizzarlo su più clienti."), 12, 400,
            AppColors::textSecondary, none, StyledText::Option::paletteColour);
        hint->setWordWrap(true);
        ncol->addWidget(hint);
        m_rowColumn->addWidget(none);
        none->show();
        // The hint is kept with the rows, so the next rebuild clears it too.
        m_rows << none;
    }
    const std::optional<QString> openId = m_planner->editingTemplateId;
    for (const PlannerDietTemplate& t : templates) {
        auto* rowWidget = new StandardsRow(m_rowColumn->parentWidget());
        rowWidget->setObjectName(QStringLiteral("standard_") + t.id);
        rowWidget->setAttribute(Qt::WA_StyledBackground);
        // With no standard open the optional is empty and equals no id, so no row is highlighted.
        const bool isOpen = openId == t.id;
        // The selector repeats the object name set above; the two must stay the same for the
        // background to show.
        rowWidget->setStyleSheet(QStringLiteral("#standard_%1 { background: %2; border-radius: 10px; }")
                                     .arg(t.id, isOpen ? AppColors::withOpacity(AppColors::primary, 0.16).name(QColor::HexArgb)
                                                       : AppColors::withOpacity(AppColors::text, 0.04).name(QColor::HexArgb)));
        auto* r = new QHBoxLayout(rowWidget);
        r->setContentsMargins(10, 6, 6, 6);
        r->addWidget(StyledText::label(QStringLiteral("\U0001F37D\uFE0F"), 15, 400, AppColors::text,
                                       rowWidget, StyledText::Option::paletteColour));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(StyledText::label(t.name, 13, 600,
                                           isOpen ? AppColors::primary : AppColors::text, rowWidget,
                                           StyledText::Option::paletteColour));
        texts->addWidget(StyledText::label(
            QStringLiteral("%1 alimenti assegnati").arg(plannerrules::foodCount(t.weeklyPlan)), 11,
            400, AppColors::textSecondary, rowWidget, StyledText::Option::paletteColour));
        r->addLayout(texts, 1);
        QPushButton* rename = standardsIconButton(QStringLiteral("\u270F\uFE0F"), QStringLiteral("Rinomina"), rowWidget);
        rename->setObjectName(QStringLiteral("renameStandard"));
        QPushButton* remove = standardsIconButton(QStringLiteral("\U0001F5D1"), QStringLiteral("Elimina"), rowWidget);
        remove->setObjectName(QStringLiteral("deleteStandard"));
        r->addWidget(rename);
        r->addWidget(remove);
        // Copied for the lambdas below, because t refers to a list entry that may be gone by the
        // time a button is pressed.
        const QString id = t.id;
        rowWidget->onTap = [this, id] {
            if (m_planner)
                m_planner->openTemplate(id);
        };
        connect(rename, &QPushButton::clicked, this, [this, id] { renameTemplate(id); });
        connect(remove, &QPushButton::clicked, this, [this, id] { deleteTemplate(id); });
        m_rowColumn->addWidget(rowWidget);
        // A widget created under a parent that is already visible starts out hidden.
        rowWidget->show();
        m_rows << rowWidget;
    }
    // Null when nothing is open, and then the placeholder page is chosen. The title tells an empty
    // list from one where nothing is selected yet.
    const PlannerDietTemplate* open = m_planner->editingTemplate();
    m_placeholderTitle->setText(templates.isEmpty() ? QStringLiteral("Crea il tuo primo standard")
                                                    : QStringLiteral("Seleziona uno standard"));
    m_editor->setCurrentIndex(open ? 1 : 0);
    if (open)
        m_openName->setText(open->name);
}

// Asks for a name and creates the standard with it. An empty name ends without a message, and a
// name already in use, whatever its case, opens a notice. On success the planner opens the new
// standard and emits changed(), so this view redraws without a call from here.
void NutritionistStandardsView::createNewTemplate()
{
    QPointer<NutritionistStandardsView> self(this);
    openPlannerDialog(this, new NutritionistTemplateNameDialog(QStringLiteral("Nuovo standard dieta"), QString(),
                                                               QStringLiteral("Crea"), [self](const QString& name) {
                                                                   if (!self || !self->m_planner || name.isEmpty())
                                                                       return;
                                                                   if (self->m_planner->templateNameExists(name)) {
                                                                       openPlannerDialog(self, new NutritionistNoticeDialog(
                                                                           QStringLiteral("Nome già esistente"),
                                                                           QStringLiteral("Esiste già uno standard dieta chiamato \"%1\". Scegli un nome diverso.").arg(name)));
                                                                       return;
                                                                   }
                                                                   // The clock is read when the name is confirmed, not
                                                                   // when the dialog opens; the planner builds the
                                                                   // standard's id from this time, for example
                                                                   // "tpl_1000" for 1000 ms.
                                                                   const qint64 now = self->m_container.read(clockProvider)->nowMs();
                                                                   self->m_planner->createTemplate(name, now);
                                                               }));
}

void NutritionistStandardsView::renameTemplate(const QString& id)
{
    if (!m_planner)
        return;
    // Stays empty when the id is no longer in the list, and the field then starts blank.
    QString current;
    for (const PlannerDietTemplate& t : m_planner->data().dietTemplates)
        if (t.id == id)
            current = t.name;
    QPointer<NutritionistStandardsView> self(this);
    openPlannerDialog(this, new NutritionistTemplateNameDialog(QStringLiteral("Rinomina standard"), current, QStringLiteral("Salva"),
                                                               [self, id](const QString& name) {
                                                                   if (!self || !self->m_planner || name.isEmpty())
                                                                       return;
                                                                   // The id is passed as the exception, so saving the
                                                                   // name unchanged, or changing only its case, as from
                                                                   // "dieta" to "Dieta", is not taken for a duplicate.
                                                                   if (self->m_planner->templateNameExists(name, id)) {
                                                                       openPlannerDialog(self, new NutritionistNoticeDialog(
                                                                           QStringLiteral("Nome già esistente"),
                                                                           QStringLiteral("Esiste già uno standard dieta chiamato \"%1\". Scegli un nome diverso.").arg(name)));
                                                                       return;
                                                                   }
                                                                   self->m_planner->renameTemplate(id, name);
                                                               }));
}

// Asks before deleting. Clients keep their diets because assigning copies the plan into their
// draft, and the planner's delete removes only the standard itself.
void NutritionistStandardsView::deleteTemplate(const QString& id)
{
    if (!m_planner)
        return;
    QString name;
    for (const PlannerDietTemplate& t : m_planner->data().dietTemplates)
        if (t.id == id)
            name = t.name;
    ConfirmRequest ask;
    ask.title = QStringLiteral("Elimina standard");
    ask.message = QStringLiteral("Vuoi eliminare lo standard \"%1\"? Le diete già assegnate ai clienti non verranno toccate.").arg(name);
    ask.confirmText = QStringLiteral("\U0001F5D1 Elimina");
    ask.destructive = true;
    QPointer<NutritionistStandardsView> self(this);
    // The answer comes later, so the id is captured by value: the reference received here belongs
    // to a button's handler that a rebuild may have destroyed by then.
    openConfirm(this, ask, [self, id](bool yes) {
        if (yes && self && self->m_planner)
            self->m_planner->deleteTemplate(id);
    });
}

// Copies the open standard into a client's draft. The steps are picking the client, confirming if
// that client's draft already has foods, then copying; leaving at any step changes nothing.
void NutritionistStandardsView::assignTemplateToClient()
{
    const PlannerDietTemplate* open = m_planner ? m_planner->editingTemplate() : nullptr;
    if (!open)
        return;
    // The clients are asked for at each click, so the dialog shows the current list. A missing
    // function counts as no clients.
    const QList<NutritionistClientRow> clients = m_clients ? m_clients() : QList<NutritionistClientRow>{};
    if (clients.isEmpty()) {
        if (OverlayHost* host = OverlayHost::of(this))
            host->showSnack(QStringLiteral("Nessun cliente disponibile."), false, 4000);
        return;
    }
    // Copied because open points into the planner's list, which can change while the dialogs are
    // up.
    const QString templateId = open->id, templateName = open->name;
    QPointer<NutritionistStandardsView> self(this);
    // Shared by the direct path and the confirmed one. It captures no reference, so it can outlive
    // this call and be copied into the confirmation.
    auto copy = [self, templateId, templateName](const QString& clientId, const QString& clientName) {
        if (!self || !self->m_planner)
            return;
        self->m_planner->assignTemplateToClient(templateId, clientId);
        if (OverlayHost* host = OverlayHost::of(self))
            host->showSnack(QStringLiteral("\"%1\" copiato nella dieta di %2.").arg(templateName, clientName), false, 4000);
    };
    openPlannerDialog(this,
                      new NutritionistClientPickDialog(
                          QStringLiteral("Assegna \"%1\"").arg(templateName), clients,
                          [self, copy](const NutritionistClientRow& row) {
                              if (!self || !self->m_planner || row.id.isEmpty())
                                  return;
                              const QString clientName = row.name.isEmpty() ? QStringLiteral("cliente") : row.name;
                              // value() returns an empty plan for a client without a draft and
                              // doesn't insert one. So a client with no draft and one whose draft
                              // has no foods both count 0 and are filled without a question; a
                              // single food is enough to ask.
                              if (plannerrules::foodCount(self->m_planner->data().clientDrafts.value(row.id)) == 0) {
                                  copy(row.id, clientName);
                                  return;
                              }
                              ConfirmRequest ask;
                              ask.title = QStringLiteral("Sovrascrivere la dieta?");
                              ask.message = clientName + QStringLiteral(" ha già una dieta in bozza. Vuoi sostituirla con lo standard?");
                              ask.confirmText = QStringLiteral("Sostituisci");
                              // row refers to a local of the pick dialog's choose(), which has
                              // returned by the time the confirmation is answered, so the id is
                              // copied.
                              const QString id = row.id;
                              openConfirm(self, ask, [copy, id, clientName](bool yes) {
                                  if (yes)
                                      copy(id, clientName);
                              });
                          }),
                      420);
}
