#include "features/records/record_notes.h"

#include "core/net/api_client.h"
#include "core/platform/provider_container.h"
#include "core/theme/record_palette.h"
#include "core/theme/theme.h"
#include "features/records/record_editor_parts.h"
#include "features/records/record_format.h"
#include "features/records/record_sheet_frame.h"
#include "features/records/records_ops.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace clientrecord;

namespace {

const QString kNoteSaveFailed = QStringLiteral("Errore durante il salvataggio");

QToolButton* noteAction(const QString& glyph, const char* name, const QColor& colour, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(glyph);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { color: %1; }").arg(colour.name(QColor::HexArgb)));
    return b;
}

} // namespace

ClientNotesSection::ClientNotesSection(const QJsonArray& notes, QString clientId, std::shared_ptr<RecordsOps> ops,
                                       std::function<void()> changed, QWidget* parent)
    : RecordCard(QStringLiteral("✎"), QStringLiteral("Note interne (") + QString::number(notes.size()) + u')', parent)
    , m_clientId(std::move(clientId))
    , m_ops(std::move(ops))
    , m_changed(std::move(changed))
{
    setProperty("section", QStringLiteral("notes"));
    auto* add = noteAction(QStringLiteral("+ Aggiungi"), "noteAdd", AppColors::primary, this);
    header()->addWidget(add);
    m_add = add;
    QPointer<ClientNotesSection> self = this;
    connect(add, &QToolButton::clicked, this, [self] {
        if (self)
            fireAndForget(self->openEditor(std::nullopt), "[ClientRecord]");
    });
    if (notes.isEmpty()) {
        column()->addWidget(
            StyledText::label(QStringLiteral("Nessuna nota. Usa \"Aggiungi\" per registrare "
                                             "un'osservazione interna (telefonata, richiesta, "
                                             "segnalazione…)."),
                              11, 400, RecordPalette::grey, this));
        return;
    }
    QList<RecordListItem> items;
    items.reserve(notes.size());
    m_notes.reserve(notes.size());
    for (const QJsonValue& v : notes) {
        m_notes.append(v.toObject());
        items.append(noteItem(m_notes.last()));
    }
    m_list = new RecordListView(std::move(items), this);
    m_list->setObjectName(QStringLiteral("noteList"));
    column()->addWidget(m_list);
    connect(m_list, &RecordListView::partClicked, this, [self](int row, RecordListDelegate::Part part) {
        if (!self || self->m_busy || row < 0 || row >= self->m_notes.size())
            return;
        const QJsonObject note = self->m_notes.at(row);
        if (part == RecordListDelegate::editPart)
            fireAndForget(self->openEditor(note), "[ClientRecord]");
        else if (part == RecordListDelegate::removePart)
            fireAndForget(self->remove(note), "[ClientRecord]");
    });
}

RecordListItem ClientNotesSection::noteItem(const QJsonObject& note)
{
    RecordListItem it;
    it.kind = RecordListItem::noteCard;
    it.left1 = textAt(note, "title", QStringLiteral("—"));
    it.note = textAt(note, "content");
    const QString when = present(note, "updated_at") ? textAt(note, "updated_at") : textAt(note, "created_at");
    it.left2 = textAt(note, "author_name", QStringLiteral("—")) + QStringLiteral(" · ") + textAt(note, "author_role")
               + QStringLiteral(" · ") + when;
    it.actions = note.value(QLatin1String("is_own")) == QJsonValue(true);
    return it;
}

void ClientNotesSection::setBusy(bool busy)
{
    m_busy = busy;
    m_add->setEnabled(!busy);
    if (m_list)
        m_list->setEnabled(!busy);
}

QCoro::Task<> ClientNotesSection::openEditor(std::optional<QJsonObject> existing)
{
    QPointer<ClientNotesSection> self = this;
    auto* editor = new NoteEditorSheet(m_clientId, std::move(existing), m_ops);
    SheetOptions options;
    options.isScrollControlled = true;
    options.centerOnDesktop = true;
    const std::function<void()> changed = m_changed;
    const QVariant result = co_await showAppBottomSheet(this, editor, AppColors::surface, options);
    if (result.isValid() && changed)
        changed();
    Q_UNUSED(self);
}

QCoro::Task<> ClientNotesSection::remove(QJsonObject note)
{
    QPointer<ClientNotesSection> self = this;
    const bool yes = co_await confirmDestructive(this, QStringLiteral("Eliminare la nota?"),
                                                 u'"' + textAt(note, "title") + QStringLiteral("\" verrà eliminata definitivamente."));
    if (!yes || !self)
        co_return;
    setBusy(true);
    const std::shared_ptr<RecordsOps> ops = m_ops;
    const std::function<void()> changed = m_changed;
    std::exception_ptr failure;
    try {
        co_await ops->deleteNote(textOf(note.value(QLatin1String("id"))));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && changed)
        changed();
    if (self)
        self->setBusy(false);
    // Nothing is shown; the failure goes on to the task's handler.
    if (failure)
        std::rethrow_exception(failure);
}

NoteEditorSheet::NoteEditorSheet(QString clientId, std::optional<QJsonObject> existing, std::shared_ptr<RecordsOps> ops,
                                 QWidget* parent)
    : QWidget(parent)
    , m_clientId(std::move(clientId))
    , m_existing(std::move(existing))
    , m_ops(std::move(ops))
{
    setObjectName(QStringLiteral("noteEditorSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(12);
    m_close = addEditorHeader(column, this, m_existing ? QStringLiteral("Modifica nota") : QStringLiteral("Nuova nota"),
                              "noteEditorClose");
    QPointer<NoteEditorSheet> self = this;
    column->addWidget(
        StyledText::label(QStringLiteral("Titolo *"), 12, 500, AppColors::textSecondary, this));
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("noteTitleField"));
    m_title->setPlaceholderText(QStringLiteral("Es. \"Telefonata 10/11 – richiesta cambio orario\""));
    column->addWidget(m_title);
    column->addWidget(
        StyledText::label(QStringLiteral("Contenuto"), 12, 500, AppColors::textSecondary, this));
    m_content = new QPlainTextEdit(this);
    m_content->setObjectName(QStringLiteral("noteContentField"));
    const int line = m_content->fontMetrics().lineSpacing();
    m_content->setMinimumHeight(line * 3 + 16);
    m_content->setMaximumHeight(line * 8 + 16);
    column->addWidget(m_content);
    if (m_existing) {
        m_title->setText(textOf(m_existing->value(QLatin1String("title"))));
        m_content->setPlainText(textOf(m_existing->value(QLatin1String("content"))));
    }
    m_errorLabel = StyledText::label(QString(), 12, 400, AppColors::error, this);
    m_errorLabel->setObjectName(QStringLiteral("noteEditorError"));
    m_errorLabel->setWordWrap(true);
    column->addWidget(m_errorLabel);
    m_button = new PrimaryButton(m_existing ? QStringLiteral("Salva") : QStringLiteral("Aggiungi nota"), {}, this);
    m_button->setObjectName(QStringLiteral("noteEditorSubmit"));
    m_button->setFullWidth(true);
    m_button->setAction([self] {
        if (self)
            fireAndForget(self->submit(), "[ClientRecord]");
    });
    column->addWidget(m_button);
    render();
}

void NoteEditorSheet::render()
{
    m_title->setEnabled(!m_saving);
    m_content->setEnabled(!m_saving);
    m_close->setEnabled(!m_saving);
    m_button->setEnabled(!m_saving);
    m_button->setLoading(m_saving);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
}

QCoro::Task<> NoteEditorSheet::submit()
{
    if (m_saving)
        co_return;
    const QString title = m_title->text().trimmed();
    const QString content = m_content->toPlainText().trimmed();
    if (title.isEmpty()) {
        m_error = QStringLiteral("Inserisci un titolo");
        render();
        co_return;
    }
    m_saving = true;
    m_error.reset();
    render();
    QPointer<NoteEditorSheet> self = this;
    const std::shared_ptr<RecordsOps> ops = m_ops;
    const std::optional<QJsonObject> existing = m_existing;
    const QString clientId = m_clientId;
    QJsonObject saved;
    std::optional<QString> failure;
    try {
        if (existing)
            saved = co_await ops->updateNote(textOf(existing->value(QLatin1String("id"))), title, content);
        else
            saved = co_await ops->addClientNote(clientId, title, content);
    } catch (...) {
        failure = recordFailureText(std::current_exception(), kNoteSaveFailed);
    }
    if (!self)
        co_return;
    if (!failure) {
        if (AppSheet* s = AppSheet::of(this))
            s->close(QVariant(saved));
        co_return;
    }
    m_error = failure;
    m_saving = false;
    render();
}
