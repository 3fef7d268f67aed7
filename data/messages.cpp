/*
 * Builds error texts by filling QStringLiteral templates through QString::arg or by joining pieces
 * with +. The functions keep no state and do not validate what they are given. Raising the error
 * is left to the caller, as Table does when it hands a text to fail() or to an Error. Two of them
 * work on text that is already finished: onBehalfOf puts a name before it and noOtherHostAnswered
 * adds a second line after it.
 */
#include "messages.h"

namespace nubora::data::messages {

namespace {
// Shows a character both as itself and by its code point, so that one the font cannot draw, or
// that looks like another, can still be identified. '€' gives "'€' (U+20AC)".
QString describe(char32_t c)
{
    // The length 1 is needed because 'c' is a single value with no terminator after it. The
    // padding only fills up to four digits and cuts nothing: 0x100 becomes 0100, while 0x1F600
    // keeps its five digits.
    return QStringLiteral("'%1' (U+%2)")
        .arg(QString::fromUcs4(&c, 1), QString::number(quint32(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
}
} // namespace

QString invalidInteger(const QString& text) { return QStringLiteral("'%1' is not a valid integer value").arg(text); }
QString invalidIntegerForField(const QString& text, const QString& field)
{
    // Passing both strings to one arg() call fills the markers in a single pass, so a typed text
    // that itself holds "%2" is shown as typed and does not swallow the field name.
    return QStringLiteral("'%1' is not a valid integer value for field '%2'").arg(text, field);
}
QString invalidFloat(const QString& text, const QString& field)
{
    return QStringLiteral("'%1' is not a valid floating point value for field '%2'").arg(text, field);
}
QString invalidDate(const QString& text, const QString& field)
{
    return QStringLiteral("'%1' is not a valid date for field '%2'").arg(text, field);
}
QString invalidTime(const QString& text, const QString& field)
{
    return QStringLiteral("'%1' is not a valid time for field '%2'").arg(text, field);
}
QString invalidDateTime(const QString& text, const QString& field)
{
    return QStringLiteral("'%1' is not a valid date and time for field '%2'").arg(text, field);
}
QString invalidPort(const QString& text)
{
    return QStringLiteral("'%1' no es un puerto válido: el puerto es un número de 0 a 65535").arg(text);
}
QString fieldNotFound(const QString& field) { return QStringLiteral("Field '%1' not found").arg(field); }
QString typeMismatch(const QString& field, const QString& expected, const QString& actual)
{
    return QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3").arg(field, expected, actual);
}
QString fieldRequired(const QString& field) { return QStringLiteral("Field '%1' must have a value").arg(field); }
QString readOnly() { return QStringLiteral("Cannot modify a read-only dataset"); }
// Table raises this when an UPDATE finds no row by the key values it started from, unless it was a
// retry whose first sending proves to have stored the row.
QString postingFailed() { return QStringLiteral("Error while posting updates"); }
QString closedDataset() { return QStringLiteral("Cannot perform this operation on a closed dataset"); }
QString emptyDataset() { return QStringLiteral("Cannot perform this operation on an empty dataset"); }
QString notEditing() { return QStringLiteral("Dataset not in edit or insert mode"); }
QString noStatement() { return QStringLiteral("No SQL statement to run"); }
QString noResult() { return QStringLiteral("The statement returned no result set"); }
QString missingParameter(int number) { return QStringLiteral("No value for parameter %1").arg(number); }
QString notConnected() { return QStringLiteral("No hay conexión con el servidor de base de datos"); }
QString lostConnection() { return QStringLiteral("Lost connection to server during query"); }
QString earlierWriteRunning()
{
    return QStringLiteral("El servidor aún está guardando el intento anterior; vuelva a intentarlo en un momento");
}
QString rowsHeld()
{
    return QStringLiteral("Otra sesión del servidor tiene tomados estos registros y no los soltó a tiempo: no se "
                          "guardó nada. Vuelva a intentarlo en un momento; si sigue pasando, avise al Administrador "
                          "del Sistema");
}
QString clusterApart()
{
    return QStringLiteral("Los servidores de la base de datos no logran comunicarse entre sí: hasta que vuelvan a "
                          "hacerlo no se puede guardar nada (lo escrito sigue en sus ventanas). Avise al "
                          "Administrador del Sistema");
}
QString accountRefused(bool ownAccount)
{
    // Only the workstation's account sends the user to the administrator.
    return ownAccount ? QStringLiteral("El servidor ya no acepta la cuenta de este usuario: fue eliminado o su "
                                       "contraseña cambió")
                      : QStringLiteral("El servidor ya no acepta la cuenta de este equipo (la del perfil del "
                                       "servidor): su contraseña cambió o la cuenta fue eliminada. Avise al "
                                       "Administrador del Sistema");
}
QString unknownHost(const QString& host, int code)
{
    // The host is cut to its first 100 characters, which bounds the length of the message.
    return QStringLiteral("Unknown server host '%1' (%2)").arg(host.left(100)).arg(code);
}
// Expects at least one name in 'others': exactly one takes the singular wording, any other count
// the plural.
QString noOtherHostAnswered(const QString& refusal, const QStringList& others)
{
    return refusal + QStringLiteral("\rTampoco respondió ") +
           (others.size() == 1 ? QStringLiteral("el otro servidor del perfil: ")
                               : QStringLiteral("ninguno de los otros servidores del perfil: ")) +
           others.join(QStringLiteral(", "));
}
QString lookupTimedOut(const QString& host, unsigned seconds)
{
    // The number goes in first and the host last, so that a "%1" within the host name is not taken
    // for a marker.
    return QStringLiteral("El servicio de nombres no respondió en %1 s al buscar el servidor '%2': revise el nombre "
                          "del servidor o la red")
        .arg(seconds)
        .arg(host);
}
QString notLatin1Field(const QString& field, char32_t character)
{
    return QStringLiteral("El campo '%1' no admite el carácter %2: la base de datos solo guarda texto Latin-1")
        .arg(field, describe(character));
}
QString notLatin1Text(char32_t character)
{
    return QStringLiteral("El texto lleva el carácter %1, que la base de datos no puede recibir (solo texto Latin-1)")
        .arg(describe(character));
}
QString nulInField(const QString& field)
{
    // The code is written out here because describe() would put the NUL itself between the quotes.
    return QStringLiteral("El campo '%1' no admite el carácter nulo (U+0000)").arg(field);
}
QString nulInText()
{
    return QStringLiteral("El texto lleva el carácter nulo (U+0000), que la base de datos no puede recibir");
}
QString numberTooLarge(const QString& text, const QString& field, int integerDigits, int decimals)
{
    // 'integerDigits' counts only the digits before the decimal point, not the column's precision:
    // a DECIMAL(10,2) is described with 8 and 2.
    return QStringLiteral("'%1' no cabe en el campo '%2', que guarda números de hasta %3 cifras enteras y %4 "
                          "decimales")
        .arg(text, field)
        .arg(integerDigits)
        .arg(decimals);
}
QString negativeNumber(const QString& text, const QString& field)
{
    return QStringLiteral("'%1' no cabe en el campo '%2', que no guarda números negativos").arg(text, field);
}
QString notLatin1Password()
{
    // Takes no argument, so no part of the password can reach a message.
    return QStringLiteral("La contraseña lleva un carácter que la base de datos no puede recibir (solo texto Latin-1)");
}
QString userNameTaken() { return QStringLiteral("Ya existe un Usuario con ese Nombre, Verifique!"); }
QString userNameMalformed()
{
    return QStringLiteral("El nombre de usuario no puede empezar ni terminar con espacios, ni llevar espacios "
                          "especiales, caracteres invisibles ni caracteres de control, Verifique!");
}
QString onBehalfOf(const QString& name, const QString& text)
{
    // Joined with + rather than arg(), so a '%' in the finished text stays as it is. Without a
    // name there is no prefix, not even the colon.
    return name.isEmpty() ? text : name + QStringLiteral(": ") + text;
}

} // namespace nubora::data::messages
