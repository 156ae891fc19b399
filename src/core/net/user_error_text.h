#pragma once

#include <QString>

#include <exception>

// What the user is told of a failure: a short Italian sentence by its kind, or the server's own
// message. The technical text (an ApiError's request, a shape error's key) goes to the log only.

enum class FailureKind {
    offline,         // no connection to the server
    insecure,        // the server's certificate was refused
    timeout,         // connect, send or receive limit reached
    cancelled,
    unauthorized,    // 401
    forbidden,       // 403
    notFound,        // 404, 410
    conflict,        // 409
    invalidRequest,  // 400, 422 and the other 4xx
    tooManyRequests, // 429
    server,          // 5xx
    badAnswer,       // a 2xx body that is not JSON or not of the expected shape
    answerTooLarge,  // a body past its size cap
    answerTooSlow,   // a body that did not arrive whole within the receive limit
    unknown,
};

FailureKind failureKind(const std::exception& error);
QString failureText(FailureKind kind);

// The answer's "detail" when it is a sentence of the server's (not a bare key such as
// "email_not_verified", nor a framework's English default); "" otherwise.
QString serverMessage(const std::exception& error);

// The text a screen shows: the server's message, the text of a UserFacingError, else
// failureText of the failure's kind. Logs the technical text after tag ("[Chat]").
QString userMessage(const std::exception& error, const char* tag = "[UI]");
QString userMessage(const std::exception_ptr& error, const char* tag = "[UI]");
// The same without the server's message: for places that show a fixed text of their own kind.
QString kindMessage(const std::exception_ptr& error, const char* tag = "[UI]");
