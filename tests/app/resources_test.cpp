// nubora.exe as Windows reads it: the icon the toolkit gives every window
// of the program (the one named IDI_ICON1), and the application manifest
// that Windows reads before the program starts.
#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <windows.h>

namespace {

class ProgramResources : public testing::Test {
protected:
    ProgramResources()
        : program(LoadLibraryExW(
              reinterpret_cast<const wchar_t*>(QString::fromUtf8(NUBORA_PROGRAM).replace(u'/', u'\\').utf16()), nullptr,
              LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    ~ProgramResources() override
    {
        if (program)
            FreeLibrary(program);
    }
    void SetUp() override { ASSERT_NE(program, nullptr) << NUBORA_PROGRAM << ": error " << GetLastError(); }

    QByteArray resource(const wchar_t* name, const wchar_t* type) const
    {
        HRSRC found = FindResourceW(program, name, type);
        if (!found)
            return {};
        HGLOBAL loaded = LoadResource(program, found);
        const void* bytes = loaded ? LockResource(loaded) : nullptr;
        return bytes ? QByteArray(static_cast<const char*>(bytes), qsizetype(SizeofResource(program, found)))
                     : QByteArray();
    }

    HMODULE program;
};

TEST_F(ProgramResources, TheIconOfEveryWindowIsNuborasIcon)
{
    EXPECT_FALSE(resource(L"IDI_ICON1", MAKEINTRESOURCEW(14)).isEmpty()) << "no icon group IDI_ICON1"; // RT_GROUP_ICON
    for (const int size : {16, 32, 48}) {
        HANDLE icon = LoadImageW(program, L"IDI_ICON1", IMAGE_ICON, size, size, 0);
        EXPECT_NE(icon, nullptr) << size << " px";
        if (icon)
            DestroyIcon(static_cast<HICON>(icon));
    }
}

// A manifest Windows cannot read stops the program before it starts; this
// one asks for no elevation, scales each window for its monitor and names
// Windows 10 and 11.
TEST_F(ProgramResources, TheManifestRunsAsTheUserAndScalesPerMonitor)
{
    const QByteArray manifest = resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    ASSERT_FALSE(manifest.isEmpty()) << "no manifest";
    QXmlStreamReader xml(manifest);
    QStringList found;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        if (name == QStringLiteral("requestedExecutionLevel"))
            found << name + u'=' + xml.attributes().value(QStringLiteral("level")).toString();
        else if (name == QStringLiteral("supportedOS"))
            found << name + u'=' + xml.attributes().value(QStringLiteral("Id")).toString();
        else if (name == QStringLiteral("dpiAwareness") || name == QStringLiteral("dpiAware"))
            found << name + u'=' + xml.readElementText();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(found, (QStringList{QStringLiteral("requestedExecutionLevel=asInvoker"),
                                  QStringLiteral("supportedOS={8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"),
                                  QStringLiteral("dpiAware=true/pm"), QStringLiteral("dpiAwareness=PerMonitorV2")}));
}

} // namespace
