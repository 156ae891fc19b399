#pragma once

#include <QString>

#include <exception>

// What a caught exception says: what() of a std::exception, else unknown.
QString exceptionText(const std::exception_ptr& error,
                      const QString& unknown = QStringLiteral("errore sconosciuto"));
