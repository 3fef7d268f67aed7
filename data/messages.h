// Every message text that the data layer raises, in one place. The English
// texts are the ones nubora's windows and users know from the data
// components; the Spanish ones are nubora's own additions.
#pragma once

#include <QString>
#include <QStringList>

namespace nubora::data::messages {

// "'%s' is not a valid integer value"
QString invalidInteger(const QString& text);
// "'%s' is not a valid integer value for field '%s'"
QString invalidIntegerForField(const QString& text, const QString& field);
// "'%s' is not a valid floating point value for field '%s'"
QString invalidFloat(const QString& text, const QString& field);
QString invalidDate(const QString& text, const QString& field);
QString invalidTime(const QString& text, const QString& field);
QString invalidDateTime(const QString& text, const QString& field);
// A port that is a whole number but no TCP port.
QString invalidPort(const QString& text);
// "Field '%s' not found"
QString fieldNotFound(const QString& field);
// "Type mismatch for field '%s', expecting: %s actual: %s"
QString typeMismatch(const QString& field, const QString& expected, const QString& actual);
// "Field '%s' must have a value"
QString fieldRequired(const QString& field);
QString readOnly();      // "Cannot modify a read-only dataset"
QString postingFailed(); // "Error while posting updates"
QString closedDataset(); // "Cannot perform this operation on a closed dataset"
QString emptyDataset();  // "Cannot perform this operation on an empty dataset"
QString notEditing();    // "Dataset not in edit or insert mode"
QString noStatement();   // a query opened or run without text
QString noResult();      // a statement opened as a query returned no rows
QString missingParameter(int number);
QString notConnected();
// A session that broke off during a statement, in the client library's words
// (CR_SERVER_LOST): "Lost connection to server during query".
QString lostConnection();
// A write whose answer was lost is still running on the server.
QString earlierWriteRunning();
// Another session held the rows (or the table) a statement needed for
// longer than nubora waits for them.
QString rowsHeld();
// The server is a node of a cluster that is cut off from the others, or
// left without their majority: it stores nothing until they meet again.
QString clusterApart();
// The server refused the account of a session that was open: the user's
// own ('ownAccount'), or the workstation's of the profile.
QString accountRefused(bool ownAccount);
// "Unknown server host '%s' (%d)", as the client library words it.
QString unknownHost(const QString& host, int code);
// The name service gave no answer for the host within the limit.
QString lookupTimedOut(const QString& host, unsigned seconds);
// The first host's refusal, and the other hosts of the profile that were
// tried after it and did not take the session either.
QString noOtherHostAnswered(const QString& refusal, const QStringList& others);
// A character that the database's single-byte text cannot hold.
QString notLatin1Field(const QString& field, char32_t character);
QString notLatin1Text(char32_t character);
// A NUL character, which no text of the database takes.
QString nulInField(const QString& field);
QString nulInText();
// A number that its DECIMAL column cannot hold.
QString numberTooLarge(const QString& text, const QString& field, int integerDigits, int decimals);
QString negativeNumber(const QString& text, const QString& field);
// The same for a password, without naming the character.
QString notLatin1Password();
// A user name that another user has, and one that could pass for another's
// (usernames.h): the texts of the box "Usuario no Valido!".
QString userNameTaken();
QString userNameMalformed();

// Messages raised on behalf of a named dataset: "name: text".
QString onBehalfOf(const QString& name, const QString& text);

} // namespace nubora::data::messages
