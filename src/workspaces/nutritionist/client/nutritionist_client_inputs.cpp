/*
 * Builds the labelled inputs and busy buttons of the client editors and runs their writes. An
 * input starts with its error line hidden; reading it as a number shows or hides that line, and
 * typing hides it again. Writes go through one coroutine that turns a thrown error into a message
 * on the dashboard and a bool for the caller.
 */
#include "workspaces/nutritionist/client/nutritionist_client_inputs.h"

#include "core/net/user_error_text.h"
#include "core/theme/theme.h"
#include "core/utils/number_parse.h"
#include "kit/busy_button.h"
#include "kit/styled_text.h"
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_screen.h"
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_widgets.h"

#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

NutritionistInput nutritionistInput(const QString& label, const QString& objectName, QWidget* parent)
{
    NutritionistInput in;
    in.box = new QWidget(parent);
    auto* col = new QVBoxLayout(in.box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    in.edit = new QLineEdit(in.box);
    in.edit->setObjectName(objectName);
    col->addWidget(nutritionistField(label, in.edit, in.box));
    in.error = new QLabel(in.box);
    in.error->setObjectName(objectName + QStringLiteral("Error"));
    in.error->setFont(AppTheme::font(11));
    StyledText::setTextColour(in.error, AppColors::error);
    in.error->setWordWrap(true);
    in.error->hide();
    col->addWidget(in.error);
    // textEdited fires for typing but not for setText, so code that fills the field has to call
    // nutritionistClearError itself.
    QObject::connect(in.edit, &QLineEdit::textEdited, in.error, &QLabel::hide);
    return in;
}

NutritionistNumberRead nutritionistReadNumber(const NutritionistInput& input, const QString& errorText)
{
    const QString text = input.edit->text();
    if (text.trimmed().isEmpty()) {
        input.error->hide();
        return {};
    }
    const std::optional<double> v = parseDecimal(text);
    if (!v) {
        input.error->setText(errorText);
        input.error->show();
        return {false, std::nullopt};
    }
    input.error->hide();
    return {true, v};
}

void nutritionistClearError(const NutritionistInput& input)
{
    input.error->hide();
}

QString nutritionistValueText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    // Fifteen significant digits keep 72.1 as "72.1" and hide binary noise: 0.1 + 0.2 reads as
    // "0.3".
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Arrays and objects end here too, not just null and missing values.
    return QString();
}

QCoro::Task<bool> nutritionistWrite(QPointer<NutritionistDashboardScreen> dashboard,
                                    std::function<QCoro::Task<>()> write)
{
    // Stays null when nothing was thrown. The test below is isNull, so an error with an empty but
    // non-null text still counts as a failure.
    QString failure;
    try {
        co_await write();
    } catch (...) {
        failure = userMessage(std::current_exception(), "[Nutritionist]");
    }
    // Checked after the await, as the dashboard can be deleted while the write is suspended. The
    // write may then have succeeded, yet the caller gets false.
    if (!dashboard)
        co_return false;
    if (!failure.isNull()) {
        dashboard->toast(QStringLiteral("Errore: ") + failure);
        co_return false;
    }
    co_return true;
}

BusyButton* nutritionistBusyButton(const QString& label, const QString& name, QObject* owner,
                                   std::function<QCoro::Task<>()> action, QWidget* parent)
{
    // The owner is checked once, as the press starts. If it can die while action is suspended,
    // action has to guard itself.
    QPointer<QObject> alive = owner;
    auto* button = new BusyButton(
        label,
        [alive, action]() -> QCoro::Task<> {
            if (alive)
                co_await action();
        },
        parent);
    button->setObjectName(name);
    return button;
}
