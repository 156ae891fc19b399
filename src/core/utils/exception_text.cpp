/*
 * Rethrows the held exception so the catch clauses can sort it by type; error must not be null.
 */
#include "core/utils/exception_text.h"

QString exceptionText(const std::exception_ptr& error, const QString& unknown)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return unknown;
    }
}
