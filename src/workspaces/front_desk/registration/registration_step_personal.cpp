/*
 * Builds the personal data form of the registration and its round photo button. The draft holds
 * the data: typing, the date picker and the photo flow write to it through update, and its changed
 * signal runs sync, which copies the form back into the widgets. One table of fields drives both
 * the construction and sync. Picking a date or a photo is a coroutine, so the step can be
 * destroyed during a wait and is checked through a guarded pointer before its members are used
 * again.
 */
#include "workspaces/front_desk/registration/registration_step_personal.h"

#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/registration_steps_palette.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "features/records/anagrafica_form_widgets.h"
#include "kit/date_picker_sheet.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"
#include "workspaces/front_desk/registration/registration_draft.h"
#include "workspaces/front_desk/registration/registration_photo.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>


RegistrationPhotoCircle::RegistrationPhotoCircle(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("profilePhoto"));
    setFixedSize(96, 96);
    setCursor(Qt::PointingHandCursor);
}

void RegistrationPhotoCircle::setPhoto(const QImage& photo)
{
    m_photo = photo;
    update();
}

void RegistrationPhotoCircle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(4, 4, 88, 88);
    p.setPen(Qt::NoPen);
    p.setBrush(RegistrationStepsPalette::sheet);
    p.drawEllipse(circle);
    if (!m_photo.isNull()) {
        QPainterPath clip;
        clip.addEllipse(circle);
        // The clip must end before the badge is drawn, since the badge reaches to 94 and the
        // circle stops at 92.
        p.save();
        p.setClipPath(clip);
        // Scaled to cover the circle, then centred so the clip cuts the overflow evenly: a 640x480
        // photo becomes 117x88 and is drawn at x -10.5, y 4.
        const QImage cover = m_photo.scaled(circle.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawImage(QPointF(circle.center().x() - cover.width() / 2.0, circle.center().y() - cover.height() / 2.0), cover);
        p.restore();
    } else {
        IconsaxIcon::paint(p, QPointF(28, 28), QStringLiteral("profile"), 40, RegistrationStepsPalette::faint);
    }
    const QRectF badge(66, 66, 28, 28);
    p.setBrush(AppColors::primary);
    p.setPen(QPen(RegistrationStepsPalette::sheet, 2));
    p.drawEllipse(badge);
    IconsaxIcon::paint(p, badge.center() - QPointF(8, 8), QStringLiteral("camera"), 16, AppColors::onPrimary);
}

void RegistrationPhotoCircle::mouseReleaseEvent(QMouseEvent* e)
{
    // A press dragged off the widget before release is not a tap; the test uses the whole square,
    // corners included.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit tapped();
}

namespace {

struct PersonalFieldSpec {
    const char* label;
    const char* icon;
    const char* name;
    QString RegistrationForm::*member;
};

// The order is that of the fields on screen and also the index sync relies on; each row needs a
// QString member of RegistrationForm.
const PersonalFieldSpec kPersonalFields[] = {
    {"Cognome *", "profile", "lastName", &RegistrationForm::lastName},
    {"Nome *", "profile", "firstName", &RegistrationForm::firstName},
    {"Numero di Telefono *", "contact", "phone", &RegistrationForm::phone},
    {"Email (opzionale)", "send", "email", &RegistrationForm::email},
    {"Data di Nascita", "calendar", "dateOfBirth", &RegistrationForm::dateOfBirth},
    {"Username *", "security-user", "username", &RegistrationForm::username},
};

// Opens the date picker on a tap of the read-only birth date.
class PersonalDateTap : public QObject {
public:
    PersonalDateTap(RegistrationPersonalStep* step, QObject* parent) : QObject(parent), m_step(step) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Returning true keeps the release from the line edit; other events pass through.
        if (event->type() == QEvent::MouseButtonRelease) {
            fireAndForget(m_step->pickBirthDate(), "[Registration]");
            return true;
        }
        return false;
    }

private:
    RegistrationPersonalStep* m_step;
};

} // namespace

RegistrationPersonalStep::RegistrationPersonalStep(RegistrationDraft* draft, RegistrationStepHooks hooks,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_draft(draft)
    , m_hooks(std::move(hooks))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_photo = new RegistrationPhotoCircle(this);
    column->addWidget(m_photo, 0, Qt::AlignHCenter);
    connect(m_photo, &RegistrationPhotoCircle::tapped, this,
            [this] { fireAndForget(pickProfilePhoto(), "[Registration]"); });
    m_photoHint = StyledText::label(QString(), 11, 400, RegistrationStepsPalette::faint, this);
    m_photoHint->setObjectName(QStringLiteral("photoHint"));
    column->addWidget(m_photoHint, 0, Qt::AlignHCenter);

    for (const PersonalFieldSpec& spec : kPersonalFields) {
        auto* field = new RegistrationTextField(QString::fromUtf8(spec.label), QString::fromUtf8(spec.icon),
                                                QString::fromUtf8(spec.name), this);
        field->setObjectName(QString::fromUtf8(spec.name) + QStringLiteral("Field"));
        QLineEdit* edit = field->edit();
        const QString name = QString::fromUtf8(spec.name);
        if (name == QLatin1String("phone"))
            edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        else if (name == QLatin1String("email"))
            edit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        if (name == QLatin1String("dateOfBirth")) {
            field->setHint(QStringLiteral("AAAA-MM-GG"));
            field->setCaption(QStringLiteral("Necessario per tessera EPS"));
            edit->setReadOnly(true);
            edit->setCursor(Qt::PointingHandCursor);
            // The filter is a child of the edit, so both go together; the date reaches the draft
            // from pickBirthDate, not from typing.
            edit->installEventFilter(new PersonalDateTap(this, edit));
        } else {
            QString RegistrationForm::*member = spec.member;
            // textEdited reports the user's typing but not setText, so text put in by code is not
            // sent back to the draft.
            connect(edit, &QLineEdit::textEdited, this, [this, member](const QString& text) {
                m_draft->update([&](RegistrationForm& f) { f.*member = text; });
            });
        }
        column->addWidget(field);
        m_fields << field;
    }
    column->addWidget(
        StyledText::label(QStringLiteral("Una password temporanea verrà generata automaticamente."),
                          11, 400, RegistrationStepsPalette::faint, this));
    column->addStretch(1);
    connect(draft, &RegistrationDraft::changed, this, [this] { sync(); });
    sync();
}

RegistrationTextField* RegistrationPersonalStep::field(const QString& objectName) const
{
    // The name compared is that of the inner line edit; the field widget has its own, with the
    // suffix "Field". An unknown name gives nullptr.
    for (RegistrationTextField* f : m_fields)
        if (f->edit()->objectName() == objectName)
            return f;
    return nullptr;
}

void RegistrationPersonalStep::sync()
{
    const RegistrationForm& f = m_draft->form();
    // m_fields was filled from the same table, so index i means the same field in both.
    for (int i = 0; i < m_fields.size(); ++i)
        m_fields.at(i)->syncText(f.*(kPersonalFields[i].member));
    const QString photo = f.profilePhoto.value_or(QString());
    // Decoding runs only when the photo text differs from the last one, not on every keystroke in
    // a field. Bytes that cannot be decoded leave the image null, and the circle shows the glyph.
    if (photo != m_photoShown) {
        m_photoShown = photo;
        QImage image;
        image.loadFromData(registration::dataUrlBytes(photo));
        m_photo->setPhoto(image);
    }
    m_photoHint->setText(f.profilePhoto ? QStringLiteral("Tocca per cambiare") : QStringLiteral("Tocca per scattare foto"));
}

QCoro::Task<> RegistrationPersonalStep::pickBirthDate()
{
    // The step may be gone when the calendar closes; closing it without a day leaves the stored
    // date as it was.
    QPointer<RegistrationPersonalStep> self = this;
    const std::optional<QDate> day =
        co_await pickCalendarDate(this, QDate(1920, 1, 1), QDate(2000, 1, 1), QDate::currentDate());
    if (!self || !day)
        co_return;
    const QString text = registration::isoDay(day->year(), day->month(), day->day());
    m_draft->update([&](RegistrationForm& f) { f.dateOfBirth = text; });
}

QCoro::Task<> RegistrationPersonalStep::pickProfilePhoto()
{
    // One photo flow at a time: a second tap while the chooser, camera or encoder is still at work
    // does nothing.
    if (m_busy || !m_hooks.container)
        co_return;
    QPointer<RegistrationPersonalStep> self = this;
    // A copy in the coroutine frame, so the callbacks outlive the step if it is destroyed during a
    // wait.
    const RegistrationStepHooks hooks = m_hooks;
    m_busy = true;
    const QString source = co_await registration::choosePhotoSource(this);
    if (!self)
        co_return;
    // The phone's photo is stored by the wizard, so this path writes nothing to the draft.
    if (source == QLatin1String("qr")) {
        co_await startRemotePhotoSnap();
        if (self)
            m_busy = false;
        co_return;
    }
    QByteArray encoded;
    if (source == QLatin1String("camera")) {
        std::optional<QImage> picture;
        if (hooks.takeWebcamPhoto)
            picture = co_await hooks.takeWebcamPhoto();
        else
            picture = co_await registration::takeWebcamPhoto(this, *hooks.container);
        if (!self)
            co_return;
        if (picture)
            encoded = co_await registration::photoJpegFromImage(*picture);
    } else if (source == QLatin1String("gallery")) {
        std::shared_ptr<ImagePicker> picker = hooks.container->read(imagePickerProvider);
        const std::optional<PickedMedia> file = co_await picker->pickImage();
        if (!self)
            co_return;
        if (file)
            encoded = co_await registration::photoJpeg(file->bytes);
    }
    // Encoding also waits, so the step is checked once more. A source that matches none of the
    // names arrives here with nothing encoded: the busy mark is cleared and the old photo stays.
    if (!self)
        co_return;
    m_busy = false;
    if (encoded.isEmpty())
        co_return;
    // The bytes are the JPEG just encoded, whatever the picked file was.
    const QString url = registration::dataUrl(QStringLiteral("image/jpeg"), encoded);
    m_draft->update([&](RegistrationForm& f) { f.profilePhoto = url; });
}

QCoro::Task<> RegistrationPersonalStep::startRemotePhotoSnap()
{
    if (!m_hooks.startRemotePhotoSnap)
        co_return;
    // The function object is held in this frame while its task runs, since a lambda's captures
    // live in the object and the member goes with the step.
    auto snap = m_hooks.startRemotePhotoSnap;
    co_await snap();
}
