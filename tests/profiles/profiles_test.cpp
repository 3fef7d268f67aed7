// The server profile file hosts.sfl and the protected passwords it holds:
// the file's form after each write, hand-edited files, refusals, what is
// not a regular file and the size limit, many profiles, the key file, the
// demo's profile tool, and any bytes as a file.
#include "profiles.h"
#include "profilesecret.h"
#include "qtprint.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace nubora::signin;

namespace {

// main installs this as the application name before any test runs. The key file's folder follows
// the application name, so tests without an OwnKey share one key under this name.
const QString kAppName = QStringLiteral("nubora");

// Returns an empty array when the file cannot be opened, so a missing file and an empty one look
// alike here. A test that has to tell them apart asks QFile::exists or entryAt instead.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The ASSERTs leave just this helper: a failure marks the test as failed, but the calling test
// goes on. The QFile closes on return, so the bytes are written out before the caller reads the
// path.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The file's lines as Latin-1 text, split on LF only (a CR stays visible).
QStringList fileLines(const QString& path)
{
    // A file that ends in LF gives one empty string after the last break, and that one is dropped:
    // "a\n\n" splits into "a", "", "" and yields "a", "". A last line without its LF gives the
    // same list as one with it, so tests that care about the final break look at the bytes.
    QStringList lines = QString::fromLatin1(readBytes(path)).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

#ifndef _WIN32
unsigned permissions(const QString& path)
{
    // The mask drops the file type bits and keeps the set-id and sticky bits with the usual nine,
    // so a stray special bit fails the comparison too. A failed stat gives 0, which none of the
    // expected modes equals.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}
#endif

// A key of its own for the span of a test, in a folder of its own, so that
// removing or spoiling it leaves the key other tests share alone.
class OwnKey {
public:
    // The process id keeps test programs running side by side apart, and the counter keeps apart
    // the objects made within one process, nested ones included. The counter has no lock, so make
    // these objects on the test's own thread.
    OwnKey() : previous_(QCoreApplication::applicationName())
    {
        static int count = 0;
        // The name has to change before profileKeyPath() is asked below; in the other order
        // folder_ would be the shared key's folder, and the next line would delete it.
        QCoreApplication::setApplicationName(
            QStringLiteral("nubora-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++count));
        folder_ = QFileInfo(profileKeyPath()).absolutePath();
        // Process ids come round again, so a folder left by an interrupted earlier run is cleared
        // before the test counts on having no key.
        QDir(folder_).removeRecursively();
    }
    // Works from the folder remembered at construction, not from a fresh profileKeyPath(). Nested
    // objects go in reverse order, so each puts back the name it found and the outer key is in
    // force again.
    ~OwnKey()
    {
        QDir(folder_).removeRecursively();
        QCoreApplication::setApplicationName(previous_);
    }
    const QString& folder() const { return folder_; }

private:
    QString previous_;
    QString folder_;
};

// The members depend on their order: dir makes the folder, path is a name inside it, and file
// takes that path. Moving dir below path would use it before it exists. gtest makes a new fixture
// for each test, so hosts.sfl does not exist when a test begins, and the folder goes with the
// fixture.
class ProfilesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("hosts.sfl"));
    ProfileFile file{path};
};

// Pins the exact layout of a new file: five sections of a header and one entry each, hence ten
// lines, in the order host, user, password, port, database. The same key, "--", host, "-", user,
// "--#", stands in all five.
TEST_F(ProfilesTest, SaveIntoNewFileWritesTheFiveSections)
{
    file.saveProfile({QStringLiteral("192.168.1.10"), QStringLiteral("caja1"), QStringLiteral("s3creto"),
                      QStringLiteral("3306"), QStringLiteral("nubora")});

    const QString key = QStringLiteral("--192.168.1.10-caja1--#");
    const QStringList lines = fileLines(path);
    ASSERT_EQ(lines.size(), 10) << readBytes(path).toStdString();
    // The protected text differs with every save, so this line is checked by its prefix and by the
    // absence of the typed password. The expected list below then takes lines[5] as it was found.
    EXPECT_TRUE(lines[5].startsWith(key + QStringLiteral("=nbx1:"))) << lines[5].toStdString();
    EXPECT_FALSE(lines[5].contains(QStringLiteral("s3creto")));
    QStringList expected = {QStringLiteral("[Host]"),     key + QStringLiteral("=192.168.1.10"),
                            QStringLiteral("[Usuario]"),  key + QStringLiteral("=caja1"),
                            QStringLiteral("[Password]"), lines[5],
                            QStringLiteral("[Puerto]"),   key + QStringLiteral("=3306"),
                            QStringLiteral("[Base]"),     key + QStringLiteral("=nubora")};
    EXPECT_EQ(lines, expected);
    // fileLines hides a missing last line break and would show a CR just as part of a line, so
    // both are checked on the bytes.
    EXPECT_TRUE(readBytes(path).endsWith('\n'));
    EXPECT_FALSE(readBytes(path).contains('\r'));

    EXPECT_EQ(file.keys(kHostSection), QStringList{key});
    const ServerProfile read = file.readProfile(key);
    EXPECT_EQ(read.host, QStringLiteral("192.168.1.10"));
    EXPECT_EQ(read.user, QStringLiteral("caja1"));
    EXPECT_EQ(read.password, QStringLiteral("s3creto"));
    EXPECT_EQ(read.port, QStringLiteral("3306"));
    EXPECT_EQ(read.database, QStringLiteral("nubora"));
}

// A cluster's profile: its further hosts go into a section of their own,
// after the five, which stay as a profile of the first host alone writes
// them; a nubora that knows only the five lists and reads that profile.
// Saved again with no further hosts, the entry is emptied.
TEST_F(ProfilesTest, FurtherHostsOfAClusterGoInASectionOfTheirOwn)
{
    const ServerProfile single{QStringLiteral("192.168.1.10"), QStringLiteral("caja1"), QStringLiteral("s3creto"),
                               QStringLiteral("3306"), QStringLiteral("nubora")};
    ServerProfile cluster = single;
    // The second host carries a port of its own, to show that "host:port" goes through the
    // comma-joined entry and back unchanged.
    cluster.otherHosts = {QStringLiteral("192.168.1.11"), QStringLiteral("nodo3.tienda.lan:3307")};
    const QString alone = dir.filePath(QStringLiteral("alone.sfl"));
    // The same profile without further hosts, saved into a file of its own, gives the reference
    // for the first ten lines of the cluster's file.
    ProfileFile(alone).saveProfile(single);
    file.saveProfile(cluster);

    const QString key = QStringLiteral("--192.168.1.10-caja1--#");
    QStringList lines = fileLines(path);
    ASSERT_EQ(lines.size(), 12) << readBytes(path).toStdString();
    EXPECT_EQ(lines.mid(10),
              (QStringList{QStringLiteral("[Nodos]"), key + QStringLiteral("=192.168.1.11,nodo3.tienda.lan:3307")}));
    QStringList five = fileLines(alone);
    five[5] = lines[5]; // the password, protected anew by each save
    EXPECT_EQ(lines.mid(0, 10), five);
    EXPECT_EQ(file.keys(kHostSection), QStringList{key});
    EXPECT_EQ(file.readProfile(key), cluster);
    // The Host entry holds the first host alone, without the comma-joined rest; that is what keeps
    // the entry usable for a reader that looks at the five sections.
    EXPECT_EQ(file.readString(kHostSection, key, QStringLiteral("*")), QStringLiteral("192.168.1.10"));

    file.saveProfile(single);
    lines = fileLines(path);
    // Still twelve lines: the entry in [Nodos] keeps its line with nothing after the equals sign.
    // Were it left with its old value, the profile would read back as a cluster; the empty value
    // reads back as no further hosts.
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[11], key + u'=');
    EXPECT_EQ(file.readProfile(key), single);
}

TEST(TypedHosts, AreSplitAtCommas)
{
    struct Case {
        const char* typed;
        QString host;
        QStringList others;
    };
    for (const Case& c :
         {Case{"192.168.1.10", "192.168.1.10", {}}, Case{" caja norte ", " caja norte ", {}}, // one host, as typed
          Case{"[fe80::1]:3307", "[fe80::1]:3307", {}},
          Case{" 10.0.0.5 , 10.0.0.6:3307,, nodo3 ,", "10.0.0.5", {"10.0.0.6:3307", "nodo3"}},
          Case{",10.0.0.6", "", {"10.0.0.6"}}}) {
        SCOPED_TRACE(c.typed);
        const TypedHosts hosts = splitHosts(QString::fromLatin1(c.typed));
        EXPECT_EQ(hosts.host, c.host);
        EXPECT_EQ(hosts.others, c.others);
    }
}

// One write into a given file, and the exact file it leaves.
struct WriteCase {
    // Serves as the last part of the gtest name too, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    QByteArray before; // empty: no file
    const char* section;
    const char* key;
    const char* value; // Latin-1
    QByteArray after;
};

// Without this, gtest would print the bytes of the struct for a failing case. It is found through
// the type's namespace, so it has to stay in the same one as WriteCase.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

// A literal's bytes, NULs included.
template <size_t N>
QByteArray raw(const char (&text)[N])
{
    // The length is taken from the array and leaves out the closing NUL. Building a QByteArray
    // from the bare pointer would stop at the first NUL inside the text.
    return QByteArray(text, N - 1);
}

// Joins the file fixture with the table's parameter, so every row runs on a folder of its own.
class WriteStringTest : public ProfilesTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteStringTest, LeavesTheFileAsExpected)
{
    const WriteCase& c = GetParam();
    // An empty 'before' writes nothing, so the call below has to make the file itself instead of
    // filling an empty one.
    if (!c.before.isEmpty())
        writeBytes(path, c.before);
    const QString value = QString::fromLatin1(c.value);
    file.writeString(QString::fromLatin1(c.section), QString::fromLatin1(c.key), value);
    EXPECT_EQ(readBytes(path), c.after);
    // The file keeps the value's outer spaces as given, while reading trims them: "  new " is
    // stored as "k=  new " and read as "new". The fallback "?" is the value of no row, so an entry
    // that is not found cannot pass.
    EXPECT_EQ(file.readString(QString::fromLatin1(c.section), QString::fromLatin1(c.key), QStringLiteral("?")),
              value.trimmed());
}

// The rows fix these rules: section and key match in any letter case, Latin-1 letters included;
// the first matching section and the first matching key in it count; a replaced entry stays in
// place but takes the new spelling of the key; a new entry goes after the section's last entry, or
// after the header if there is none; other lines keep their bytes. The split literals such as
// "\xf1" "and" are needed, since a hex escape would swallow the "a" as a further digit.
const WriteCase kWriteCases[] = {
    {"NewFile", "", "Host", "k", "v", "[Host]\nk=v\n"},
    {"KnownKeyReplacedInPlace", "[Host]\na=1\nk=old\nb=2\n", "Host", "k", "new", "[Host]\na=1\nk=new\nb=2\n"},
    {"NewKeyAfterLastEntryOfItsSection", "[Host]\na=1\n; nota\n\n[Base]\nx=1\n", "Host", "k", "v",
     "[Host]\na=1\nk=v\n; nota\n\n[Base]\nx=1\n"},
    {"NewKeyInEmptySectionAfterHeader", "[Host]\n; nada\n[Base]\n", "Host", "k", "v", "[Host]\nk=v\n; nada\n[Base]\n"},
    {"MissingSectionAppendedAfterUnterminatedLine", "[Base]\nx=1", "Host", "k", "v", "[Base]\nx=1\n[Host]\nk=v\n"},
    {"UnterminatedLastLineKeptWhenUntouched", "[Host]\na=1\n[Base]\nx=1", "Host", "k", "v",
     "[Host]\na=1\nk=v\n[Base]\nx=1"},
    {"ReplacedLastLineGetsItsLineBreak", "[Host]\nk=old", "Host", "k", "new", "[Host]\nk=new\n"},
    {"SectionAndKeyInOtherCase", "[HOST]\nK=old\n", "Host", "k", "new", "[HOST]\nk=new\n"},
    {"LatinLettersInOtherCase",
     "[host]\n\xf1"
     "and\xfa=1\n",
     "Host",
     "\xd1"
     "AND\xda",
     "2",
     "[host]\n\xd1"
     "AND\xda=2\n"},
    {"SpacesAroundNamesKeysAndValues", "  [ Host ]  \n \t k  =  old  \n", "Host", "k", "  new ",
     "  [ Host ]  \nk=  new \n"},
    {"CrLfLinesKeptUntouched", "[Host]\r\na=1\r\nk=old\r\n", "Host", "k", "new", "[Host]\r\na=1\r\nk=new\r\n"},
    {"FirstSectionAndFirstKeyCount", "[Host]\nk=1\nk=2\n[host]\nk=3\n", "Host", "k", "new",
     "[Host]\nk=new\nk=2\n[host]\nk=3\n"},
    {"EntriesBeforeAnySectionBelongToNone", "k=0\n[Host]\n", "Host", "k", "v", "k=0\n[Host]\nk=v\n"},
    {"HeaderWithoutClosingBracket", "[Host\nk=old\n", "Host", "k", "new", "[Host\nk=new\n"},
    {"TextAfterFirstClosingBracketIgnored", "[Host] ;[caja]\nk=old\n", "Host", "k", "new", "[Host] ;[caja]\nk=new\n"},
    {"CommentsAndLinesWithoutEqualsKept", "[Host]\n;k=1\nk\n", "Host", "k", "v", "[Host]\nk=v\n;k=1\nk\n"},
    {"OddBytesKeptAsTheyAre", raw("\xff\x00\x01junk\n[Host]\nk=\xe9\x00\n"), "Host", "k", "\xe9",
     raw("\xff\x00\x01junk\n[Host]\nk=\xe9\n")},
    {"ValueWithEqualsAndBrackets", "", "Base", "k", "a=[b];c", "[Base]\nk=a=[b];c\n"},
};

// ValuesIn copies the rows, and the lambda names each test after its row, so a failing case can be
// run alone with a filter on that name.
INSTANTIATE_TEST_SUITE_P(Ini, WriteStringTest, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Files as editors and accidents leave them: what the list shows, and what
// a save keeps of them. (A file past the size limit, and what is not a
// file, are refused: NotAListTest.)
struct ShapedFile {
    // Becomes part of the test's name, so the same limits hold as for WriteCase.
    const char* name;
    QByteArray bytes;
    QStringList keys;  // what the list shows
    QString firstHost; // the Host value of the first key
    QByteArray mark;   // the byte order mark a save keeps
    bool crlf;         // its line breaks stay CR LF
};

void PrintTo(const ShapedFile& c, std::ostream* os) { *os << c.name; }

// Each shape gets a fresh folder, so the save in one case cannot change the file of another.
class ShapedFileTest : public ProfilesTest, public ::testing::WithParamInterface<ShapedFile> {};

// Puts the mark FF FE before the string's own 16-bit units, copied as they lie in memory. That is
// little-endian on a little-endian machine, on which this helper relies. Each unit takes two
// bytes, hence the doubled size.
QByteArray utf16le(const QString& text)
{
    return QByteArray("\xff\xfe", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Reads the file, saves one more profile into it and reads again. The list must be the old keys in
// their order with the new one at the end, and the first key's host must survive, whatever the
// encoding. Shapes without a usable [Host] section start from an empty list.
TEST_P(ShapedFileTest, ListsWhatItHoldsAndKeepsItsFormThroughASave)
{
    const ShapedFile& c = GetParam();
    writeBytes(path, c.bytes);
    EXPECT_EQ(file.keys(kHostSection), c.keys);
    if (!c.keys.isEmpty()) {
        EXPECT_EQ(file.readString(kHostSection, c.keys[0], QStringLiteral("?")), c.firstHost);
    }

    // The password has a letter beyond ASCII, so the round trip also tests the protected text in
    // files of each encoding.
    const ServerProfile added{QStringLiteral("10.9.9.9"), QStringLiteral("caja"), QStringLiteral("clave ñ"),
                              QStringLiteral("3306"), QStringLiteral("nubora")};
    file.saveProfile(added);
    EXPECT_EQ(file.keys(kHostSection), c.keys + QStringList{profileKey(added.host, added.user)});
    EXPECT_EQ(file.readProfile(profileKey(added.host, added.user)), added);
    if (!c.keys.isEmpty()) {
        EXPECT_EQ(file.readString(kHostSection, c.keys[0], QStringLiteral("?")), c.firstHost);
    }
    const QByteArray after = readBytes(path);
    // For shapes without a mark this holds trivially, as every array starts with the empty one; it
    // bites for the UTF-8 and UTF-16 shapes.
    EXPECT_TRUE(after.startsWith(c.mark)) << after.left(8).toHex().toStdString();
    // Every line break as the file had them: all CR LF, or no CR added.
    const QByteArray text =
        c.mark.startsWith('\xff')
            ? QString(reinterpret_cast<const QChar*>(after.constData() + 2), (after.size() - 2) / 2).toLatin1()
            : after;
    // Equal counts mean that every LF has its CR before it, in old lines and in those the save
    // added. For UTF-16 the text was first brought to one byte per character, since the raw bytes
    // have a NUL between CR and LF; a euro sign lost on the way does not affect the count.
    if (c.crlf) {
        EXPECT_EQ(text.count("\r\n"), text.count('\n')) << text.toStdString();
    } else {
        // Compares with the CRs the file began with, not with zero: the Binary shape ends in one
        // stray CR, which must stay and must not turn the new lines into CR LF.
        EXPECT_EQ(text.count('\r'), c.bytes.count('\r')) << text.toStdString();
    }
}

// One complete profile with LF breaks and a password kept as typed. The CR LF shapes are derived
// from it by replacement, and chopping two bytes takes off exactly the last CR LF.
const QByteArray kOneProfile = "[Host]\n--srv-ana--#=srv\n[Usuario]\n--srv-ana--#=ana\n[Password]\n--srv-ana--#=x\n"
                               "[Puerto]\n--srv-ana--#=3306\n[Base]\n--srv-ana--#=nubora\n";

// Some expectations need tracing. LinesWithoutEquals lists "" as a key, because "=vacía" has an
// equals sign with nothing before it, while "sin igual" and the bare "k" have none and are
// skipped. DuplicateKeysAndSections lists just "k": the other spellings are the same key, and "j"
// stands in a second [HOST]. WithoutSections has entries but no header, so nothing belongs to
// Host.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapedFileTest,
    ::testing::Values(
        ShapedFile{"Empty", "", {}, {}, {}, false},
        ShapedFile{"Binary", raw("\x00\xff\x01\x7f[\x00=\x00\n\x80\x81\x8d=\xfe\r"), {}, {}, {}, false},
        ShapedFile{"WithoutSections", "--srv-ana--#=srv\nk=v\n", {}, {}, {}, false},
        ShapedFile{"DuplicateKeysAndSections", "[Host]\nk=1\nK=2\n k =3\n[HOST]\nk=4\nj=5\n", {"k"}, "1", {}, false},
        ShapedFile{"LinesWithoutEquals",
                   "[Host]\nsin igual\n\nk\n=vac\xed"
                   "a\nk=v\n",
                   {"", "k"},
                   "vacía",
                   {},
                   false},
        ShapedFile{"Lf", kOneProfile, {"--srv-ana--#"}, "srv", {}, false},
        ShapedFile{"CrLf", QByteArray(kOneProfile).replace("\n", "\r\n"), {"--srv-ana--#"}, "srv", {}, true},
        ShapedFile{"CrLfWithoutTheLastBreak",
                   QByteArray(kOneProfile).replace("\n", "\r\n").chopped(2),
                   {"--srv-ana--#"},
                   "srv",
                   {},
                   true},
        ShapedFile{"Utf8ByteOrderMark",
                   "\xef\xbb\xbf[Host]\r\n--se\xc3\xb1or-ana--#=se\xc3\xb1or\r\n",
                   {"--señor-ana--#"},
                   "señor",
                   "\xef\xbb\xbf",
                   true},
        ShapedFile{"Utf16ByteOrderMark",
                   utf16le("[Host]\r\n--señor-ana--#=señor €\r\n"),
                   {"--señor-ana--#"},
                   "señor €",
                   "\xff\xfe",
                   true},
        // A mark before bytes that are not text in its encoding is no mark:
        // the file is Latin-1, and its first line no section header.
        ShapedFile{"Utf8MarkBeforeLatin1",
                   "\xef\xbb\xbf[Host]\nk=se\xf1"
                   "or\n[Host]\nj=1\n",
                   {"j"},
                   "1",
                   {},
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// Three profiles are saved, then the first again with another port and database. The order of keys
// must stay the same in each of the five sections, and the entries of the other two profiles must
// keep their bytes.
TEST_F(ProfilesTest, ProfilesKeepTheirPlaceInEverySection)
{
    const ServerProfile first{QStringLiteral("10.0.0.1"), QStringLiteral("caja"), QStringLiteral("uno"),
                              QStringLiteral("3306"), QStringLiteral("nubora")};
    file.saveProfile(first);
    file.saveProfile({QStringLiteral("10.0.0.1"), QStringLiteral("contador"), QStringLiteral("dos"),
                      QStringLiteral("3306"), QStringLiteral("nubora")});
    // A profile with every field empty is accepted. Its key is "--", nothing, "-", nothing, "--#",
    // which makes "-----#".
    file.saveProfile({});
    const QStringList keys = {QStringLiteral("--10.0.0.1-caja--#"), QStringLiteral("--10.0.0.1-contador--#"),
                              QStringLiteral("-----#")};
    EXPECT_EQ(profileKey({}, {}), QStringLiteral("-----#"));
    for (const QString& section : {kHostSection, kUserSection, kPasswordSection, kPortSection, kDatabaseSection})
        EXPECT_EQ(file.keys(section), keys) << section.toStdString();
    const QStringList before = fileLines(path);

    ServerProfile changed = first;
    changed.port = QStringLiteral("3307");
    changed.database = QStringLiteral("otra");
    file.saveProfile(changed);

    for (const QString& section : {kHostSection, kUserSection, kPasswordSection, kPortSection, kDatabaseSection})
        EXPECT_EQ(file.keys(section), keys) << section.toStdString();
    // The first profile's entries change where they stand; no other line moves.
    const QStringList after = fileLines(path);
    ASSERT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < after.size(); ++i) {
        // Lines of the changed profile are compared by key alone: port and database have new
        // values, and the password is protected anew even though it is the same. Every other line
        // must match to the byte, which also shows that saving one profile does not protect the
        // others' passwords again.
        if (before[i].startsWith(keys[0] + u'='))
            EXPECT_TRUE(after[i].startsWith(keys[0] + u'=')) << "line " << i;
        else
            EXPECT_EQ(after[i], before[i]) << "line " << i;
    }
    const ServerProfile read = file.readProfile(keys[0]);
    EXPECT_EQ(read.port, QStringLiteral("3307"));
    EXPECT_EQ(read.database, QStringLiteral("otra"));
    EXPECT_EQ(read.password, QStringLiteral("uno"));
    EXPECT_EQ(file.readProfile(keys[1]).password, QStringLiteral("dos"));
    const ServerProfile empty = file.readProfile(keys[2]);
    EXPECT_EQ(empty.host, QString());
    // An empty password comes back empty. The "*" that stands for a missing entry would show here
    // if the save had left the entry out.
    EXPECT_EQ(empty.password, QString());
}

// Covers what a person does to the file in an editor: comments, a blank line, headers and keys in
// other case, spaces and tabs around the equals sign, a password typed in the clear, and a section
// without an entry. The save must replace what belongs to the profile and leave the rest alone.
TEST_F(ProfilesTest, HandEditedFileReadsAndTakesTheProtectedPassword)
{
    writeBytes(path, "; servidores de la tienda\r\n"
                     "\r\n"
                     "[HOST]\r\n"
                     "  --10.0.0.5-ana--#  =  10.0.0.5  \r\n"
                     "--10.0.0.5-ANA--#=10.9.9.9\r\n"
                     "[usuario]\r\n"
                     "--10.0.0.5-ANA--#=ana\r\n"
                     "[Password]\r\n"
                     "--10.0.0.5-ana--# = clave de ana\r\n"
                     "; sin puerto\r\n"
                     "[Puerto]\r\n"
                     "[Base]\r\n"
                     "\t--10.0.0.5-ana--#\t=\ttienda\r\n");
    const QString key = QStringLiteral("--10.0.0.5-ana--#");
    EXPECT_EQ(file.keys(kHostSection), QStringList{key}); // the second, in other case, does not count
    ServerProfile read = file.readProfile(key);
    EXPECT_EQ(read.host, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(read.user, QStringLiteral("ana"));
    EXPECT_EQ(read.password, QStringLiteral("clave de ana")); // kept as typed
    // An entry that is missing reads as "*", here because [Puerto] is empty. The next lines show
    // the same for a key that stands nowhere: no error, just "*".
    EXPECT_EQ(read.port, QStringLiteral("*"));
    EXPECT_EQ(read.database, QStringLiteral("tienda"));
    EXPECT_EQ(file.readProfile(QStringLiteral("--otro-servidor--#")).password, QStringLiteral("*"));

    read.port = QStringLiteral("3306");
    file.saveProfile(read);

    const QStringList lines = fileLines(path);
    // Thirteen lines before, fourteen after: the entry for the port is the one line added, right
    // after its header, at index 11. The other four entries are replaced in place, and no section
    // for further hosts appears.
    ASSERT_EQ(lines.size(), 14) << readBytes(path).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("; servidores de la tienda\r"));
    // Lines written into a CR LF file end with CR LF too.
    EXPECT_EQ(lines[3], key + QStringLiteral("=10.0.0.5\r"));
    // The second spelling of the key keeps its line and its value: the save changes the first
    // match and does not tidy up duplicates.
    EXPECT_EQ(lines[4], QStringLiteral("--10.0.0.5-ANA--#=10.9.9.9\r"));
    EXPECT_EQ(lines[6], key + QStringLiteral("=ana\r"));
    EXPECT_TRUE(lines[8].startsWith(key + QStringLiteral("=nbx1:"))) << lines[8].toStdString();
    EXPECT_EQ(lines[9], QStringLiteral("; sin puerto\r"));
    EXPECT_EQ(lines[11], key + QStringLiteral("=3306\r"));
    const ServerProfile again = file.readProfile(key);
    EXPECT_EQ(again.password, QStringLiteral("clave de ana"));
    EXPECT_EQ(again.port, QStringLiteral("3306"));
}

// The same ProfileFile object is used before and after the deletion, so this also shows that it
// serves no contents remembered from an earlier save. A missing file reads as an empty list and as
// the fallback, without an error.
TEST_F(ProfilesTest, DeletedFileIsMadeAgainByTheNextSave)
{
    file.saveProfile(
        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("1"), QStringLiteral("d")});
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(file.keys(kHostSection), QStringList());
    EXPECT_EQ(file.readString(kHostSection, QStringLiteral("--a-b--#"), QStringLiteral("none")),
              QStringLiteral("none"));

    file.saveProfile(
        {QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g"), QStringLiteral("2"), QStringLiteral("h")});
    EXPECT_EQ(file.keys(kHostSection), QStringList{QStringLiteral("--e-f--#")});
    // Ten lines are one profile alone, so nothing of the deleted profile came back.
    EXPECT_EQ(fileLines(path).size(), 10);
}

TEST_F(ProfilesTest, FileSystemRefusals)
{
    // A folder in the way of the file: a write finds no place to go.
    const QString plain = dir.filePath(QStringLiteral("plain"));
    // A regular file takes the place of the folder, so "plain/hosts.sfl" can neither exist nor be
    // made.
    writeBytes(plain, "x");
    ProfileFile blocked(plain + QStringLiteral("/hosts.sfl"));
    // Nothing stands at that path, so reading treats it like any missing file; it is the write
    // that has to report the failure.
    EXPECT_EQ(blocked.keys(kHostSection), QStringList());
    try {
        blocked.saveProfile(
            {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("1"), QStringLiteral("d")});
        // ADD_FAILURE records the failure and does not throw, so the catch below does not take it
        // for the expected error. An exception of another type is not caught and fails the test as
        // well.
        ADD_FAILURE() << "the save went through";
    } catch (const ProfileFileError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(blocked.path()));
    }
    EXPECT_EQ(readBytes(plain), "x");

    // hosts.sfl a folder: the file exists and cannot be read.
    ASSERT_TRUE(QDir().mkdir(path));
    // Unlike the missing file above, a folder at the path is an error for reads too: an empty list
    // would look as if there were no profiles.
    for (const auto& read : std::initializer_list<std::function<void()>>{
             [&] { file.keys(kHostSection); },
             [&] { file.readString(kHostSection, QStringLiteral("k"), QStringLiteral("?")); },
             [&] { file.writeString(kHostSection, QStringLiteral("k"), QStringLiteral("v")); }}) {
        try {
            read();
            ADD_FAILURE() << "a folder read as a file";
        } catch (const ProfileFileError& error) {
            EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(path))) << error.what();
        }
    }
    EXPECT_TRUE(QFileInfo(path).isDir());
}

// What stands at 'path', not following a link: its kind, a link's target,
// a file's size and bytes. Empty when nothing does.
std::string entryAt(const QString& path)
{
#ifdef _WIN32
    // Unlike the lstat branch below, QFileInfo looks at what a link leads to. The cases run on
    // Windows make a folder and a plain file, for which this makes no difference.
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    if (info.isFile())
        return "file of " + std::to_string(info.size()) + " bytes " +
               QCryptographicHash::hash(readBytes(path), QCryptographicHash::Md5).toHex().toStdString();
    return info.isDir() ? "folder" : "other";
#else
    struct stat st {};
    // lstat describes the entry itself, so a link that was replaced by a file, or pointed
    // elsewhere, shows as a change.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // Links return here, before anything is opened. Together with the next test this keeps
    // readBytes to regular files: reading a FIFO could block, and reading /dev/zero would not end.
    if (S_ISLNK(st.st_mode))
        return "link to " + QFile::symLinkTarget(path).toStdString();
    if (S_ISREG(st.st_mode))
        return "file of " + std::to_string(st.st_size) + " bytes " +
               QCryptographicHash::hash(readBytes(path), QCryptographicHash::Md5).toHex().toStdString();
    return "kind " + std::to_string(st.st_mode & S_IFMT);
#endif
}

// Runs 'act', failing rather than hanging when it has not returned within a
// few seconds: 'path' is then opened at both ends, which lets an open()
// waiting on a FIFO there go on.
void withinSeconds(const QString& path, const std::function<void()>& act)
{
    // 'act' runs on the calling thread while the watchdog waits beside it on the future. 'act' has
    // to handle its own exceptions: one that escaped would skip set_value and destroy a thread not
    // yet joined, which ends the whole program.
    std::promise<void> returned;
    std::future<void> done = returned.get_future();
    std::thread watchdog([&] {
        if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
            return;
        ADD_FAILURE() << "still waiting on " << path.toStdString();
#ifndef _WIN32
        const QByteArray name = QFile::encodeName(path);
        // The reading end comes first: a FIFO opens at once for reading with O_NONBLOCK, but for
        // writing it does so just when a reader is there, and fails otherwise. Either descriptor
        // may be -1, for instance when the path is a folder or a socket, hence the checks before
        // closing.
        const int reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
        const int writer = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer); // a waiting read then finds the end
        // Waits without a limit this time; the failure is already recorded, and the locals that
        // the thread refers to must live until 'act' has returned.
        done.wait();
        if (reader >= 0)
            ::close(reader); // kept till then, so that a waiting write goes to it
#else
        done.wait(); // Windows has no FIFOs to unblock
#endif
    });
    act();
    // Wakes the watchdog at once, so a call that returns quickly does not cost the ten seconds.
    returned.set_value();
    watchdog.join();
}

#ifndef _WIN32
// Binding a Unix socket to a path makes an entry of the kind socket there. The signature matches
// NotAList::make, so the table can use the function directly.
void makeSocket(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that at least one zero byte remains after the name; the struct was zeroed
    // above. A temporary folder with a very long path would fail here, not bind to a cut name.
    ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // An EXPECT, not an ASSERT, so that the descriptor is closed below even when bind fails.
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    ::close(fd); // the socket's entry stays
}
#endif

// A file of profiles 'extra' bytes past the limit (a comment fills it).
QByteArray profileFileOfLimitPlus(qint64 extra)
{
    // The total is the head, the filling and one LF. The head has 12 bytes, so for 'extra' 1 the
    // filling is the limit + 1 - 12 - 1, and the sum is the limit + 1 exactly. The filling belongs
    // to the comment begun by ";", so the file holds one entry, k=v, whatever its size.
    const QByteArray head = "[Host]\nk=v\n;";
    return head + QByteArray(kMaxProfileFileBytes + extra - head.size() - 1, 'x') + '\n';
}

// Something other than a profile list where hosts.sfl should be.
struct NotAList {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; all they need
    // comes in as the path.
    void (*make)(const QString& path);
    const char* says; // why the error says it is not read
};

void PrintTo(const NotAList& c, std::ostream* os) { *os << c.name; }

class NotAListTest : public ProfilesTest, public ::testing::WithParamInterface<NotAList> {};

// Every read and every write is refused at once, naming the file and why,
// and leaves what stands there as it was: nothing is written through it.
TEST_P(NotAListTest, IsRefusedAtOnceAndLeftAsItWas)
{
    const NotAList& c = GetParam();
    c.make(path);
    const std::string before = entryAt(path);
    // An ASSERT failing inside make() leaves just make(). This check stops the test when nothing
    // was put in place, for then the calls below would work on a missing file and succeed.
    ASSERT_NE(before, "");
    // One message is expected from all five calls, the writes included: a write has to read the
    // file first and fails on that.
    const QString expected = QStringLiteral("No se puede leer el archivo de servidores %1: %2.")
                                 .arg(QDir::toNativeSeparators(path), QString::fromUtf8(c.says));
    const ServerProfile profile{QStringLiteral("10.0.0.1"), QStringLiteral("caja"), QStringLiteral("uno"),
                                QStringLiteral("3306"), QStringLiteral("nubora")};
    const std::pair<const char*, std::function<void()>> uses[] = {
        {"keys", [&] { file.keys(kHostSection); }},
        {"readString", [&] { file.readString(kHostSection, QStringLiteral("k"), QStringLiteral("?")); }},
        {"readProfile", [&] { file.readProfile(QStringLiteral("k")); }},
        {"writeString", [&] { file.writeString(kHostSection, QStringLiteral("k"), QStringLiteral("v")); }},
        {"saveProfile", [&] { file.saveProfile(profile); }},
    };
    // The pair is taken apart into named locals because the lambda below uses them, and C++17 does
    // not let a lambda capture structured bindings.
    for (const auto& entry : uses) {
        const char* use = entry.first;
        const std::function<void()>& act = entry.second;
        // A FIFO without a partner blocks a plain open(), so a missing check would show as a hang;
        // the wrapper turns it into a failure that names the path.
        withinSeconds(path, [&] {
            try {
                act();
                ADD_FAILURE() << use << " went through";
            } catch (const ProfileFileError& error) {
                EXPECT_EQ(error.message(), expected) << use;
            }
        });
        // Compared after each call, so a failure names the one that changed the entry.
        EXPECT_EQ(entryAt(path), before) << use;
    }
}

// The link's case expects the word for a device, so what counts is where the link leads, while
// entryAt checks that the link itself stays. FileJustOverTheLimit is one byte too long, the
// smallest size refused; the test below covers the largest one accepted.
INSTANTIATE_TEST_SUITE_P(
    Refused, NotAListTest,
    ::testing::Values(
#ifndef _WIN32
        NotAList{"Fifo", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
                 "es una tubería (FIFO), no un archivo"},
        NotAList{"LinkToDevZero", [](const QString& p) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), p)); },
                 "es un dispositivo, no un archivo"},
        NotAList{"Socket", makeSocket, "es un socket, no un archivo"},
#endif
        NotAList{"Folder", [](const QString& p) { ASSERT_TRUE(QDir().mkdir(p)); }, "es una carpeta, no un archivo"},
        NotAList{"FileJustOverTheLimit", [](const QString& p) { writeBytes(p, profileFileOfLimitPlus(1)); },
                 "pasa de 32 MiB, lo más que se lee de este archivo"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProfilesTest, AFileAtTheLimitReadsAndNoWriteTakesItPast)
{
    // Exactly the limit, the counterpart of the case one byte larger that NotAListTest expects to
    // be refused.
    const QByteArray bytes = profileFileOfLimitPlus(0);
    writeBytes(path, bytes);
    EXPECT_EQ(file.keys(kHostSection), QStringList{QStringLiteral("k")});

    // A value of the same length keeps the file at the limit.
    file.writeString(kHostSection, QStringLiteral("k"), QStringLiteral("w"));
    const QByteArray expected = QByteArray(bytes).replace("\nk=v\n", "\nk=w\n");
    // Compared with == inside EXPECT_TRUE because EXPECT_EQ would print both arrays in full on a
    // failure, many megabytes of filling.
    EXPECT_TRUE(readBytes(path) == expected);
    EXPECT_EQ(file.readString(kHostSection, QStringLiteral("k"), QStringLiteral("?")), QStringLiteral("w"));

    try {
        // The new line "k2=v\n" would add five bytes. The refusal has its own wording, as the file
        // can still be read and it is the result that would be too large; the bytes must stay as
        // they were.
        file.writeString(kHostSection, QStringLiteral("k2"), QStringLiteral("v"));
        ADD_FAILURE() << "the file grew past the limit";
    } catch (const ProfileFileError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("No se puede guardar en el archivo de servidores %1: pasaría de "
                                                  "32 MiB, lo más que se lee de este archivo.")
                                       .arg(QDir::toNativeSeparators(path)));
    }
    EXPECT_TRUE(readBytes(path) == expected);
}

#ifndef _WIN32
// (Windows: QFile::link makes a shortcut, which is no link for the file system.)
TEST_F(ProfilesTest, ALinkToAFileIsReadAndWrittenThrough)
{
    const QString target = dir.filePath(QStringLiteral("servidores.sfl"));
    writeBytes(target, "[Host]\nk=v\n");
    ASSERT_TRUE(QFile::link(target, path));
    EXPECT_EQ(file.keys(kHostSection), QStringList{QStringLiteral("k")});
    file.writeString(kHostSection, QStringLiteral("k2"), QStringLiteral("w"));
    // A save that put a new file over 'path' would turn the link into a plain file and leave the
    // target old. The link must still be one, and the new entry must stand in the target.
    EXPECT_EQ(QFile::symLinkTarget(path), target);
    EXPECT_EQ(readBytes(target), "[Host]\nk=v\nk2=w\n");
}
#endif

// Many profiles, some written again in other letter case: the list is each
// key once, spelt as it first stands, in file order.
TEST_F(ProfilesTest, SixtyThousandProfilesListEachKeyOnceInFileOrder)
{
    // Large enough that comparing every key with all the earlier ones would take billions of
    // steps, so a listing whose cost grows with the square of the profiles shows in the running
    // time.
    constexpr int kProfiles = 60000;
    QStringList expected;
    QByteArray bytes = "[Host]\n";
    for (int n = 0; n < kProfiles; ++n) {
        const QString key = profileKey(QStringLiteral("10.%1.%2.%3").arg(n / 65536).arg(n / 256 % 256).arg(n % 256),
                                       QStringLiteral("caja%1").arg(n) + (n % 3 ? QString() : QStringLiteral("ñ")));
        expected.append(key);
        bytes += key.toLatin1() + "=10.0.0.1\n";
        // After every fifth profile an earlier key is written again in capitals and with spaces: n
        // = 4 repeats expected[2], n = 9 repeats expected[4]. These lines must neither appear in
        // the list nor change the order. The key at n / 2 is already in 'expected' by then.
        if (n % 5 == 4)
            bytes += ' ' + expected[n / 2].toUpper().toLatin1() + " = otro\n";
    }
    // A later section of the same name counts for nothing.
    bytes += "[Usuario]\n" + expected.last().toLatin1() + "=caja\n[HOST]\nmas=1\n";
    writeBytes(path, bytes);

    const QStringList keys = file.keys(kHostSection);
    // An ASSERT, because std::mismatch below walks both lists by the length of the first and would
    // run past the end of a shorter one.
    ASSERT_EQ(keys.size(), kProfiles);
    const auto [got, want] = std::mismatch(keys.begin(), keys.end(), expected.begin());
    // The streamed text is evaluated just when the check fails, so 'got' is not dereferenced when
    // it is the end.
    EXPECT_TRUE(got == keys.end()) << "key " << (got - keys.begin()) << ": " << got->toStdString() << " instead of "
                                   << want->toStdString();
    EXPECT_EQ(file.keys(kUserSection), QStringList{expected.last()});
    // Key 6 ends in "ñ", since 6 divides by 3, so its capitals have an "Ñ"; the lookup has to find
    // the entry as the list does.
    EXPECT_EQ(file.readString(kHostSection, expected[6].toUpper(), QStringLiteral("?")), QStringLiteral("10.0.0.1"));
}

// A profile is several entries, so the point is that all fields are checked before the first one
// is written: a refused field must not leave half a profile behind. The file already holds another
// profile, and its bytes are compared after each attempt.
TEST_F(ProfilesTest, RefusedValuesChangeNothing)
{
    file.saveProfile({QStringLiteral("10.0.0.1"), QStringLiteral("caja"), QStringLiteral("uno"), QStringLiteral("3306"),
                      QStringLiteral("nubora")});
    const QByteArray before = readBytes(path);
    // The host differs from the saved profile's, so any part written by mistake would add lines.
    // The password has an unusual beginning that the checks below can look for in the messages.
    const ServerProfile good{QStringLiteral("10.0.0.2"), QStringLiteral("caja"), QStringLiteral("Zk-91-secreto"),
                             QStringLiteral("3306"), QStringLiteral("nubora")};

    const struct {
        QString field;
        QString value;
        const char* says;
    } cases[] = {
        {QStringLiteral("port"), QStringLiteral("3306\n"), "el puerto lleva un salto de l"},
        {QStringLiteral("user"), QStringLiteral("caja\r"), "el usuario lleva un salto de l"},
        {QStringLiteral("host"), QStringLiteral("a=b"), "el servidor lleva el signo «=»"},
        {QStringLiteral("user"), QStringLiteral("=caja"), "el usuario lleva el signo «=»"},
        {QStringLiteral("database"), QStringLiteral("n\u00faboraЖ"), "la base de datos lleva el carácter «Ж»"},
        {QStringLiteral("password"), QStringLiteral("Zk-91\nsecreto"), "la contraseña lleva un salto de l"},
        {QStringLiteral("password"), QStringLiteral("Zk-91-secretoЖ"), "la contraseña lleva un carácter"},
        {QStringLiteral("password"), QStringLiteral("Zk-91") + QChar(0) + QStringLiteral("x"),
         "la contraseña lleva un carácter nulo"},
    };
    for (const auto& c : cases) {
        // Each case starts again from the good profile, so exactly one field is at fault and the
        // message has to name that one.
        ServerProfile profile = good;
        QString* fields[] = {&profile.host, &profile.user, &profile.port, &profile.database};
        const char* names[] = {"host", "user", "port", "database"};
        // The two arrays run in parallel. The password is handled apart, as its message may say
        // what is wrong but must not show the text; for the database the message does quote the
        // character.
        for (size_t i = 0; i < 4; ++i) {
            if (c.field == QLatin1String(names[i]))
                *fields[i] = c.value;
        }
        if (c.field == QLatin1String("password"))
            profile.password = c.value;
        try {
            file.saveProfile(profile);
            ADD_FAILURE() << "saved " << c.says;
        } catch (const ProfileFileError& error) {
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.says))) << error.what();
            EXPECT_FALSE(error.message().contains(QStringLiteral("Zk-91"))) << error.what();
        }
        EXPECT_EQ(readBytes(path), before) << c.says;
    }

    // What writeString itself refuses: keys read back as something else.
    const struct {
        const char* key;
        QString value;
    } entries[] = {{"a=b", QStringLiteral("v")}, {"[Base", QStringLiteral("v")}, {" ;k", QStringLiteral("v")},
                   {"k\n", QStringLiteral("v")}, {"k", QStringLiteral("v\r")},   {"k", QStringLiteral("Ж")}};
    // Each key would come back as something else: "a=b" as the key "a" with the value "b=v",
    // "[Base" as a section header even without its bracket, " ;k" as a comment once trimmed, and
    // "k\n" as two lines. The last two entries have a good key and a value that breaks the line or
    // has no Latin-1 form.
    for (const auto& e : entries) {
        EXPECT_THROW(file.writeString(kHostSection, QString::fromLatin1(e.key), e.value), ProfileFileError) << e.key;
        EXPECT_EQ(readBytes(path), before) << e.key;
    }
}

TEST(ProfileSecretTest, ProtectIsRandomAndRevealsThePassword)
{
    // Starts without a key file, so the first protectPassword below also has to make the key whose
    // size and permissions are checked further down.
    const OwnKey key;
    // An empty password must be protected like any other, and the last one mixes characters
    // outside Latin-1 with signs that have a meaning in the profile file.
    const QString passwords[] = {QStringLiteral("s3creto"), QString(), QStringLiteral("contraseña € 😀 = ; [")};
    for (const QString& password : passwords) {
        const QString a = protectPassword(password);
        const QString b = protectPassword(password);
        EXPECT_NE(a, b);
        for (const QString& stored : {a, b}) {
            EXPECT_TRUE(isProtected(stored));
            // The protected text goes in as an entry's value, so it is kept free of the equals
            // sign, spaces and quotes even if the password has them.
            EXPECT_FALSE(stored.contains(u'=') || stored.contains(u' ') || stored.contains(u'"'));
            EXPECT_EQ(revealPassword(stored), password);
        }
    }
#ifdef _WIN32
    // Sealed for this account by the system's data protection: more than the
    // key's 32 bytes.
    EXPECT_GT(QFileInfo(profileKeyPath()).size(), 32);
#else
    // The owner alone may enter the folder or read the key; the key file holds just the 32 bytes,
    // with no header around them.
    EXPECT_EQ(permissions(key.folder()), 0700u);
    EXPECT_EQ(permissions(profileKeyPath()), 0600u);
    EXPECT_EQ(QFileInfo(profileKeyPath()).size(), 32);
#endif
    // The listing includes hidden files, so a temporary file left over from making the key would
    // show.
    EXPECT_EQ(QDir(key.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("hosts.key")});

    // Values kept as typed are not touched.
    for (const QString& typed : {QStringLiteral("*"), QStringLiteral("clave"), QStringLiteral("NBX1:abc")})
        EXPECT_EQ(revealPassword(typed), typed);
}

TEST(ProfileSecretTest, FirstProtectsAtOnceShareOneKey)
{
    // No key exists yet, so all eight threads come upon the missing file at about the same time
    // and have to settle on one key.
    const OwnKey key;
    // Both vectors have their full size before the first thread starts, and each thread writes
    // just its own element, so no lock is needed.
    std::vector<QString> stored(8);
    std::vector<std::string> failures(stored.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < stored.size(); ++i) {
        threads.emplace_back([&, i] {
            // An exception leaving a thread's function would end the program, so the error is kept
            // as text and checked after the join.
            try {
                stored[i] = protectPassword(QStringLiteral("compartida"));
            } catch (const ProfileFileError& error) {
                failures[i] = error.what();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(failures[i], "");
        // Reveals with the key that is on disk in the end. Had two threads each protected with a
        // key of their own, the values of the one that lost would be refused here.
        EXPECT_EQ(revealPassword(stored[i]), QStringLiteral("compartida"));
    }
}

TEST(ProfileSecretTest, UnreadableValuesThrowWithoutThePassword)
{
    const QString password = QStringLiteral("Zk-91-secreto");
    const OwnKey own;
    const QString stored = protectPassword(password);

    QString tampered = stored;
    // Changes one letter in the middle to another base64 letter, and to "B" when it was "A"
    // already, so it does change every time. Length and alphabet stay valid, so the value must be
    // refused for its contents and not for its form.
    const qsizetype middle = stored.size() / 2;
    tampered[middle] = tampered[middle] == u'A' ? u'B' : u'A';
    QString fromOtherKey;
    {
        // Inside this block the application name, and with it the key, is another one. At the
        // closing brace the name goes back and the outer key is in use again, so fromOtherKey
        // belongs to a key that is gone.
        const OwnKey other;
        fromOtherKey = protectPassword(password);
    }

    // Each message must point the user to «Agregar Servidor» and must hold neither the password
    // nor the protected text. The values passed must begin with the protected prefix: sliced()
    // needs at least that many characters, and a value without the prefix would count as typed and
    // be returned.
    const auto expectUnreadable = [&](const QString& value, const char* what) {
        try {
            revealPassword(value);
            ADD_FAILURE() << what << " was revealed";
        } catch (const ProfileFileError& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("«Agregar Servidor»"))) << error.what();
            EXPECT_FALSE(error.message().contains(QStringLiteral("Zk-91"))) << error.what();
            EXPECT_FALSE(error.message().contains(value.sliced(kProtectedPrefix.size()))) << error.what();
        }
    };
    expectUnreadable(tampered, "a tampered value");
    expectUnreadable(fromOtherKey, "a value of another key");
    // Twenty characters are the five of the prefix and fifteen more, so the value still counts as
    // protected but is far too short.
    expectUnreadable(stored.first(20), "a cut value");
    expectUnreadable(QStringLiteral("nbx1:@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@"), "bad base64");
    // The part before the last character is valid as it stands; it must not be accepted by
    // dropping the character that does not belong.
    expectUnreadable(stored + QStringLiteral("Ж"), "a value with a foreign character");

    // A lost key is not made again just to fail.
    ASSERT_TRUE(QFile::remove(profileKeyPath()));
    expectUnreadable(stored, "a value of a lost key");
    // A new key could not reveal the old value, and its presence would hide from the user that the
    // file is missing.
    EXPECT_FALSE(QFile::exists(profileKeyPath()));
    // The message names the missing file as the system writes its paths
    // (C:\Users\...\hosts.key on Windows), the path a user looks for.
    try {
        revealPassword(stored);
    } catch (const ProfileFileError& error) {
        const QString named = QDir::toNativeSeparators(profileKeyPath());
        EXPECT_TRUE(error.message().contains(QStringLiteral("falta el archivo de claves %1.").arg(named)))
            << error.what();
#ifdef _WIN32
        EXPECT_FALSE(error.message().contains(u'/')) << error.what();
#endif
    }

    // A damaged key file is refused, not taken as a key.
    writeBytes(profileKeyPath(), "short");
    // Protecting must fail too, and must not put a new key over the damaged file: values protected
    // with the former key could not be revealed with a new one, even if the file were restored in
    // part.
    EXPECT_THROW(protectPassword(password), ProfileFileError);
    EXPECT_EQ(readBytes(profileKeyPath()), "short");
}

#ifndef _WIN32
// (Windows: the tool, outside Qt's test mode, would use the account's own
// key; its folder cannot be pointed elsewhere through the environment.)
TEST_F(ProfilesTest, SaveProfileToolWritesAProfileThatReadsBack)
{
    // Runs the tool to its end with the password on standard input, puts its error text into
    // *errors and returns the exit code, or -1 after a crash, when the exit code means nothing.
    const auto run = [&](const QStringList& args, const QByteArray& input, QString* errors) {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The tool runs outside Qt's test mode: point it at the test mode's
        // configuration folder, so that it uses the key this test reads with.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QStandardPaths::writableLocation(QStandardPaths::ConfigLocation));
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(NUBORA_SAVEPROFILE), args);
        tool.write(input);
        // Gives the tool the end of its input; without it, one that reads on past the password
        // would wait until the time runs out.
        tool.closeWriteChannel();
        EXPECT_TRUE(tool.waitForFinished(10000));
        *errors = QString::fromUtf8(tool.readAllStandardError());
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    };

    QString errors;
    // The input has two lines, and the password read back below is "Demo-Pass 1": the tool takes
    // the first line without its break and ignores the rest.
    EXPECT_EQ(run({path, QStringLiteral("127.0.0.1"), QStringLiteral("caja"), QStringLiteral("3307"),
                   QStringLiteral("nubora")},
                  "Demo-Pass 1\nnext line\n", &errors),
              0)
        << errors.toStdString();
    EXPECT_EQ(file.keys(kHostSection), QStringList{QStringLiteral("--127.0.0.1-caja--#")});
    const ServerProfile read = file.readProfile(QStringLiteral("--127.0.0.1-caja--#"));
    EXPECT_EQ(read.host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(read.user, QStringLiteral("caja"));
    EXPECT_EQ(read.password, QStringLiteral("Demo-Pass 1"));
    EXPECT_EQ(read.port, QStringLiteral("3307"));
    EXPECT_EQ(read.database, QStringLiteral("nubora"));
    EXPECT_FALSE(readBytes(path).contains("Demo-Pass"));

    const QString elsewhere = dir.filePath(QStringLiteral("other.sfl"));
    // Too few arguments give exit code 1 and the usage text, and the last check of the test shows
    // that the file was not made.
    EXPECT_EQ(run({elsewhere, QStringLiteral("127.0.0.1")}, "x", &errors), 1);
    EXPECT_TRUE(errors.contains(QStringLiteral("usage"))) << errors.toStdString();
    // The tool hands on the refusal of "=" in the host: the error names the field, does not show
    // the password, and leaves no file.
    EXPECT_EQ(
        run({elsewhere, QStringLiteral("a=b"), QStringLiteral("caja"), QStringLiteral("1"), QStringLiteral("nubora")},
            "Demo-Pass 1", &errors),
        1);
    EXPECT_TRUE(errors.contains(QStringLiteral("el servidor"))) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("Demo-Pass"))) << errors.toStdString();
    EXPECT_FALSE(QFile::exists(elsewhere));
}
#endif

// A shared folder where hosts.sfl alone is writable takes no temporary
// file: the save then rewrites the file in place. Root writes anywhere, so
// the demo's profile tool saves as another account.
#ifndef _WIN32
TEST_F(ProfilesTest, AFolderThatTakesNoNewFileIsSavedIntoInPlace)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    // Switching to another account takes root, so an ordinary run reports the test as skipped, not
    // as passed.
    if (::geteuid() != 0 || setpriv.isEmpty())
        GTEST_SKIP() << "needs root and setpriv to save as another account";
    const QString shared = dir.filePath(QStringLiteral("compartida"));
    const QString config = dir.filePath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkdir(shared) && QDir().mkdir(config));
    // QTemporaryDir makes a folder that its owner alone may enter; the other account has to pass
    // through it to reach both folders inside. 'shared' itself stays root's.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    // The tool has to make a key before it can protect the password, so its configuration folder
    // must belong to the account it runs as, 65534.
    ASSERT_EQ(::chown(QFile::encodeName(config).constData(), 65534, 65534), 0);
    const QString inShared = shared + QStringLiteral("/hosts.sfl");
    writeBytes(inShared, "[Host]\nk=v\n");
    // Set explicitly, since the umask may have taken the write permission from others when the
    // file was made.
    ASSERT_EQ(::chmod(QFile::encodeName(inShared).constData(), 0666), 0);
    struct stat before {};
    // Kept to compare the inode after the save.
    ASSERT_EQ(::stat(QFile::encodeName(inShared).constData(), &before), 0);

    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    tool.setProcessEnvironment(env);
    // setpriv changes user and group, drops root's further groups, and then runs the tool with the
    // remaining arguments. With the groups kept, the tool might still have root's access to the
    // folder.
    tool.start(setpriv,
               {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                QStringLiteral(NUBORA_SAVEPROFILE), inShared, QStringLiteral("10.0.0.1"), QStringLiteral("caja"),
                QStringLiteral("3306"), QStringLiteral("nubora")});
    tool.write("clave\n");
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(10000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(inShared).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino); // the same file, not a new one renamed over it
    // A file made by the tool would belong to account 65534; the owner staying root confirms that
    // the existing file was rewritten.
    EXPECT_EQ(after.st_uid, 0u);
    const ProfileFile saved(inShared);
    EXPECT_EQ(saved.keys(kHostSection), (QStringList{QStringLiteral("k"), QStringLiteral("--10.0.0.1-caja--#")}));
    // The password is not read back here: its key lies in 'config', not where this process looks
    // for one.
    EXPECT_EQ(saved.readString(kDatabaseSection, QStringLiteral("--10.0.0.1-caja--#"), QStringLiteral("?")),
              QStringLiteral("nubora"));
    EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("hosts.sfl")});
}
#endif

// Any bytes as a file: reads never fail, and a write changes exactly its
// own entry.
TEST_F(ProfilesTest, AnyFileReadsAndTakesAWrite)
{
    // A file is lines, most of them headers and entries, the rest bytes with
    // a bias toward what the file's form turns on.
    const QByteArray lineTexts[] = {"[Host]",  "[HOST] ", "[ base ]", "[a",     "[]",         "[Puerto]x]", "k=1",
                                    " K = 2 ", "a=",      "\xe9=3",   "\xc9=4", "--h-u--#=x", ";k=5",       "k"};
    // The high bytes E9 and C9 are "é" and "É", one letter in two cases, so the noise also builds
    // keys that match beyond ASCII.
    const QByteArray noiseTokens[] = {"[",    "]",    "=",   "\r", "\n",   ";",    " ",
                                      "\t",   "a",    "k",   "K",  "\xe9", "\xc9", QByteArray(1, '\0'),
                                      "\xff", "Host", "Base"};
    // Three of five endings are LF, one is CR LF and one is nothing. With no ending, the next text
    // joins the same line, or the file ends without a break.
    const QByteArray lineEnds[] = {"\n", "\n", "\n", "\r\n", ""};
    // These overlap with the keys in the file's lines, in other case and spacing, so that writes
    // often meet an existing entry; the tokens below build keys that are mostly new.
    const QByteArray fileKeys[] = {"k", "K", " k ", "a", "\xe9", "\xc9\t", "--h-u--#"};
    const QByteArray keyTokens[] = {"k", "K", "a", " ", "\t", "\xe9", "\xc9", "\xff", "--h-u--#", "[", ";"};
    const QByteArray badKeyTokens[] = {"=", "\r", "\n", QByteArray(1, '\0')};
    const QByteArray valueTokens[] = {"v", "1", " ", "\t", "=", "[", "]", ";", "\xe9", "\xff", "\x01", "#"};
    const QByteArray badValueTokens[] = {"\n", "\r", QByteArray(1, '\0')};
    // Five names that differ in more than letter case, so a write touches at most one of them. The
    // null string stands for the section "[]".
    const QString sections[] = {QStringLiteral("Host"), QStringLiteral("Base"), QStringLiteral("a"), QString(),
                                QStringLiteral("Puerto")};

    // A fixed start, and a generator of its own for every file: a failure's trace gives the seed,
    // and that file can be made again without running those before it.
    constexpr unsigned kSeed = 20240611;
    constexpr int kFiles = 3000;
    for (int n = 0; n < kFiles; ++n) {
        const unsigned seed = kSeed + static_cast<unsigned>(n);
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        // Joins between 'fewest' and 'most' tokens drawn at random, repeats allowed. With 0 as the
        // lower bound the result may be empty, which is how empty values and lines come about.
        const auto pick = [&](const auto& tokens, int fewest, int most) {
            QByteArray text;
            const int count = std::uniform_int_distribution<int>(fewest, most)(random);
            for (int i = 0; i < count; ++i)
                text += tokens[std::uniform_int_distribution<size_t>(0, std::size(tokens) - 1)(random)];
            return text;
        };
        QByteArray bytes;
        for (int lines = std::uniform_int_distribution<int>(0, 14)(random); lines > 0; --lines) {
            // Three lines in four are whole headers or entries, so that most files have sections
            // to find; the rest are up to eight loose tokens.
            bytes += random() % 4 ? pick(lineTexts, 1, 1) : pick(noiseTokens, 0, 8);
            bytes += pick(lineEnds, 1, 1);
        }
        writeBytes(path, bytes);

        // What the file says before the write, as its reader reports it: before[s] belongs to
        // sections[s] and holds each key with its value, in file order. It is the yardstick for
        // everything after the write.
        std::vector<std::vector<std::pair<QString, QString>>> before;
        for (const QString& section : sections) {
            auto& entries = before.emplace_back();
            for (const QString& key : file.keys(section))
                entries.emplace_back(key, file.readString(section, key, QStringLiteral("?")));
        }

        // Half the time a key the file holds, in other case or spacing.
        std::vector<std::pair<size_t, QString>> known;
        for (size_t s = 0; s < before.size(); ++s) {
            for (const auto& entry : before[s])
                known.emplace_back(s, entry.first);
        }
        QString section;
        QString key;
        // The test for an empty list comes first and keeps the modulo below from dividing by zero.
        if (!known.empty() && random() % 2) {
            const auto& [s, oldKey] = known[random() % known.size()];
            section = sections[s];
            // Capitals can leave Latin-1: "ÿ" becomes U+0178. Such a key counts as bad below, and
            // the write is then expected to be refused.
            key = random() % 2 ? oldKey.toUpper() : QStringLiteral(" ") + oldKey.toLower() + QStringLiteral("\t");
        } else {
            section = sections[std::uniform_int_distribution<size_t>(0, std::size(sections) - 1)(random)];
            key = QString::fromLatin1(random() % 2 ? pick(fileKeys, 1, 1) : pick(keyTokens, 1, 3));
        }
        if (random() % 2)
            section = section.toUpper();
        // One write in ten gets a character that a key may not have, at any position from the
        // front to just past the end, hence size + 1.
        if (random() % 10 == 0)
            key.insert(static_cast<qsizetype>(random() % (key.size() + 1)),
                       QString::fromLatin1(pick(badKeyTokens, 1, 1)));
        QString value = QString::fromLatin1(pick(valueTokens, 0, 6));
        if (random() % 10 == 0)
            value += QString::fromLatin1(pick(badValueTokens, 1, 1));
        if (random() % 20 == 0)
            value += QStringLiteral("Ж");
        // A key is stored trimmed, so the checks for "[" and ";" look at the trimmed form: " ;k"
        // would otherwise pass and be read back as a comment.
        const QString trimmedKey = key.trimmed();
        const auto latin1 = [](const QString& text) {
            return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xff; });
        };
        // States the rules for a good key apart from the code under test, so a write that accepts
        // too much or too little shows up either way.
        const bool goodKey = latin1(key) && !key.contains(u'=') && !key.contains(u'\r') && !key.contains(u'\n') &&
                             !key.contains(QChar(0)) && !trimmedKey.startsWith(u'[') && !trimmedKey.startsWith(u';');
        const bool goodValue =
            latin1(value) && !value.contains(u'\n') && !value.contains(u'\r') && !value.contains(QChar(0));

        if (!goodKey || !goodValue) {
            EXPECT_THROW(file.writeString(section, key, value), ProfileFileError);
            // A refused write leaves every byte as it was. ASSERT stops at the first bad file,
            // where thousands of further failures would add nothing.
            ASSERT_EQ(readBytes(path), bytes);
            continue;
        }
        file.writeString(section, key, value);
        ASSERT_EQ(file.readString(section, key, QStringLiteral("?")), value.trimmed());

        for (size_t s = 0; s < std::size(sections); ++s) {
            // 'section' may be in capitals by now, so it is matched as the file matches it, in any
            // letter case.
            const bool written = sections[s].compare(section, Qt::CaseInsensitive) == 0;
            QStringList expectedKeys;
            // A flag that hides the outer list of the same name within this loop: it tells whether
            // the written key was already in this section.
            bool known = false;
            for (const auto& [oldKey, oldValue] : before[s]) {
                // The listing has each key once whatever its case, so at most one old key matches.
                // Its value was checked right after the write; all other entries must still have
                // the value from before.
                if (written && oldKey.compare(trimmedKey, Qt::CaseInsensitive) == 0) {
                    known = true; // replaced in place, spelt as written
                    expectedKeys.append(trimmedKey);
                    continue;
                }
                expectedKeys.append(oldKey);
                ASSERT_EQ(file.readString(sections[s], oldKey, QStringLiteral("?")), oldValue)
                    << "[" << sections[s].toStdString() << "] " << oldKey.toStdString();
            }
            // A key that was not there goes after the last entry of its section, so it is last in
            // the list; this also holds when the section itself was missing and had to be added.
            if (written && !known)
                expectedKeys.append(trimmedKey);
            ASSERT_EQ(file.keys(sections[s]), expectedKeys) << "[" << sections[s].toStdString() << "]";
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The application object has to exist while tests run, since they use its name and process id
    // and start other programs. gtest comes first and takes its own options out of argv.
    QCoreApplication app(argc, argv);
    // Set before the first test asks for the key's path, which depends on the name.
    QCoreApplication::setApplicationName(kAppName);
    // The key goes to the test folder (~/.qttest/config/nubora/).
    QStandardPaths::setTestModeEnabled(true);
    return RUN_ALL_TESTS();
}
