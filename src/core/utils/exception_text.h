#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

// What a caught exception says: what() of a std::exception, else unknown. For logs: a screen
// shows userMessage (core/net/user_error_text.h).
QString exceptionText(const std::exception_ptr& error,
                      const QString& unknown = QStringLiteral("errore sconosciuto"));

// A failure whose text is an Italian sentence written for the user; screens show it as it is.
class UserFacingError : public std::runtime_error {
public:
    explicit UserFacingError(const QString& text) : std::runtime_error(text.toStdString()) {}
};
