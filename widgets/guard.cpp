/*
 * Turns an exception into the text shown to the user.
 */
#include "guard.h"

namespace nubora::widgets {

QString exceptionMessage(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const nubora::Error*>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

QString currentExceptionMessage()
{
    try {
        // Rethrows the exception being handled to learn its type; outside a catch block this would
        // terminate the program.
        throw;
    } catch (const std::exception& e) {
        return exceptionMessage(e);
    } catch (...) {
        return QStringLiteral("Error desconocido");
    }
}

} // namespace nubora::widgets
