/*
 * Builds the document step of the registration, where the client either signs the waiver or hands
 * in a medical certificate. The widgets are created once and then only shown, hidden or refilled
 * by sync(), which reads everything from the shared draft. Taps do not alter the widgets' state
 * directly: they write to the draft, whose changed signal leads back to sync(). Signing and file
 * picking are coroutines that go through the hooks, and each checks that the step still exists
 * before using it again. The only state kept outside the draft is whether a signing screen is open
 * and which signature was last decoded.
 */
#include "workspaces/front_desk/registration/registration_step_documents.h"

#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/theme/registration_steps_palette.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "features/records/anagrafica_form_widgets.h"
#include "kit/glass_card.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"
#include "workspaces/front_desk/registration/registration_draft.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>


namespace {

// A rounded box of one colour with an optional border.
class DocumentsBox : public QWidget {
public:
    // A fully transparent border colour means no border; the text box and the signature paper use
    // it that way.
    DocumentsBox(QColor fill, QColor border, QWidget* parent) : QWidget(parent), m_fill(fill), m_border(border) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(m_fill);
        p.setPen(m_border.alpha() ? QPen(m_border, 1) : Qt::NoPen);
        // The half-pixel inset puts the middle of the 1 px pen on pixel centres. Drawn on the bare
        // rect, half of the line would fall outside the widget and be clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    QColor m_fill;
    QColor m_border;
};

// One line, cut with an ellipsis to the width it gets.
class DocumentsElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Keeps the uncut text apart from the one displayed, so that a wider label can show more of it
    // again. The tooltip carries the whole text even when the line is cut.
    void setFullText(const QString& text)
    {
        m_full = text;
        setToolTip(text);
        refit();
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QLabel::resizeEvent(e);
        refit();
    }

private:
    // Always cuts from m_full, never from text() which may already have lost its end. Widths under
    // 20 count as 20, so a label not yet laid out still gets something to show.
    void refit() { setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(20, width()))); }
    QString m_full;
};

QColor documentsAlpha(QColor c, qreal a)
{
    c.setAlphaF(a);
    return c;
}

QPushButton* documentsLink(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(AppTheme::font(12, 600));
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; %1 }")
                         .arg(anagrafica::colourCss(colour)));
    return b;
}

} // namespace

// Both the waiver part and the certificate part are built whatever the draft says, since sync()
// expects all their widgets to exist. The handlers use the draft for as long as the step lives, so
// the draft must outlive it.
RegistrationDocumentsStep::RegistrationDocumentsStep(RegistrationDraft* draft, RegistrationStepHooks hooks,
                                                     QWidget* parent)
    : QWidget(parent)
    , m_draft(draft)
    , m_hooks(std::move(hooks))
{
    namespace P = RegistrationStepsPalette;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(StyledText::label(QStringLiteral("Documento Obbligatorio"), 16, 600,
                                        AppColors::text, this));
    QLabel* intro = StyledText::label(
        QStringLiteral(
            "Il cliente deve firmare la liberatoria oppure fornire un certificato medico."),
        12, 400, P::muted, this);
    intro->setWordWrap(true);
    column->addWidget(intro);

    auto* options = new QHBoxLayout;
    options->setSpacing(8);
    m_waiverOption = docTypeOption(registration::kWaiver, QStringLiteral("sticky-note"), QStringLiteral("Liberatoria"));
    m_certOption = docTypeOption(registration::kMedicalCertificate, QStringLiteral("document-copy"),
                                 QStringLiteral("Certificato Medico"));
    options->addWidget(m_waiverOption, 1);
    options->addWidget(m_certOption, 1);
    column->addLayout(options);

    // The waiver.
    m_waiverPart = new QWidget(this);
    auto* waiverColumn = new QVBoxLayout(m_waiverPart);
    waiverColumn->setContentsMargins(0, 0, 0, 0);
    waiverColumn->setSpacing(12);
    auto* textCard = new GlassCard(m_waiverPart);
    textCard->setPadding(14, 12);
    textCard->contentLayout()->setSpacing(8);
    auto* textHead = new QHBoxLayout;
    textHead->addWidget(
        StyledText::label(QStringLiteral("Testo della Liberatoria"), 12, 500, P::muted, textCard),
        1);
    m_retry = documentsLink(QStringLiteral("Riprova"), AppColors::primary, textCard);
    m_retry->setObjectName(QStringLiteral("waiverRetry"));
    connect(m_retry, &QPushButton::clicked, this, [this] {
        // The hook is optional, and calling an empty std::function would throw.
        if (m_hooks.retryWaiver)
            m_hooks.retryWaiver();
    });
    textHead->addWidget(m_retry);
    textCard->contentLayout()->addLayout(textHead);
    auto* textBox = new DocumentsBox(P::textBox, QColor(Qt::transparent), textCard);
    textBox->setFixedHeight(120);
    auto* textBoxLayout = new QVBoxLayout(textBox);
    textBoxLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(textBox);
    scroll->setFrameShape(QFrame::NoFrame);
    // The label follows the viewport's width, so long text wraps and scrolls downwards rather than
    // sideways.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_waiverText = StyledText::label(QString(), 11, 400, P::muted);
    m_waiverText->setObjectName(QStringLiteral("waiverText"));
    m_waiverText->setWordWrap(true);
    m_waiverText->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_waiverText->setContentsMargins(10, 8, 10, 8);
    // With the default automatic format, waiver text that looks like markup would be rendered as
    // rich text instead of being shown as written.
    m_waiverText->setTextFormat(Qt::PlainText);
    scroll->setWidget(m_waiverText);
    textBoxLayout->addWidget(scroll);
    textCard->contentLayout()->addWidget(textBox);
    waiverColumn->addWidget(textCard);

    auto* signCard = new GlassCard(m_waiverPart);
    signCard->setPadding(14, 12);
    // The unsigned and signed boxes share one card; sync() shows exactly one of them, according to
    // waiverSigned.
    m_unsignedBox = new QWidget(signCard);
    auto* unsignedColumn = new QVBoxLayout(m_unsignedBox);
    unsignedColumn->setContentsMargins(0, 0, 0, 0);
    unsignedColumn->setSpacing(8);
    auto* signHead = new QHBoxLayout;
    signHead->setSpacing(8);
    signHead->addWidget(new IconsaxIcon(QStringLiteral("sticky-note"), 18, AppColors::primary, m_unsignedBox));
    signHead->addWidget(StyledText::label(QStringLiteral("Firma del Cliente"), 13, 600,
                                          AppColors::text, m_unsignedBox),
                        1);
    unsignedColumn->addLayout(signHead);
    QLabel* signNote = StyledText::label(
        QStringLiteral(
            "Il cliente deve firmare la liberatoria. Passa il dispositivo al cliente per firmare."),
        11, 400, P::faint, m_unsignedBox);
    signNote->setWordWrap(true);
    unsignedColumn->addWidget(signNote);
    // Created without an action. sync() supplies it once the waiver has loaded and takes it away
    // while the signing screen is open.
    m_sign = new PrimaryButton(QStringLiteral("Firma Ora"), {}, m_unsignedBox);
    m_sign->setObjectName(QStringLiteral("signNow"));
    m_sign->setFullWidth(true);
    unsignedColumn->addWidget(m_sign);
    signCard->contentLayout()->addWidget(m_unsignedBox);

    m_signedBox = new QWidget(signCard);
    auto* signedColumn = new QVBoxLayout(m_signedBox);
    signedColumn->setContentsMargins(0, 0, 0, 0);
    signedColumn->setSpacing(8);
    auto* signedHead = new QHBoxLayout;
    signedHead->setSpacing(8);
    signedHead->addWidget(StyledText::label(QStringLiteral("✓"), 16, 700, P::signed_, m_signedBox));
    m_signedLabel = StyledText::label(QString(), 13, 600, P::signed_, m_signedBox);
    m_signedLabel->setObjectName(QStringLiteral("signedBy"));
    signedHead->addWidget(m_signedLabel, 1);
    QPushButton* resign = documentsLink(QStringLiteral("Rifirma"), AppColors::primary, m_signedBox);
    resign->setObjectName(QStringLiteral("resign"));
    // The flag and the image are cleared in the same update, so the draft never keeps an old
    // signature marked as unsigned. The chosen document type stays as it was.
    connect(resign, &QPushButton::clicked, this, [this] {
        m_draft->update([](RegistrationForm& f) {
            f.waiverSigned = false;
            f.signatureData.reset();
        });
    });
    signedHead->addWidget(resign);
    signedColumn->addLayout(signedHead);
    auto* paper = new DocumentsBox(P::paper, QColor(Qt::transparent), m_signedBox);
    // The height less the two 4 px margins leaves 72, the height sync() scales the signature to.
    // Change these together.
    paper->setFixedHeight(80);
    auto* paperLayout = new QVBoxLayout(paper);
    paperLayout->setContentsMargins(4, 4, 4, 4);
    m_signature = new QLabel(paper);
    m_signature->setObjectName(QStringLiteral("signatureImage"));
    m_signature->setAlignment(Qt::AlignCenter);
    paperLayout->addWidget(m_signature);
    signedColumn->addWidget(paper);
    signCard->contentLayout()->addWidget(m_signedBox);
    waiverColumn->addWidget(signCard);
    column->addWidget(m_waiverPart);

    // The certificate.
    m_certPart = new GlassCard(this);
    // The cast holds because m_certPart was given a GlassCard on the line above.
    auto* certCard = static_cast<GlassCard*>(m_certPart);
    certCard->setPadding(14, 12);
    certCard->contentLayout()->setSpacing(8);
    certCard->contentLayout()->addWidget(StyledText::label(
        QStringLiteral("Carica Certificato Medico"), 12, 500, P::muted, certCard));
    certCard->contentLayout()->addWidget(
        StyledText::label(QStringLiteral("Accetta JPG, PNG o PDF"), 11, 400, P::faint, certCard));
    m_chooseFile = new QPushButton(QStringLiteral("Scegli File"), certCard);
    m_chooseFile->setObjectName(QStringLiteral("chooseCertificate"));
    m_chooseFile->setCursor(Qt::PointingHandCursor);
    m_chooseFile->setMinimumHeight(44);
    m_chooseFile->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 12px; background: transparent; %2 }")
            .arg(AppColors::withOpacity(AppColors::primary, 0.6).name(QColor::HexArgb),
                 anagrafica::colourCss(AppColors::primary)));
    connect(m_chooseFile, &QPushButton::clicked, this, [this] { fireAndForget(pickMedicalCert(), "[Registration]"); });
    certCard->contentLayout()->addWidget(m_chooseFile);
    m_certBox = new DocumentsBox(documentsAlpha(P::signed_, 0.10), documentsAlpha(P::signed_, 0.30), certCard);
    auto* certRow = new QHBoxLayout(m_certBox);
    certRow->setContentsMargins(12, 10, 6, 10);
    certRow->setSpacing(8);
    certRow->addWidget(new IconsaxIcon(QStringLiteral("document-copy"), 18, P::signed_, m_certBox));
    // Must remain a DocumentsElidedLabel, because sync() casts m_certName back to that type
    // without a check.
    m_certName = new DocumentsElidedLabel(m_certBox);
    m_certName->setFont(AppTheme::font(13, 500));
    m_certName->setStyleSheet(anagrafica::colourCss(P::signed_));
    m_certName->setObjectName(QStringLiteral("certificateName"));
    m_certName->setMinimumWidth(40);
    // Ignoring the width hint keeps a long file name from widening the card. It also stops the cut
    // text from influencing the width it was cut to fit.
    m_certName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    certRow->addWidget(m_certName, 1);
    QPushButton* clear = documentsLink(QStringLiteral("✕"), P::signed_, m_certBox);
    clear->setObjectName(QStringLiteral("clearCertificate"));
    // Data and name go together: sync() decides from the data alone whether a file is picked, so a
    // name left behind would be stale.
    connect(clear, &QPushButton::clicked, this, [this] {
        m_draft->update([](RegistrationForm& f) {
            f.certificateData.reset();
            f.certificateFileName.reset();
        });
    });
    certRow->addWidget(clear);
    certCard->contentLayout()->addWidget(m_certBox);
    column->addWidget(m_certPart);
    column->addStretch(1);

    // The first sync() is called by hand because the draft may already hold answers, for instance
    // when the step is built again. It has to come after all the widgets it touches.
    connect(draft, &RegistrationDraft::changed, this, [this] { sync(); });
    sync();
}

// Builds one of the two choice cards. The object names "icon" and "label" are how sync() finds the
// parts to recolour; it uses the lookup result unchecked, so renaming them here means renaming
// them there.
GlassCard* RegistrationDocumentsStep::docTypeOption(const QString& key, const QString& icon, const QString& label)
{
    auto* card = new GlassCard(this);
    card->setObjectName(QStringLiteral("docType_") + key);
    card->setPadding(12, 14);
    card->contentLayout()->setSpacing(6);
    auto* glyph = new IconsaxIcon(icon, 28, RegistrationStepsPalette::muted, card);
    glyph->setObjectName(QStringLiteral("icon"));
    QLabel* text = StyledText::label(label, 12, 600, RegistrationStepsPalette::muted, card);
    text->setObjectName(QStringLiteral("label"));
    text->setAlignment(Qt::AlignCenter);
    card->contentLayout()->addWidget(glyph, 0, Qt::AlignHCenter);
    card->contentLayout()->addWidget(text);
    // The key is captured by value, as the tap comes long after the reference parameter has ended.
    // The tap only records the choice; the highlight follows from sync().
    card->setOnTap([this, key] { m_draft->update([&](RegistrationForm& f) { f.documentType = key; }); });
    return card;
}

GlassCard* RegistrationDocumentsStep::optionCard(const QString& key) const
{
    // Any key other than kWaiver gives the certificate card.
    return key == registration::kWaiver ? m_waiverOption : m_certOption;
}

// Brings every changeable widget in line with the draft. It writes nothing to the draft, so it can
// be run from the changed signal without setting off another round, and running it twice gives the
// same screen.
void RegistrationDocumentsStep::sync()
{
    const RegistrationForm& f = m_draft->form();
    // Anything but the certificate counts as the waiver, so a draft without a choice opens on the
    // waiver.
    const bool waiver = f.documentType != registration::kMedicalCertificate;
    for (GlassCard* card : {m_waiverOption, m_certOption}) {
        // True for the card that matches the choice. With the certificate chosen, waiver is false:
        // the waiver card gives true == false, so not chosen, and the certificate card gives false
        // == false, so chosen.
        const bool chosen = (card == m_waiverOption) == waiver;
        card->setVariant(chosen ? GlassVariant::accent : GlassVariant::base);
        const QColor c = chosen ? AppColors::primary : RegistrationStepsPalette::muted;
        card->findChild<IconsaxIcon*>(QStringLiteral("icon"))->setColor(c);
        card->findChild<QLabel*>(QStringLiteral("label"))->setStyleSheet(anagrafica::colourCss(c));
    }
    m_waiverPart->setVisible(waiver);
    m_certPart->setVisible(!waiver);

    using Load = RegistrationForm::WaiverLoad;
    // Three outcomes share the label: the text when loaded, an error when failed, and
    // "Caricamento..." for any other state. "Riprova" appears only after a failure.
    const bool loaded = f.waiverLoad == Load::loaded;
    m_waiverText->setText(loaded ? f.waiverText.value_or(QString())
                                 : f.waiverLoad == Load::failed ? QStringLiteral("Impossibile caricare la liberatoria.")
                                                                : QStringLiteral("Caricamento..."));
    m_retry->setVisible(f.waiverLoad == Load::failed);
    // A waiver that is not loaded cannot be signed: the client would sign a blank page.
    m_sign->setAction(loaded && !m_busy ? std::function<void()>([this] {
        fireAndForget(openSigningScreen(), "[Registration]");
    })
                                        : std::function<void()>());
    m_unsignedBox->setVisible(!f.waiverSigned);
    m_signedBox->setVisible(f.waiverSigned);
    const QString name = registration::fullName(f);
    // Uses the word "cliente" when no name has been entered yet.
    m_signedLabel->setText(QStringLiteral("Firmata da ") + (name.isEmpty() ? QStringLiteral("cliente") : name));
    const QString signature = f.signatureData.value_or(QString());
    // Decoding and smooth scaling are done only when the signature differs from the last one
    // shown, since sync() also runs for changes that have nothing to do with it.
    if (signature != m_signatureShown) {
        m_signatureShown = signature;
        QPixmap image;
        image.loadFromData(registration::dataUrlBytes(signature));
        // Data that is not an image clears the label. Otherwise the picture is fitted into 320 ×
        // 72: one of 600 × 200 is limited by its height and becomes 216 × 72.
        m_signature->setPixmap(image.isNull() ? QPixmap() : image.scaled(320, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }

    // The data decides between the "Scegli File" button and the file's box; the name is only for
    // display and may be missing.
    const bool picked = f.certificateData.has_value();
    m_chooseFile->setVisible(!picked);
    m_certBox->setVisible(picked);
    const QString fileName = f.certificateFileName.value_or(QString());
    // setFullText() belongs to the derived label, and a plain setText() would lose the uncut name
    // at the next resize.
    static_cast<DocumentsElidedLabel*>(m_certName)->setFullText(fileName);
}

// Opens the signing screen through the hook and waits for it to end. m_busy refuses a second
// opening meanwhile. Nothing is returned here: whether the client signed is read from the draft.
QCoro::Task<> RegistrationDocumentsStep::openSigningScreen()
{
    if (m_busy || !m_hooks.openSigning)
        co_return;
    QPointer<RegistrationDocumentsStep> self = this;
    // A copy in the coroutine's own frame. If the hook is itself a coroutine lambda, its captures
    // must stay alive until it finishes, even when the step and its m_hooks are destroyed first.
    auto open = m_hooks.openSigning;
    m_busy = true;
    // Takes the action off "Firma Ora" at once; the flag alone would not update the button.
    sync();
    co_await open();
    // The step may have been destroyed while the screen was open, and then m_busy no longer
    // exists.
    if (!self)
        co_return;
    m_busy = false;
    // Gives the button its action back if the waiver is still loaded.
    sync();
}

// Lets the user pick a file and stores it in the draft as a data URL with its name. Without a
// container there is no picker to read, so the call does nothing.
QCoro::Task<> RegistrationDocumentsStep::pickMedicalCert()
{
    if (!m_hooks.container)
        co_return;
    QPointer<RegistrationDocumentsStep> self = this;
    // Copied so that the error message below can be shown without touching the step, which may be
    // gone by the time the picker fails.
    const RegistrationStepHooks hooks = m_hooks;
    std::optional<PickedMedia> file;
    try {
        // The shared pointer keeps the picker alive for the whole wait.
        std::shared_ptr<RegistrationDocumentPicker> picker = hooks.container->read(registrationDocumentPickerProvider);
        file = co_await picker->pickDocument();
    } catch (...) {
        // This runs before self is checked, so it must use only the local copy of the hooks and no
        // member.
        registration::snack(hooks, QStringLiteral("Errore selezione file: ") + kindMessage(std::current_exception(), "[Registration]"));
        co_return;
    }
    // Picking nothing leaves the draft as it was.
    if (!self || !file)
        co_return;
    // The media type is worked out from both the bytes and the name, then written into the URL
    // ahead of the content.
    const QString url = registration::dataUrl(registration::documentMediaType(file->bytes, file->name), file->bytes);
    const QString name = file->name;
    // Both fields are set in one update, so that the box does not appear with a missing or earlier
    // file name.
    m_draft->update([&](RegistrationForm& f) {
        f.certificateData = url;
        f.certificateFileName = name;
    });
}
