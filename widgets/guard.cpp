#include "guard.h"

namespace nubora::widgets {

QString currentExceptionMessage()
{
    try {
        throw;
    } catch (const nubora::Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Error desconocido");
    }
}

} // namespace nubora::widgets
