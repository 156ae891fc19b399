/*
 * Runs UploadService against the test backend and checks the requests that arrive there. An upload
 * first asks the API for a signed URL, then PUTs the bytes to it, with a second PUT for a
 * thumbnail if there is one and the answer names a URL for it. A 503 to the first request turns
 * the upload into a multipart POST instead, while the other failures tried here must reach the
 * caller as exceptions. The backend's answers are registered before the upload starts.
 */
#include "core/net/service_support.h"
#include "core/net/upload_service.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::run;
using testutil::TestApp;

namespace {
// Builds the answer to the signed URL request. Its upload URLs point back at the test backend, so
// the PUTs are recorded there as well; the two flags leave out fields to make incomplete answers.
QJsonObject signedAnswer(const TestApp& app, bool withThumbUrl, bool withBucket = true)
{
    // The cast is needed to call backend() through a const reference; only the base URL is read.
    const QString base = const_cast<TestApp&>(app).backend().baseUrl();
    QJsonObject o{{"upload_url", base + "/storage/put/posts/a.jpg"},
                  {"object_path", "posts/a.jpg"},
                  {"public_url", base + "/storage/v1/object/public/posts/a.jpg"}};
    if (withBucket)
        o.insert("bucket", "posts");
    if (withThumbUrl)
        o.insert("thumb_upload_url", base + "/storage/put/posts/a_thumb.jpg");
    return o;
}
} // namespace

TEST(UploadServiceTest, PutsTheBytesStraightIntoStorage)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> thumb;
        bool answerHasThumbUrl;
        QByteArray expectedBody;
        int expectedPuts;
    };
    // An empty thumbnail counts as none: with_thumb is not sent and the offered URL goes unused,
    // so there is 1 PUT. A real thumbnail without a URL in the answer is requested but skipped,
    // and the upload still succeeds with 1 PUT.
    const QList<Case> cases{
        {"no thumbnail", std::nullopt, false, R"({"kind":"chat_image","ext":"jpg"})", 1},
        {"empty thumbnail", QByteArray(), true, R"({"kind":"chat_image","ext":"jpg"})", 1},
        {"thumbnail", QByteArray("thumb"), true, R"({"kind":"chat_image","ext":"jpg","with_thumb":true})", 2},
        {"thumbnail without its url", QByteArray("thumb"), false,
         R"({"kind":"chat_image","ext":"jpg","with_thumb":true})", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        // With a token stored, the missing authorization header on the PUTs below means it was
        // held back, not that there was none to send.
        run(app.secrets()->write("jwt_token", "tok"));
        app.backend().on("POST", "/api/uploads/signed-url", Reply::json(signedAnswer(app, c.answerHasThumbUrl)));
        app.backend().on("PUT", "/storage/put/*", Reply::empty(200));
        UploadService uploads(app.api());
        const DirectUploadResult r =
            run(uploads.uploadToStorage("IMAGEBYTES", "image/jpeg", "jpg", "chat_image", c.thumb));
        EXPECT_TRUE(r.direct);
        EXPECT_EQ(r.objectPath, QStringLiteral("posts/a.jpg"));
        EXPECT_TRUE(r.publicUrl.endsWith("/storage/v1/object/public/posts/a.jpg"));
        const auto signedReq = app.backend().requestsTo("POST", "/api/uploads/signed-url");
        ASSERT_EQ(signedReq.size(), 1);
        // Compared as bytes, so the order of the fields and the lack of spaces count too.
        EXPECT_EQ(signedReq[0].body, c.expectedBody);
        int puts = 0;
        for (const auto& req : app.backend().requests()) {
            if (req.method != "PUT")
                continue;
            ++puts;
            EXPECT_EQ(req.header("x-upsert"), QStringLiteral("true"));
            EXPECT_FALSE(req.headers.contains("authorization"));   // storage gets no token
            EXPECT_FALSE(req.headers.contains("x-request-id"));
            // The thumbnail's path ends in "a_thumb.jpg", which does not end in "a.jpg", so the
            // suffix tells the two PUTs apart.
            if (req.path.endsWith("a.jpg")) {
                EXPECT_EQ(req.body, QByteArray("IMAGEBYTES"));
                EXPECT_EQ(req.header("content-type"), QStringLiteral("image/jpeg"));
                EXPECT_EQ(req.header("content-length"), QStringLiteral("10"));
            } else {
                EXPECT_EQ(req.body, QByteArray("thumb"));
            }
        }
        EXPECT_EQ(puts, c.expectedPuts);
    }
}

TEST(UploadServiceTest, FallsBackToMultipartOnlyWhenSignedUploadsAreUnavailable)
{
    TestApp app;
    // 503 is the status that leads to the multipart route; the test below shows that a 500 does
    // not.
    app.backend().on("POST", "/api/uploads/signed-url", Reply::json(QJsonObject{}, 503));
    app.backend().on("POST", "/api/uploads/multipart",
                     Reply::json(QJsonObject{{"object_path", "certs/x.pdf"}, {"bucket", "certs"},
                                             {"public_url", "https://cdn.example/x.pdf"}}));
    UploadService uploads(app.api());
    const DirectUploadResult r =
        run(uploads.uploadToStorage("%PDF", "application/pdf", "pdf", "medical_certificate", QByteArray("t")));
    EXPECT_FALSE(r.direct);
    EXPECT_EQ(r.objectPath, QStringLiteral("certs/x.pdf"));
    const auto multipart = app.backend().requestsTo("POST", "/api/uploads/multipart");
    ASSERT_EQ(multipart.size(), 1);
    // In multipart form data a blank line parts a field's headers from its value, hence the double
    // line break. The file name is "upload." plus the extension passed in.
    EXPECT_TRUE(multipart[0].body.contains("name=\"kind\"\r\n\r\nmedical_certificate"));
    EXPECT_TRUE(multipart[0].body.contains("filename=\"upload.pdf\"\r\nContent-Type: application/pdf"));
    // The two are the signed URL request and the multipart POST. A thumbnail was passed in, but
    // this route leaves it out.
    EXPECT_EQ(app.backend().count(), 2);   // no storage PUT, no thumbnail

    // A content type that is no media type fails before anything is sent.
    app.backend().clearRequests();
    EXPECT_THROW(run(uploads.uploadToStorage("x", "not a type", "bin", "chat_audio")), std::invalid_argument);
    // The record was cleared above, so the first upload's multipart request cannot show up here.
    EXPECT_TRUE(app.backend().requestsTo("POST", "/api/uploads/multipart").isEmpty());
}

TEST(UploadServiceTest, OtherFailuresReachTheCaller)
{
    struct Case {
        const char* name;
        int signedStatus;
        bool refuse;
        bool noBucket;
        int putStatus;
    };
    // Each case breaks one stage: the signed URL request, the connection, the content of the
    // answer, or the PUT. A signedStatus of 0 marks a status that plays no part, and 200 is
    // registered in its place.
    const QList<Case> cases{
        {"signed url 500", 500, false, false, 200},
        {"no connection", 0, true, false, 200},
        {"answer without bucket", 200, false, true, 200},
        {"storage refuses the put", 200, false, false, 403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        app.backend().on("POST", "/api/uploads/signed-url",
                         Reply::json(signedAnswer(app, false, !c.noBucket), c.signedStatus ? c.signedStatus : 200));
        app.backend().on("PUT", "/storage/put/*", Reply::empty(c.putStatus));
        if (c.refuse)
            app.backend().refuseConnections();
        UploadService uploads(app.api());
        EXPECT_ANY_THROW(run(uploads.uploadToStorage("b", "image/jpeg", "jpg", "community_post")));
        // The multipart route must not hide these failures by trying the upload a second way.
        EXPECT_TRUE(app.backend().requestsTo("POST", "/api/uploads/multipart").isEmpty());
        // The answer still holds an upload URL, so this shows that the missing bucket is noticed
        // before any bytes go to storage.
        if (c.noBucket) {
            for (const auto& r : app.backend().requests())
                EXPECT_NE(r.method, QStringLiteral("PUT"));
        }
    }
}
