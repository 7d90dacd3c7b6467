// Descriptors of file-system items: file URLs, file references, alias records and paths,
// both ways.

#include "MacToolboxLib/FileURLDesc.h"

#include "CAEDescTestSupport.h"
#include "support/ScratchFolder.h"

#include "Files/Files.h"
#include "Files/HFSPaths.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace descriptors;

namespace {

class CAEDescFiles : public testing::Test {
protected:
    void SetUp() override
    {
        mFolder = testsupport::MakeScratchFolder("descriptor-files");
        testsupport::WriteFileBytes(mFolder / "doc.txt", "text");
        std::filesystem::create_directory(mFolder / "Sub Folder");
        ASSERT_EQ(RefOf(mFolder, mFolderRef), noErr);
        ASSERT_EQ(RefOf(mFolder / "doc.txt", mFileRef), noErr);
        ASSERT_EQ(RefOf(mFolder / "Sub Folder", mSubFolderRef), noErr);
    }

    static OSStatus RefOf(const std::filesystem::path& path, FSRef& ref)
    {
        return FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr);
    }

    static bool SameItem(const FSRef& a, const FSRef& b) { return FSCompareFSRefs(&a, &b) == noErr; }

    static std::string HFSPath(const std::filesystem::path& path)
    {
        std::string hfs;
        Files::PosixPathToHFSPath(path.string(), hfs);
        return hfs;
    }

    static std::string PlatformString(const CAEDescReader& desc)
    {
        QString string;
        desc.GetString(string);
        return string.toStdString();
    }

    static HFSUniStr255 Name(std::u16string_view units)
    {
        HFSUniStr255 name{};
        name.length = UInt16(units.size());
        std::copy(units.begin(), units.end(), name.unicode);
        return name;
    }

    std::filesystem::path mFolder;
    FSRef mFolderRef{}, mFileRef{}, mSubFolderRef{};
};

TEST_F(CAEDescFiles, SetFileSpecAsText)
{
    CAEDesc desc;
    desc.SetFileSpec(&mSubFolderRef, typeChar);
    EXPECT_EQ(desc.GetType(), typeUnicodeText);
    EXPECT_EQ(PlatformString(desc), HFSPath(mFolder / "Sub Folder") + ":");

    desc.SetFileSpec(&mFileRef, cText);
    EXPECT_EQ(PlatformString(desc), HFSPath(mFolder / "doc.txt"));

    FSRef root;
    ASSERT_EQ(RefOf("/", root), noErr);
    desc.SetFileSpec(&root, typeChar);
    EXPECT_EQ(PlatformString(desc), Files::RootVolumeName() + ":");

    desc.SetFileSpec(&mFileRef, typeUTF8Text);
    EXPECT_EQ(desc.GetType(), typeUTF8Text);
    EXPECT_EQ(PlatformString(desc), HFSPath(mFolder / "doc.txt"));
}

TEST_F(CAEDescFiles, SetFileSpecAsReferenceAliasAndURL)
{
    CAEDesc desc;
    desc.SetFileSpec(&mFileRef, typeFSRef);
    EXPECT_EQ(desc.GetType(), typeFSRef);
    EXPECT_EQ(desc.GetDataSize(), 80);
    FSRef found;
    desc.GetFileSpec(&found);
    EXPECT_TRUE(SameItem(found, mFileRef));

    desc.SetFileSpec(&mFileRef, typeAlias);
    EXPECT_EQ(desc.GetType(), typeAlias);
    EXPECT_EQ(desc.GetCFURL(), QUrl::fromLocalFile(QString::fromStdString((mFolder / "doc.txt").string())));

    desc.SetFileSpec(&mSubFolderRef, typeFileURL);
    EXPECT_EQ(desc.GetType(), typeFileURL);
    const QUrl url = desc.GetCFURL();
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_TRUE(url.path().endsWith("/Sub Folder/"));
    std::string bytes;
    desc.GetString(bytes);
    EXPECT_NE(bytes.find("Sub%20Folder/"), std::string::npos);  // whitespace escaped
}

TEST_F(CAEDescFiles, SetCFURLOfFolderAndName)
{
    CAEDesc desc = Long(1);
    const HFSUniStr255 name = Name(u"new file.txt");
    desc.SetCFURL(&mFolderRef, &name);
    EXPECT_EQ(desc.GetCFURL().toLocalFile().toStdString(), (mFolder / "new file.txt").string());

    // A name that is no single path component is refused and the old value kept.
    const HFSUniStr255 climbing = Name(u"../x");
    EXPECT_NE(ThrownStatus([&] { desc.SetCFURL(&mFolderRef, &climbing); }), 0);
    EXPECT_EQ(desc.GetType(), typeFileURL);
}

struct PathCase {
    const char* label;
    std::function<std::u16string(const std::filesystem::path& folder)> text;
    long status;
};

TEST_F(CAEDescFiles, GetFileSpecOfPaths)
{
    const PathCase cases[] = {
        {"POSIX path", [](auto& f) { return (f / "doc.txt").u16string(); }, 0},
        {"HFS path", [](auto& f) { return QString::fromStdString(HFSPath(f / "doc.txt")).toStdU16String(); }, 0},
        {"one slash is the root", [](auto&) { return std::u16string(u"/"); }, 0},
        {"missing item", [](auto& f) { return (f / "missing").u16string(); }, errAECoercionFail},
        {"relative HFS path", [](auto&) { return std::u16string(u":doc.txt"); }, errAECoercionFail},
        {"empty text", [](auto&) { return std::u16string(); }, errAECoercionFail},
        {"1024 units", [](auto&) { return u"/" + std::u16string(1023, u'a'); }, errAECoercionFail},
        {"no path at all", [](auto&) { return std::u16string(u"hello"); }, errAECoercionFail},
    };
    for (const PathCase& row : cases) {
        SCOPED_TRACE(row.label);
        const CAEDesc desc = Unicode(row.text(mFolder));
        FSRef found{};
        EXPECT_EQ(ThrownStatus([&] { desc.GetFileSpec(&found); }), row.status);
    }
    FSRef found;
    Text((mFolder / "doc.txt").string()).GetFileSpec(&found);
    EXPECT_TRUE(SameItem(found, mFileRef));
    EXPECT_EQ(ThrownStatus([&] { CAEDesc().GetFileSpec(&found); }), errAECoercionFail);
}

TEST_F(CAEDescFiles, GetFileSpecOfFolderAndName)
{
    FSRef folder;
    HFSUniStr255 name;
    CAEDesc desc;
    desc.SetCFURL(QUrl::fromLocalFile(QString::fromStdString((mFolder / "missing.txt").string())));
    desc.GetFileSpec(&folder, &name);
    EXPECT_TRUE(SameItem(folder, mFolderRef));
    EXPECT_EQ(std::u16string(name.unicode, name.length), u"missing.txt");

    desc.SetFileSpec(&mFileRef, typeFSRef);
    desc.GetFileSpec(&folder, &name);
    EXPECT_TRUE(SameItem(folder, mFolderRef));
    EXPECT_EQ(std::u16string(name.unicode, name.length), u"doc.txt");

    desc.SetCFURL(QUrl::fromLocalFile(QString::fromStdString((mFolder / "gone" / "x").string())));
    EXPECT_EQ(ThrownStatus([&] { desc.GetFileSpec(&folder, &name); }), fnfErr);
}

TEST_F(CAEDescFiles, GetAppFileSpecReadsAnApplicationURL)
{
    const std::string url = QUrl::fromLocalFile(QString::fromStdString(mFolder.string()))
                                .toEncoded().toStdString();
    FSRef found;
    Bytes(typeApplicationURL, url).GetAppFileSpec(&found);
    EXPECT_TRUE(SameItem(found, mFolderRef));
    EXPECT_EQ(ThrownStatus([&] { Bytes(typeApplicationURL, url + "/gone").GetAppFileSpec(&found); }),
              fnfErr);
}

TEST_F(CAEDescFiles, GetCFURLByType)
{
    const QUrl fileURL = QUrl::fromLocalFile(QString::fromStdString((mFolder / "doc.txt").string()));
    EXPECT_EQ(Text(fileURL.toEncoded().toStdString()).GetCFURL(), fileURL);
    CAEDesc reference;
    reference.SetFileSpec(&mFileRef, typeFSRef);
    EXPECT_EQ(reference.GetCFURL(), fileURL);
    EXPECT_EQ(ThrownStatus([] { CAEDesc().GetCFURL(); }), errAECoercionFail);
    EXPECT_EQ(ThrownStatus([] { Long(1).GetCFURL(); }), errAECoercionFail);
    EXPECT_EQ(ThrownStatus([] { Bytes(typeUTF8Text, "/tmp").GetCFURL(); }), errAECoercionFail);
}

TEST_F(CAEDescFiles, AFileSpecifierThatIsFileHasAURL)
{
    // As scripts write `file "Disk:folder:doc.txt"` and `alias "..."`: named items, existing
    // or not (a file to be saved).
    const auto specifier = [](const char (&want)[5], DescType nameType, const std::string& name) {
        return RecordShaped(typeObjectSpecifier, Field{keyAEDesiredClass, Code(typeType, want)},
                            Field{keyAEContainer, CAEDesc()},
                            Field{keyAEKeyForm, Code(typeEnumerated, "name")},
                            Field{keyAEKeyData, Bytes(nameType, name)});
    };
    const std::filesystem::path newFile = mFolder / "new.txt";
    for (const std::filesystem::path& path : {mFolder / "doc.txt", newFile}) {
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path.string()));
        const CAEDesc byPath = specifier("file", typeChar, HFSPath(path));
        const CAEDesc byAlias = specifier("alis", typeChar, HFSPath(path));
        const CAEDesc byURL = specifier("file", typeFileURL, url.toEncoded().toStdString());
        for (const CAEDesc* desc : {&byPath, &byAlias, &byURL}) {
            ASSERT_TRUE(desc->IsFile());
            EXPECT_EQ(desc->GetCFURL(), url);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(newFile));
    const CAEDesc document = specifier("docu", typeChar, HFSPath(mFolder / "doc.txt"));
    EXPECT_EQ(ThrownStatus([&] { document.GetCFURL(); }), errAECoercionFail);
}

TEST(FileURLDesc, FromDescriptors)
{
    QUrl url;
    const CAEDesc completeURL = Text("file:///tmp/a%20b");
    EXPECT_EQ(FURLCreateFromAEDesc(&completeURL, url), noErr);
    EXPECT_EQ(url, QUrl::fromLocalFile("/tmp/a b"));

    // A plain POSIX path is escaped into a URL without a scheme.
    const CAEDesc posixPath = Unicode(u"/tmp/a b");
    EXPECT_EQ(FURLCreateFromAEDesc(&posixPath, url), noErr);
    EXPECT_TRUE(url.scheme().isEmpty());
    EXPECT_EQ(url.path(), "/tmp/a b");

    const CAEDesc number = Long(1);
    EXPECT_EQ(FURLCreateFromAEDesc(&number, url), errAECoercionFail);
    EXPECT_TRUE(url.isEmpty());

    CAEDesc untouched = Long(7);
    EXPECT_EQ(FURLCreateDescFromCFURL(QUrl(), &untouched), paramErr);
    EXPECT_EQ(untouched.GetLong(), 7);

    CAEDesc result;
    const CAEDesc utf8 = Bytes(typeUTF8Text, "/tmp");
    EXPECT_EQ(FURLCoerceDescToFURL(&utf8, typeFileURL, nullptr, &result), errAECoercionFail);
    const CAEDesc text = Text("/tmp/x");
    EXPECT_EQ(FURLCoerceDescToFURL(&text, typeFileURL, nullptr, &result), noErr);
    EXPECT_EQ(DataOf(result), "/tmp/x");

    CAEDesc event;
    ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, nullptr,
                                 kAutoGenerateReturnID, kAnyTransactionID, &event),
              noErr);
    event.SetParameter(keyDirectObject, Bytes(typeFileURL, "file:///tmp/x"));
    EXPECT_EQ(FURLCreateFromAppleEventParam(&event, keyDirectObject, url), noErr);
    EXPECT_EQ(url, QUrl::fromLocalFile("/tmp/x"));
    EXPECT_EQ(FURLCreateFromAppleEventParam(&event, keyAEData, url), errAEDescNotFound);
    EXPECT_TRUE(url.isEmpty());
}

TEST(FileURLDesc, ObjectSpecifiers)
{
    const CAEDesc byURL =
        RecordShaped(typeObjectSpecifier, Field{keyAEDesiredClass, Code(typeType, "furl")},
                     Field{keyAEKeyData, Bytes(typeFileURL, "file:///tmp/x")});
    CAEDesc result;
    EXPECT_EQ(FURLCoerceDescToFURL(&byURL, typeFileURL, nullptr, &result), noErr);
    EXPECT_EQ(DataOf(result), "file:///tmp/x");

    const CAEDesc document =
        RecordShaped(typeObjectSpecifier, Field{keyAEDesiredClass, Code(typeType, "docu")});
    CAEDesc none;
    EXPECT_EQ(FURLCoerceDescToFURL(&document, typeFileURL, nullptr, &none), errAECoercionFail);

    // Installed as the handler for its own coercion, a 'file' specifier must not loop.
    ASSERT_EQ(AEInstallCoercionHandler(typeObjectSpecifier, typeFileURL, FURLCoerceDescToFURL,
                                       nullptr, true, false),
              noErr);
    const CAEDesc file =
        RecordShaped(typeObjectSpecifier, Field{keyAEDesiredClass, Code(typeType, "file")});
    EXPECT_EQ(FURLCoerceDescToFURL(&file, typeFileURL, nullptr, &none), errAECoercionFail);
    AERemoveCoercionHandler(typeObjectSpecifier, typeFileURL, FURLCoerceDescToFURL, false);
}

}  // namespace
