// Fuzz target: the reader and writer of the server profile file hosts.sfl.
//
// The input is a write and a file: its first two bytes choose the section,
// the key and the value to write, the rest is the file as it stands. Then:
//   * every section lists each key once (letter case ignored), and each
//     key listed reads a value;
//   * the write either is refused, leaving the file's bytes as they were,
//     or leaves every section listing the same keys in the same order (the
//     written one replaced where it stood, spelt as written, or added at
//     the end of its section), every other value as it was, and the
//     written value reading back.
#include "fuzzcheck.h"
#include "profiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

using namespace nubora::signin;

namespace {

const QString kSections[] = {QStringLiteral("Host"),   QStringLiteral("Usuario"), QStringLiteral("Password"),
                             QStringLiteral("Puerto"), QStringLiteral("Base"),    QStringLiteral("a")};
constexpr size_t kSectionCount = std::size(kSections);
const QString kMissing = QStringLiteral("\x01missing");

using Entries = std::vector<std::pair<QString, QString>>;

// A folder of the run's own, in memory where the machine has it.
const QString& filePath()
{
    static const auto folder = [] {
        const QString shm = QStringLiteral("/dev/shm");
        auto dir = QFileInfo(shm).isWritable()
                       ? std::make_unique<QTemporaryDir>(shm + QStringLiteral("/nubora-fuzz-XXXXXX"))
                       : std::make_unique<QTemporaryDir>();
        NUBORA_FUZZ_CHECK(dir->isValid(), "a folder for the file");
        return dir;
    }();
    static const QString path = folder->filePath(QStringLiteral("hosts.sfl"));
    return path;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool sameKey(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// What the file drops around keys and values: spaces and tabs, nothing else.
QString blanksTrimmed(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(begin, end - begin);
}

std::vector<Entries> readAll(const ProfileFile& file)
{
    std::vector<Entries> all;
    for (const QString& section : kSections) {
        Entries& entries = all.emplace_back();
        for (const QString& key : file.keys(section)) {
            for (const auto& [seen, value] : entries)
                NUBORA_FUZZ_CHECK(!sameKey(seen, key), "a section lists each key once");
            const QString value = file.readString(section, key, kMissing);
            NUBORA_FUZZ_CHECK(value != kMissing, "a key listed reads a value");
            entries.emplace_back(key, value);
        }
    }
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    nubora::fuzz::Input input(data, size);
    const std::uint8_t how = input.byte();
    const std::uint8_t which = input.byte();
    const std::string bytes = input.rest();

    const QString& path = filePath();
    {
        QFile file(path);
        NUBORA_FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the file is written");
        NUBORA_FUZZ_CHECK(file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()), "whole");
    }
    ProfileFile file(path);
    const std::vector<Entries> before = readAll(file);

    // The write: a key the file holds (in other letter case, or with blanks
    // around it) or a new one; a value with what the file's form turns on.
    const size_t s = how % kSectionCount;
    QString key;
    if ((how & 0x80) && !before[s].empty()) {
        key = before[s][which % before[s].size()].first;
        key = (how & 0x40) ? key.toUpper() : QStringLiteral(" ") + key.toLower() + QStringLiteral("\t");
    } else {
        static const QString keys[] = {QStringLiteral("k"),   QStringLiteral("--h-u--#"), QStringLiteral("\u00e9"),
                                       QStringLiteral("a=b"), QStringLiteral("[x"),       QStringLiteral(";c")};
        key = keys[which % std::size(keys)];
    }
    static const QString values[] = {QStringLiteral("v"),       QString(),
                                     QStringLiteral(" =[v]; "), QStringLiteral("\u00f1\u00fa"),
                                     QStringLiteral("a\nb"),    QStringLiteral("\u0416")};
    const QString value = values[(which >> 4) % std::size(values)];
    const QString section = (how & 0x20) ? kSections[s].toUpper() : kSections[s];

    const QByteArray unwritten = fileBytes(path);
    try {
        file.writeString(section, key, value);
    } catch (const ProfileFileError&) {
        NUBORA_FUZZ_CHECK(fileBytes(path) == unwritten, "a refused write leaves the file as it was");
        return 0;
    }

    const QString written = blanksTrimmed(key);
    NUBORA_FUZZ_CHECK(file.readString(section, key, kMissing) == blanksTrimmed(value), "the value reads back");
    const std::vector<Entries> after = readAll(file);
    for (size_t i = 0; i < kSectionCount; ++i) {
        Entries expected;
        bool replaced = false;
        for (const auto& [oldKey, oldValue] : before[i]) {
            if (i == s && sameKey(oldKey, written)) {
                expected.emplace_back(written, blanksTrimmed(value));
                replaced = true;
            } else {
                expected.emplace_back(oldKey, oldValue);
            }
        }
        if (i == s && !replaced)
            expected.emplace_back(written, blanksTrimmed(value));
        if (after[i] != expected) {
            const auto show = [](const char* what, const Entries& entries) {
                std::fprintf(stderr, "%s:", what);
                for (const auto& [k, v] : entries)
                    std::fprintf(stderr, " [%s]=[%s]", k.toUtf8().toPercentEncoding().constData(),
                                 v.toUtf8().toPercentEncoding().constData());
                std::fprintf(stderr, "\n");
            };
            std::fprintf(stderr, "section %s, key [%s], value [%s]\n", qPrintable(kSections[i]),
                         key.toUtf8().toPercentEncoding().constData(), value.toUtf8().toPercentEncoding().constData());
            show("expected", expected);
            show("after", after[i]);
        }
        NUBORA_FUZZ_CHECK(after[i] == expected, "the write changes its own entry and nothing else");
    }
    return 0;
}
