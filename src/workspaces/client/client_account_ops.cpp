/*
 * Carries out the client's account, progress, photo, privacy and certificate requests against the
 * backend. The methods are coroutines that build a body or a query, await the shared API client
 * and turn the answer into a JSON object, a model or a single value. File uploads take two steps:
 * the bytes go to object storage first, and a completion request then reports the resulting path.
 * Arguments are taken by value because the coroutines are suspended while the network works, and a
 * caller's reference might not last that long.
 */
#include "workspaces/client/client_account_ops.h"

#include "core/config/api_config.h"
#include "core/models/model_error.h"
#include "core/net/api_client.h"
#include "core/net/service_support.h"
#include "core/net/upload_service.h"
#include "workspaces/client/client_endpoints.h"

#include <QJsonDocument>

#include <cctype>

namespace {

// Long enough for the backend to build the first plans from the answers.
constexpr int kOnboardingTimeoutMs = 60000;

// The comparison is case-sensitive, so the extension has to arrive in lower case. What matches
// none of the three, "jpg" included, is declared as JPEG.
QString certificateContentType(const QString& ext)
{
    if (ext == QLatin1String("pdf"))
        return QStringLiteral("application/pdf");
    if (ext == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (ext == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    return QStringLiteral("image/jpeg");
}

// Stores the file in object storage and gives its object path; a failed upload throws, so no
// completion request follows it.
QCoro::Task<QString> storeFile(std::shared_ptr<ApiClient> api, QByteArray bytes,
                               QString contentType, QString ext, QString kind)
{
    // The service is a local of the coroutine, so it stays alive in the frame until the upload has
    // finished. It takes over this function's share of the API client.
    UploadService uploads(std::move(api));
    const DirectUploadResult stored =
        co_await uploads.uploadToStorage(std::move(bytes), contentType, ext, kind);
    QString objectPath = stored.objectPath;
    co_return objectPath;
}

// An empty optional leaves its key out altogether and does not send a null. A value that is
// present but empty or zero is still sent.
template <typename T> void setWhenGiven(OJson& body, const char* key, const std::optional<T>& v)
{
    if (v)
        body.set(QLatin1String(key), OJson(*v));
}

// A new answer needs a line of its own here, or it is silently left out of the request. With no
// answers at all the body is an empty object.
OJson onboardingBody(const OnboardingAnswers& a)
{
    OJson body = OJson::object();
    setWhenGiven(body, "fitness_goal", a.fitnessGoal);
    setWhenGiven(body, "weight", a.weight);
    setWhenGiven(body, "height_cm", a.heightCm);
    setWhenGiven(body, "gender", a.gender);
    setWhenGiven(body, "allergies", a.allergies);
    setWhenGiven(body, "activity_level", a.activityLevel);
    setWhenGiven(body, "date_of_birth", a.dateOfBirth);
    setWhenGiven(body, "taste_preferences", a.tastePreferences);
    setWhenGiven(body, "meal_frequency", a.mealFrequency);
    setWhenGiven(body, "cooking_time_minutes", a.cookingTimeMinutes);
    setWhenGiven(body, "occupation_type", a.occupationType);
    setWhenGiven(body, "training_type", a.trainingType);
    setWhenGiven(body, "session_duration_minutes", a.sessionDurationMinutes);
    setWhenGiven(body, "daily_steps_bucket", a.dailyStepsBucket);
    setWhenGiven(body, "training_experience", a.trainingExperience);
    return body;
}

// Shared by the profile picture and the physique photo; the latter adds its own keys to the
// result.
OJson objectPathBody(const QString& objectPath)
{
    return OJson::object({{QStringLiteral("object_path"), objectPath}});
}

} // namespace

// ---- Account, profile and progress

QCoro::Task<ClientProfile> ClientAccountOps::getClientData()
{
    const ApiResponse r = co_await m_api->get(kClientData.url());
    const QJsonObject body = service::asMap(r.data);
    // Screens handle one kind of malformed answer, whichever layer noticed it.
    try {
        // Only the conversion is inside the try block, so errors of the request itself pass
        // through with their own type.
        co_return ClientProfile::fromJson(body);
    } catch (const ModelError& e) {
        throw service::ShapeError(QString::fromUtf8(e.what()));
    }
}

// The fields are sent just as the caller built them, and the answer is not read.
QCoro::Task<> ClientAccountOps::updateProfile(OJson fields)
{
    co_await m_api->put(QStringLiteral("/api/client/profile"), std::move(fields));
}

// One extension decides both the declared content type and the name given to storage, so the two
// agree. The picture is only reported to the backend once storeFile() has returned its path.
QCoro::Task<QJsonObject> ClientAccountOps::uploadProfilePicture(QByteArray bytes, QString fileName)
{
    const QString ext = service::extensionOf(fileName, QStringLiteral("jpg"));
    const QString objectPath = co_await storeFile(m_api, std::move(bytes), service::imageContentType(ext),
                                                  ext, QStringLiteral("profile_picture"));
    const OJson body = objectPathBody(objectPath);
    const ApiResponse r =
        co_await m_api->post(QStringLiteral("/api/profile/picture/complete"), body);
    co_return service::asMap(r.data);
}

// This goes through fetch() with explicit options, and not through post(), in order to set the two
// timeouts: 60 seconds for sending and 60 for receiving.
QCoro::Task<> ClientAccountOps::completeOnboarding(OnboardingAnswers answers)
{
    RequestOptions o;
    o.method = QStringLiteral("POST");
    o.path = QStringLiteral("/api/client/complete-onboarding");
    o.body = onboardingBody(answers).toJson();
    o.sendTimeoutMs = kOnboardingTimeoutMs;
    o.receiveTimeoutMs = kOnboardingTimeoutMs;
    co_await m_api->fetch(std::move(o));
}

QCoro::Task<QJsonObject> ClientAccountOps::setWeightGoal(double weightKg)
{
    // The weight travels in the query, as text, and the post carries no body, which is what the
    // empty optional below stands for. logWeight() works the same way under another key.
    const QueryParams query{{QStringLiteral("weight_goal"), service::decimalText(weightKg)}};
    const ApiResponse r =
        co_await m_api->post(QStringLiteral("/api/client/weight-goal"), std::nullopt, query);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientAccountOps::logWeight(double weightKg)
{
    const QueryParams query{{QStringLiteral("weight"), service::decimalText(weightKg)}};
    const ApiResponse r =
        co_await m_api->post(QStringLiteral("/api/client/log-weight"), std::nullopt, query);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientAccountOps::getWeightHistory(QString period)
{
    const QueryParams query{{QStringLiteral("period"), period}};
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/client/weight-history"), query);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientAccountOps::getStrengthProgress(QString period)
{
    const QueryParams query{{QStringLiteral("period"), period}};
    const ApiResponse r =
        co_await m_api->get(QStringLiteral("/api/client/strength-progress"), query);
    co_return service::asMap(r.data);
}

// The same request as getStrengthProgress(), but it also keeps the order in which the categories
// were sent. QJsonObject sorts its keys, so "push" before "legs" in the answer would come out as
// "legs", "push"; the order is therefore read from the raw bytes.
QCoro::Task<StrengthProgressAnswer> ClientAccountOps::getStrengthProgressInOrder(QString period)
{
    const QueryParams query{{QStringLiteral("period"), period}};
    const ApiResponse r =
        co_await m_api->get(QStringLiteral("/api/client/strength-progress"), query);
    StrengthProgressAnswer out;
    out.data = service::asMap(r.data);
    // The order comes from the same response as the data, so the two describe the same set of
    // categories.
    out.categoryOrder = jsonMemberKeyOrder(r.rawBody, QStringLiteral("categories"));
    co_return out;
}

// Lists the direct keys of a top-level member's object in the order they are written. For
// {"n":1,"categories":{"push":{"max":80},"legs":{}}} and "categories", the outer brace gives depth
// 1 and the member's own brace depth 2. There "push" and "legs" are taken, while "max" sits at
// depth 3 and is passed over. The text is scanned, not validated, and a key written twice is
// listed twice.
QStringList jsonMemberKeyOrder(const QByteArray& json, const QString& member)
{
    // A small scan: strings (with escapes) and nesting depth; keys are the strings followed by ':'.
    QStringList keys;
    int depth = 0;
    int targetDepth = -1; // the depth inside the member's object once found
    // Set between the member's key and the start of its value, so that the next opening brace is
    // known to be the one wanted.
    bool nextIsTarget = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            QByteArray raw;
            qsizetype j = i + 1;
            for (; j < json.size() && json[j] != '"'; ++j) {
                // The backslash and the character after it are copied together, so an escaped
                // quote does not end the string and the escape stays intact for decoding.
                if (json[j] == '\\' && j + 1 < json.size())
                    raw += json[j++];
                raw += json[j];
            }
            // The index moves to the closing quote, and the loop's own step then passes it. Braces
            // and colons inside a string are thus never counted. An unfinished string puts the
            // index at the end and stops the scan.
            i = j;
            // Whether a string is a key shows only in what follows it, so the scan looks ahead
            // over white space for a colon.
            qsizetype k = j + 1;
            while (k < json.size() && std::isspace(static_cast<unsigned char>(json[k])))
                ++k;
            if (k >= json.size() || json[k] != ':')
                continue;
            const QString key = QJsonDocument::fromJson("[\"" + raw + "\"]").array().at(0).toString();
            // Equal depth means a direct key of the wanted object. The member itself is looked for
            // at depth 1 only, so a nested key of the same name is not mistaken for it.
            if (depth == targetDepth)
                keys.append(key);
            else if (depth == 1 && targetDepth < 0 && key == member)
                nextIsTarget = true;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
            if (nextIsTarget) {
                nextIsTarget = false;
                // Only a brace opens the wanted object; an array after the member's key clears the
                // flag and sets no depth.
                if (c == '{')
                    targetDepth = depth;
            }
        } else if (c == '}' || c == ']') {
            // The depth still counts the object being closed, so this test has to come before the
            // decrement. The scan ends here, and the rest of the text is not read.
            if (depth == targetDepth)
                return keys;
            --depth;
        } else if (nextIsTarget && !std::isspace(static_cast<unsigned char>(c)) && c != ':') {
            nextIsTarget = false; // the member is no object
        }
    }
    // If the text breaks off inside the wanted object, the keys found so far are returned.
    return targetDepth < 0 ? QStringList() : keys;
}

QCoro::Task<QJsonObject> ClientAccountOps::getPhysiquePhotos()
{
    const ApiResponse r = co_await m_api->get(kPhysiquePhotos.url());
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientAccountOps::uploadPhysiquePhotoBytes(QByteArray bytes,
                                                                    QString fileName,
                                                                    QString photoDate,
                                                                    std::optional<QString> title)
{
    // Physique photos are always stored as JPEG, whatever the file is called.
    const QString ext = service::extensionOf(fileName, QStringLiteral("jpg"));
    const QString objectPath = co_await storeFile(
        m_api, std::move(bytes), QStringLiteral("image/jpeg"), ext, QStringLiteral("physique"));
    OJson body = objectPathBody(objectPath);
    // The title key is left out when there is none, while the date is sent in every case and in
    // the form the caller gave it.
    if (title)
        body.set(QStringLiteral("title"), *title);
    body.set(QStringLiteral("photo_date"), photoDate);
    const ApiResponse r =
        co_await m_api->post(QStringLiteral("/api/physique/photo/complete"), body);
    co_return service::asMap(r.data);
}

// The request carries only the photo's id, not the state wanted; the new state is read from the
// answer.
QCoro::Task<bool> ClientAccountOps::toggleFavoritePhysiquePhoto(qint64 photoId)
{
    const ApiResponse r = co_await m_api->put(ApiConfig::physiquePhotoFavorite(photoId));
    const QJsonValue favorite = service::asMap(r.data).value(QLatin1String("is_favorite"));
    // A missing key reads as undefined and is treated like a null: not a favourite. Any other type
    // that is no boolean, such as the number 1, is an error below and is not converted.
    if (favorite.isUndefined() || favorite.isNull())
        co_return false;
    if (!favorite.isBool())
        throw service::ShapeError(QStringLiteral("\"is_favorite\" is not a flag"));
    co_return favorite.toBool();
}

QCoro::Task<> ClientAccountOps::deletePhysiquePhoto(qint64 photoId)
{
    co_await m_api->del(ApiConfig::physiquePhotoDelete(photoId));
}

// The body states the wanted result, unlike toggleFavoritePhysiquePhoto(), which leaves the new
// state to the backend.
QCoro::Task<QJsonObject> ClientAccountOps::setQuestCompletion(qint64 questIndex, bool completed)
{
    const OJson body = OJson::object(
        {{QStringLiteral("quest_index"), questIndex}, {QStringLiteral("completed"), completed}});
    const ApiResponse r = co_await m_api->post(QStringLiteral("/api/client/quest/toggle"), body);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientAccountOps::generateAccessToken()
{
    const ApiResponse r = co_await m_api->post(QStringLiteral("/api/client/access-token"));
    co_return service::asMap(r.data);
}

// ---- Privacy, consent, certificate and account

QCoro::Task<QString> ClientAccountOps::getPrivacyMode()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/client/privacy"));
    const QJsonValue mode = service::asMap(r.data).value(QLatin1String("privacy_mode"));
    // With no mode in the answer the profile counts as "public", so callers cannot tell this
    // default from a mode the backend sent. A text is passed on without a check against known
    // modes.
    if (mode.isUndefined() || mode.isNull())
        co_return QStringLiteral("public");
    if (!mode.isString())
        throw service::ShapeError(QStringLiteral("\"privacy_mode\" is not a text"));
    co_return mode.toString();
}

QCoro::Task<> ClientAccountOps::setPrivacyMode(QString mode)
{
    // The key here is "mode", while getPrivacyMode() reads "privacy_mode"; the two are not
    // interchangeable.
    const OJson body = OJson::object({{QStringLiteral("mode"), mode}});
    co_await m_api->post(QStringLiteral("/api/client/privacy"), body);
}

QCoro::Task<QJsonArray> ClientAccountOps::getConsents()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/client/consents"));
    // No default is supplied here for an absent list, in contrast to the privacy mode.
    const QJsonValue consents =
        service::required(service::asMap(r.data), QStringLiteral("consents"));
    co_return service::asListOfMaps(consents, "consents");
}

QCoro::Task<QJsonObject> ClientAccountOps::grantConsent(QString professionalId, QStringList scopes,
                                                        std::optional<QString> consentTextVersion)
{
    OJson body = OJson::object(
        {{QStringLiteral("professional_id"), professionalId}, {QStringLiteral("scopes"), scopes}});
    // The version is added only when the caller has one; otherwise the key is absent, not null.
    if (consentTextVersion)
        body.set(QStringLiteral("consent_text_version"), *consentTextVersion);
    const ApiResponse r = co_await m_api->post(QStringLiteral("/api/client/consent"), body);
    co_return service::asMap(r.data);
}

// Revoking takes the id of the consent itself, whereas granting and checking go by the
// professional.
QCoro::Task<QJsonObject> ClientAccountOps::revokeConsent(qint64 consentId)
{
    const OJson body = OJson::object({{QStringLiteral("consent_id"), consentId}});
    const ApiResponse r = co_await m_api->post(QStringLiteral("/api/client/consent/revoke"), body);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientAccountOps::checkConsent(QString professionalId)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::clientConsentCheck(professionalId));
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientAccountOps::getMyCertificate()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/medical/certificate"));
    co_return service::asMap(r.data);
}

// The file name serves twice: its extension sets the content type and the stored extension, and
// the whole name is sent along as the original one. The expiration date is passed on as text, so
// its format is the caller's responsibility.
QCoro::Task<QJsonObject> ClientAccountOps::uploadCertificate(QByteArray bytes, QString fileName,
                                                             QString expirationDate)
{
    const QString ext = service::extensionOf(fileName, QStringLiteral("pdf"));
    // The bytes are moved into the upload and are not available afterwards; the completion request
    // needs only the path.
    const QString objectPath =
        co_await storeFile(m_api, std::move(bytes), certificateContentType(ext), ext,
                           QStringLiteral("medical_certificate"));
    const OJson body = OJson::object({{QStringLiteral("object_path"), objectPath},
                                      {QStringLiteral("original_filename"), fileName},
                                      {QStringLiteral("expiration_date"), expirationDate}});
    const ApiResponse r =
        co_await m_api->post(QStringLiteral("/api/medical/certificate/complete"), body);
    co_return service::asMap(r.data);
}

// The whole export is held in memory as one object; saving it is left to the caller.
QCoro::Task<QJsonObject> ClientAccountOps::exportMyData()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/me/export-data"));
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientAccountOps::leaveGym()
{
    const ApiResponse r = co_await m_api->post(QStringLiteral("/api/client/leave-gym"));
    co_return service::asMap(r.data);
}

// ---- Support and credential recovery
