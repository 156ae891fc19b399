// The panel's section contents: the body-composition form, the goals stand-in, the charts and
// the notes.
#include "kit/styled_text.h"
#include "workspaces/nutritionist/client/nutritionist_client_panel.h"
#include "workspaces/nutritionist/client/nutritionist_goals_diet.h"

#include "core/net/user_error_text.h"
#include "core/theme/theme.h"
#include "core/utils/number_parse.h"
#include "kit/busy_button.h"
#include "kit/progress_ring.h"
#include "workspaces/nutritionist/client/nutritionist_client_charts.h"
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_screen.h"
#include "workspaces/nutritionist/nutritionist_provider.h"
#include "workspaces/nutritionist/nutritionist_service.h"
#include "workspaces/nutritionist/nutritionist_service_provider.h"
#include "workspaces/nutritionist/planner/nutritionist_planner_area.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The role holds the note's whole JSON object, not just its id. showNotes stores it on the item,
// and tapNote reads id, title and content back from it.
constexpr int kNoteIdRole = Qt::UserRole + 1;
// Shared by the delegate's size hint and by the list height computed in showNotes. The two must
// agree or the list, which shows no vertical scroll bar, would cut rows off or leave a blank
// strip: 3 notes give 120 pixels.
constexpr int kNoteRowHeight = 40;

// Fields of one width side by side, wrapping onto further lines when the width is short.
class BodyFieldFlow : public QWidget {
public:
    explicit BodyFieldFlow(QWidget* parent)
        : QWidget(parent)
    {
    }
    // Records the widget without placing or reparenting it; the order of calls is the order on
    // screen. Positions are applied at the next resize or layout request.
    void add(QWidget* w) { m_items << w; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    // The width is 4 * (150 + 12) = 648. The fourth field starts at 486 and ends at 636, so at the
    // preferred width all four stand on one line.
    QSize sizeHint() const override { return {4 * (kWidth + kGap), place(4 * (kWidth + kGap), false)}; }
    // The minimum height follows the current width, so a narrow flow that has wrapped asks for the
    // height of all its lines rather than of one.
    QSize minimumSizeHint() const override { return {kWidth, heightForWidth(std::max(kWidth, width()))}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }
    bool event(QEvent* e) override
    {
        // A field's error line shown or hidden: the rows move.
        if (e->type() == QEvent::LayoutRequest) {
            // The flow's own width may not have changed, in which case no resize event comes, so
            // the fields are placed again here from their new size hints.
            place(width(), true);
            // The total height may have changed with the rows, and the parent layout has to ask
            // for it again.
            updateGeometry();
        }
        return QWidget::event(e);
    }

private:
    static constexpr int kWidth = 150;
    static constexpr int kGap = 12;
    // Measures and places with the same walk, so the height reported to the layout matches where
    // the fields end up; with apply false nothing moves. At width 500 the fields start at 0, 162
    // and 324; the fourth would end at 636, so it opens a second line. With no fields the height
    // is 0.
    int place(int width, bool apply) const
    {
        int x = 0, y = 0, rowH = 0;
        for (QWidget* w : m_items) {
            const int h = w->sizeHint().height();
            // The test on x keeps the first field of a line where it is even when the width is
            // under 150; otherwise a narrow flow would begin with a blank line.
            if (x > 0 && x + kWidth > width) {
                x = 0;
                y += rowH + 8;
                rowH = 0;
            }
            if (apply)
                w->setGeometry(x, y, kWidth, h);
            x += kWidth + kGap;
            // The tallest field sets the line's height, so a field grown by its error text pushes
            // the next line down instead of overlapping it.
            rowH = std::max(rowH, h);
        }
        return y + rowH;
    }
    QList<QWidget*> m_items;
};

// A note's row: a short grey bar, the title on one line, the close control at the right end.
class NoteRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, kNoteRowHeight}; }
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Trimming 3 pixels above and below turns the 40 pixel row into a 34 pixel card and leaves
        // a 6 pixel gap between neighbouring notes.
        const QRect r = opt.rect.adjusted(0, 3, 0, -3);
        p->setPen(Qt::NoPen);
        p->setBrush(AppColors::white(0.03));
        p->drawRoundedRect(QRectF(r), 8, 8);
        p->setBrush(AppColors::grey600);
        p->drawRoundedRect(QRectF(r.left() + 10, r.center().y() - 8, 3, 16), 1.5, 1.5);
        p->setFont(AppTheme::font(13, 500));
        p->setPen(AppColors::text);
        // The 22 pixels on the left clear the grey bar, and the 36 on the right are kept for the
        // cross. A card 300 wide leaves 242 for the title, which is elided beyond that.
        const QRect text(r.left() + 22, r.top(), r.width() - 22 - 36, r.height());
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(p->font()).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        p->setPen(QPen(AppColors::grey500, 1.6, Qt::SolidLine, Qt::RoundCap));
        // Centre of the cross, 18 pixels in from the right edge, the middle of the 36 left free by
        // the title. It is drawing only; the choice to close reaches tapNote as its flag.
        const QPointF c(r.right() - 18, r.center().y());
        p->drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
        p->drawLine(c + QPointF(-4, 4), c + QPointF(4, -4));
        p->restore();
    }
};

QWidget* chartCard(const QString& caption, QWidget* toggle, QStackedWidget* area, QWidget* parent)
{
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("chartCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The object name in the selector keeps the background off the child widgets, and the ARGB
    // form of the colour keeps its alpha, which the default colour name drops.
    card->setStyleSheet(QStringLiteral("QWidget#chartCard { background: %1; border-radius: 12px; }")
                            .arg(AppColors::white(0.03).name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 12, 12);
    col->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->addWidget(StyledText::label(caption, 13, 700, AppColors::text, card));
    row->addStretch(1);
    // The toggle is optional: the diet card passes null and shows its caption alone.
    if (toggle)
        row->addWidget(toggle);
    col->addLayout(row);
    area->setParent(card);
    // A fixed height keeps the card the same size when its area switches between the text and the
    // chart.
    area->setFixedHeight(160);
    col->addWidget(area);
    return card;
}

} // namespace

QWidget* NutritionistClientPanel::buildBodyCompositionForm()
{
    auto* box = new QWidget(this);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* flow = new BodyFieldFlow(box);
    const std::pair<const char*, const char*> defs[] = {{"Peso (kg) *", "bodyWeight"},
                                                        {"Grasso corporeo %", "bodyFatPct"},
                                                        {"Massa grassa (kg)", "bodyFatMass"},
                                                        {"Massa magra (kg)", "bodyLeanMass"}};
    // The order of defs is a contract with recordMeasurement, which reads m_body by index: 0
    // weight, 1 fat percentage, 2 fat mass, 3 lean mass. Entries are appended, so this builder is
    // meant to run once per panel.
    for (int i = 0; i < 4; ++i) {
        NutritionistInput in = nutritionistInput(QString::fromUtf8(defs[i].first), QString::fromLatin1(defs[i].second), flow);
        flow->add(in.box);
        m_body << in;
    }
    col->addWidget(flow);
    m_record = nutritionistBusyButton(QStringLiteral("Registra Misurazione"), QStringLiteral("recordMeasurement"), this,
                                      [this] { return recordMeasurement(); }, box);
    col->addWidget(m_record, 0, Qt::AlignRight);
    return box;
}

// Checks the weight first, then the three optional fields, and sends nothing unless all of them
// pass. Only a successful write leads to the toast and the reload.
QCoro::Task<> NutritionistClientPanel::recordMeasurement()
{
    QPointer<NutritionistClientPanel> self = this;
    // A copy held by the coroutine itself, so that the code after the await works on locals and
    // does not read a member of a panel that may be gone by then.
    QPointer<NutritionistDashboardScreen> dashboard = m_dashboard;
    if (!dashboard || !dashboard->state().selectedClientId)
        co_return;
    // The client shown at the press, whatever is selected when the answer comes.
    const QString clientId = *dashboard->state().selectedClientId;
    // Missing, unreadable, zero and negative weights all end in the same toast, before the other
    // fields are looked at.
    const std::optional<double> weight = parseDecimal(m_body[0].edit->text());
    if (!weight || *weight <= 0) {
        dashboard->toast(QStringLiteral("Il peso è obbligatorio"));
        co_return;
    }
    nutritionistClearError(m_body[0]);
    std::optional<double> extra[3];
    bool ok = true;
    // The loop doesn't stop at the first bad field, and the read comes before the && so it is not
    // short-circuited: one press checks all three. Field i goes to extra[i - 1], so field 1 fills
    // extra[0].
    for (int i = 1; i < 4; ++i) {
        const NutritionistNumberRead r = nutritionistReadNumber(m_body[i], QStringLiteral("Inserisci un numero (es. 18,5)"));
        ok = ok && r.ok;
        extra[i - 1] = r.value;
    }
    if (!ok)
        co_return;
    const std::shared_ptr<NutritionistService> service = dashboard->container().read(nutritionistServiceProvider);
    const double kg = *weight;
    const std::optional<double> fatPct = extra[0], fatMass = extra[1], leanMass = extra[2];
    // The captures are copies, and the shared pointer keeps the service alive during the call. A
    // coroutine lambda finds its captures in the closure object, so write stays a named local that
    // lasts until the await below has finished.
    const auto write = [service, clientId, kg, fatPct, fatMass, leanMass]() -> QCoro::Task<> {
        co_await service->addBodyComposition(clientId, kg, fatPct, fatMass, leanMass);
    };
    const bool saved = co_await nutritionistWrite(dashboard, write);
    if (!saved)
        co_return;
    dashboard->toast(QStringLiteral("Composizione corporea registrata!"));
    // Uses the id taken at the press. The reload is started without being awaited, so this task
    // ends without waiting for it.
    fireAndForget(dashboard->selectClient(clientId), "[Nutritionist]");
}

QWidget* NutritionistClientPanel::buildGoalsDietContent()
{
    // Without a dashboard the section gets an empty widget and m_goalsDiet stays null, so callers
    // of goalsDiet() have to allow for null.
    if (!m_dashboard)
        return new QWidget(this);
    m_goalsDiet = new NutritionistGoalsDiet(m_dashboard, this);
    return m_goalsDiet;
}

QWidget* NutritionistClientPanel::buildChartsContent()
{
    auto* box = new QWidget(this);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    // The first string of each pair is the value handed to setChartPeriod and compared with the
    // state; the second is just the label. Translating a label must leave the value alone.
    m_period = new NutritionistSegments(
        {{QStringLiteral("week"), QStringLiteral("Sett")}, {QStringLiteral("month"), QStringLiteral("Mese")},
         {QStringLiteral("year"), QStringLiteral("Anno")}},
        box);
    m_period->setObjectName(QStringLiteral("periodToggle"));
    // A tap passes the value to the dashboard. The dashboard's state is the source for the
    // highlight, which refreshCharts copies back into both toggles.
    connect(m_period, &NutritionistSegments::tapped, this, [this](const QString& v) {
        if (m_dashboard)
            m_dashboard->setChartPeriod(v);
    });
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(m_period);
    col->addLayout(top);
    m_weightTab =
        new NutritionistSegments({{QStringLiteral("weight"), QStringLiteral("Peso")},
                                  {QStringLiteral("bodyfat"), QStringLiteral("Massa grassa")},
                                  {QStringLiteral("composition"), QStringLiteral("Composizione")}},
                                 box);
    m_weightTab->setObjectName(QStringLiteral("weightTabToggle"));
    connect(m_weightTab, &NutritionistSegments::tapped, this, [this](const QString& v) {
        if (m_dashboard)
            m_dashboard->setWeightTab(v);
    });
    // Builds a two-page area: page 0 the text, page 1 the chart. refreshCharts and the area text
    // getters depend on those indexes. The label comes back through the reference, so the caller's
    // member is set by the call.
    auto makeArea = [box](QLabel*& text, QWidget* chart) {
        auto* area = new QStackedWidget(box);
        text =
            StyledText::label(QStringLiteral("Caricamento..."), 12, 500, AppColors::grey500, area);
        text->setAlignment(Qt::AlignCenter);
        area->addWidget(text);
        chart->setParent(area);
        area->addWidget(chart);
        return area;
    };
    // Both charts must exist before makeArea runs, since it moves the chart it is given into the
    // stack.
    m_line = new NutritionistLineChart(box);
    m_bars = new NutritionistBarChart(box);
    m_weightArea = makeArea(m_weightText, m_line);
    m_dietArea = makeArea(m_dietText, m_bars);
    col->addWidget(chartCard(QStringLiteral("Andamento Peso"), m_weightTab, m_weightArea, box));
    col->addWidget(chartCard(QStringLiteral("Costanza Dieta"), nullptr, m_dietArea, box));
    return box;
}

// Brings toggles and both areas in line with the dashboard's state, and can be repeated at will
// once buildChartsContent has created the widgets.
void NutritionistClientPanel::refreshCharts()
{
    if (!m_dashboard)
        return;
    const NutritionistDashboardState& st = m_dashboard->state();
    m_period->setCurrent(st.chartPeriod);
    m_weightTab->setCurrent(st.weightTab);
    // The area's text by the stored answer; "" shows the chart.
    auto areaText = [](const std::optional<QJsonObject>& answer) {
        // No stored answer means it is still awaited. An answer whose data is absent, not an array
        // or empty counts as having nothing to show.
        if (!answer)
            return QStringLiteral("Caricamento...");
        if (answer->value(QLatin1String("data")).toArray().isEmpty())
            return QStringLiteral("Nessun dato disponibile");
        return QString();
    };
    const QString weightText = areaText(st.weightHistory);
    m_weightText->setText(weightText);
    m_weightArea->setCurrentIndex(weightText.isEmpty() ? 1 : 0);
    // An empty text proves that the answer is present, which is what allows the dereference. The
    // chosen tab decides both which field is plotted and the line's colour. In the other cases the
    // chart keeps its former data, hidden behind the text page.
    if (weightText.isEmpty())
        m_line->setData(nutritionistcharts::plottedValues(st.weightHistory->value(QLatin1String("data")).toArray(),
                                                          nutritionistcharts::lineKey(st.weightTab)),
                        nutritionistcharts::lineColor(st.weightTab));
    const QString dietText = areaText(st.dietConsistency);
    m_dietText->setText(dietText);
    m_dietArea->setCurrentIndex(dietText.isEmpty() ? 1 : 0);
    if (dietText.isEmpty())
        m_bars->setValues(nutritionistcharts::dietScores(st.dietConsistency->value(QLatin1String("data")).toArray()));
}

QString NutritionistClientPanel::weightAreaText() const
{
    // Goes by the page in front rather than by the label, so the result matches what the user
    // sees.
    return m_weightArea->currentIndex() == 0 ? m_weightText->text() : QString();
}

QString NutritionistClientPanel::dietAreaText() const
{
    return m_dietArea->currentIndex() == 0 ? m_dietText->text() : QString();
}

QWidget* NutritionistClientPanel::buildNotesContent()
{
    auto* box = new QWidget(this);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* editor = new QWidget(box);
    editor->setObjectName(QStringLiteral("noteEditor"));
    editor->setAttribute(Qt::WA_StyledBackground);
    editor->setStyleSheet(QStringLiteral("QWidget#noteEditor { background: %1; border-radius: 12px; }"
                                         " QLineEdit { background: transparent; border: none; color: %2; }")
                              .arg(AppColors::white(0.04).name(QColor::HexArgb), AppColors::text.name()));
    auto* ed = new QVBoxLayout(editor);
    ed->setContentsMargins(12, 8, 12, 8);
    ed->setSpacing(2);
    // The editor's two texts are the dashboard's: they outlive a change of client.
    QLineEdit* title = m_dashboard->textField(0);
    QLineEdit* content = m_dashboard->textField(1);
    title->setParent(editor);
    title->setObjectName(QStringLiteral("noteTitle"));
    title->setPlaceholderText(QStringLiteral("Titolo..."));
    title->setFont(AppTheme::font(15, 700));
    // Changing a widget's parent hides it, so each of the two fields has to be shown again after
    // the move.
    title->show();
    content->setParent(editor);
    content->setObjectName(QStringLiteral("noteContent"));
    content->setPlaceholderText(QStringLiteral("Contenuto..."));
    content->setFont(AppTheme::font(13));
    content->show();
    ed->addWidget(title);
    ed->addWidget(content);
    col->addWidget(editor);
    m_addNote = nutritionistBusyButton(QStringLiteral("+ Aggiungi"), QStringLiteral("addNote"), this,
                                       [this] { return saveNote(); }, box);
    m_addNote->setFixedHeight(32);
    col->addWidget(m_addNote, 0, Qt::AlignRight);
    // Pages are addressed by number, so the order of the addWidget calls matters: 0 spinner, 1
    // error, 2 empty, 3 list. showNotes selects by these numbers and notesState names them.
    m_notesStack = new QStackedWidget(box);
    auto* spinnerBox = new QWidget(m_notesStack);
    auto* spinnerRow = new QHBoxLayout(spinnerBox);
    auto* ring = new ProgressRing(spinnerBox);
    ring->setDiameter(20);
    ring->setColor(AppColors::primary);
    spinnerRow->addWidget(ring, 0, Qt::AlignCenter);
    m_notesStack->addWidget(spinnerBox);
    for (const char* text : {"Errore", "Nessuna nota"}) {
        auto* l =
            StyledText::label(QString::fromUtf8(text), 13, 500, AppColors::grey500, m_notesStack);
        l->setAlignment(Qt::AlignCenter);
        l->setMinimumHeight(40);
        m_notesStack->addWidget(l);
    }
    m_notes = new QStandardItemModel(this);
    m_notesView = new QListView(m_notesStack);
    m_notesView->setObjectName(QStringLiteral("notesList"));
    m_notesView->setModel(m_notes);
    m_notesView->setItemDelegate(new NoteRowDelegate(m_notesView));
    m_notesView->setFrameShape(QFrame::NoFrame);
    m_notesView->setUniformItemSizes(true);
    m_notesView->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // showNotes makes the view as tall as all its rows, so there is nothing for it to scroll.
    m_notesView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // In a scroll area the mouse events arrive at the viewport, not at the view, so the filter has
    // to be installed there.
    m_notesView->viewport()->installEventFilter(this);
    m_notesStack->addWidget(m_notesView);
    col->addWidget(m_notesStack);
    return box;
}

void NutritionistClientPanel::showNotes(const AsyncValue<QJsonArray>& v)
{
    // The value is tested first, so a state carrying both a value and an error still shows its
    // notes.
    if (v.hasValue()) {
        // The rows are rebuilt from scratch on each new value. In the error and loading branches
        // the model is left alone, so noteTitles still returns the earlier titles there.
        m_notes->clear();
        for (const QJsonValue& n : *v.value) {
            const QJsonObject o = n.toObject();
            const QString title = o.value(QLatin1String("title")).toString();
            // "Untitled" is what a note saved without a title carries; it reads in Italian.
            const bool untitled = title.isEmpty() || title == QLatin1String("Untitled");
            auto* item = new QStandardItem(untitled ? QStringLiteral("Senza titolo") : title);
            // The stored object keeps the original title, while the item's text may be the Italian
            // replacement.
            item->setData(o, kNoteIdRole);
            m_notes->appendRow(item);
        }
        // The lower bound of 1 avoids a zero height for an empty list, when page 2 is in front
        // anyway.
        m_notesView->setFixedHeight(std::max(1, int(m_notes->rowCount()) * kNoteRowHeight));
        m_notesStack->setCurrentIndex(m_notes->rowCount() == 0 ? 2 : 3);
    } else if (v.hasError()) {
        m_notesStack->setCurrentIndex(1);
    } else {
        m_notesStack->setCurrentIndex(0);
    }
    // A stacked widget sizes itself for its largest page, so without this a one-line message would
    // take up the height of a long list. It must follow the view's resize above: 5 notes give 200,
    // any other page 40.
    m_notesStack->setFixedHeight(m_notesStack->currentIndex() == 3 ? m_notesView->height() : 40);
}

QString NutritionistClientPanel::notesState() const
{
    static const char* names[] = {"spinner", "error", "empty", "list"};
    return QString::fromLatin1(names[m_notesStack->currentIndex()]);
}

QStringList NutritionistClientPanel::noteTitles() const
{
    QStringList out;
    // These are the titles as displayed, so an untitled note is returned as "Senza titolo".
    for (int r = 0; r < m_notes->rowCount(); ++r)
        out << m_notes->item(r)->text();
    return out;
}

// Handles a press on a row: with close set the note is deleted, otherwise it is loaded into the
// editor, replacing what was typed there. Rows out of range are ignored.
void NutritionistClientPanel::tapNote(int row, bool close)
{
    if (!m_dashboard || row < 0 || row >= m_notes->rowCount())
        return;
    const QJsonObject note = m_notes->item(row)->data(kNoteIdRole).toJsonObject();
    const QJsonValue idValue = note.value(QLatin1String("id"));
    const QString id = nutritionistValueText(idValue);
    if (close) {
        // A note without an id can't be named to the service, so closing it does nothing.
        if (!id.isEmpty())
            fireAndForget(deleteNote(id), "[Nutritionist]");
        return;
    }
    // Filled from the stored note, not from the row's text, so a note titled "Untitled" shows that
    // word in the editor.
    m_dashboard->textField(0)->setText(note.value(QLatin1String("title")).toString());
    m_dashboard->textField(1)->setText(note.value(QLatin1String("content")).toString());
    // This id is what saveNote sends along with the text. A note without one clears it, so no id
    // is sent.
    m_dashboard->setEditingNoteId(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

// The id is taken by value because the task is started without being awaited: tapNote's local
// string is gone once it returns, while the coroutine may still be suspended.
QCoro::Task<> NutritionistClientPanel::deleteNote(QString id)
{
    QPointer<NutritionistDashboardScreen> dashboard = m_dashboard;
    ProviderContainer& container = dashboard->container();
    const std::shared_ptr<NutritionistService> service = container.read(nutritionistServiceProvider);
    try {
        co_await service->deleteNote(id);
    } catch (...) {
        // A failed deletion keeps the list as it was, without a word.
        co_return;
    }
    // The dashboard may have been destroyed during the await, so it is tested before the container
    // reference is used. The row isn't removed by hand; invalidating the provider has the notes
    // fetched again.
    if (dashboard)
        container.invalidate(nutritionistNotesProvider);
}

QCoro::Task<> NutritionistClientPanel::saveNote()
{
    QPointer<NutritionistDashboardScreen> dashboard = m_dashboard;
    if (!dashboard)
        co_return;
    const QString title = dashboard->textField(0)->text().trimmed();
    const QString content = dashboard->textField(1)->text().trimmed();
    // Text made of spaces counts as empty. With both fields empty the press ends here, with
    // nothing sent and no message.
    if (title.isEmpty() && content.isEmpty())
        co_return;
    // Read before the await, so selecting another note while the write is running doesn't change
    // which one is saved.
    const std::optional<QString> editing = dashboard->state().editingNoteId;
    ProviderContainer& container = dashboard->container();
    const std::shared_ptr<NutritionistService> service = container.read(nutritionistServiceProvider);
    // A note with content but no title is sent as "Untitled", the word showNotes recognises and
    // displays as "Senza titolo".
    const QString sentTitle = title.isEmpty() ? QStringLiteral("Untitled") : title;
    const auto write = [service, sentTitle, content, editing]() -> QCoro::Task<> {
        co_await service->saveNote(sentTitle, content, editing);
    };
    const bool saved = co_await nutritionistWrite(dashboard, write);
    if (!saved)
        co_return;
    // Reached after a successful write; a failed one leaves the text and the editing id in place
    // for another try. The id is cleared together with the fields, or the next note typed would be
    // sent under the old id.
    dashboard->textField(0)->clear();
    dashboard->textField(1)->clear();
    dashboard->setEditingNoteId(std::nullopt);
    container.invalidate(nutritionistNotesProvider);
}
