// The coercions of file descriptors: between references, aliases, file URLs and paths in
// text, on a scratch tree; aliases that follow a move and those whose target is gone.

#include "FilesTestSupport.h"

#include "AppleEvents/AETestSupport.h"

#include "CarbonCore/MacMemory.h"
#include "Files/Aliases.h"
#include "Files/FileCoercions.h"
#include "Files/HFSPaths.h"

#include <QString>
#include <QUrl>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace filestest;
using aetest::Desc;
using aetest::Make;
using aetest::U16;

namespace {

// Checks, through AECoerceDesc, what the installed handlers make of file references, aliases, URLs
// and path text. Before each test the fixture installs the handlers and builds a scratch tree with
// one file and one folder, keeping an FSRef to each. Its static helpers build source descriptors
// from those references and work out the URL or path expected in return. A table covers single
// coercions byte by byte; the tests after it chain coercions, follow an alias through a move and a
// deletion, and install the handlers from several threads at once.
class FileCoercions : public testing::Test {
protected:
    void SetUp() override
    {
        // This runs before each test, so within one process the handlers are installed repeatedly,
        // and each further call has to succeed as well.
        ASSERT_EQ(Files::InstallFileCoercionHandlers(), noErr);
        mFolder = testsupport::MakeScratchFolder("file-coercions");
        WriteFile(mFolder / "doc.txt", "text");
        // The space in the name tells the forms apart: a URL has to write it as "%20", while paths
        // keep it as it is.
        fs::create_directory(mFolder / "Sub Folder");
        // The references are made only once the items exist, as an FSRef names an existing item.
        mDoc = RefFor(mFolder / "doc.txt");
        mSub = RefFor(mFolder / "Sub Folder");
    }

    static Desc Reference(const FSRef& ref) { return Make(typeFSRef, std::string(reinterpret_cast<const char*>(&ref), sizeof ref)); }

    static Desc Alias(const FSRef& ref)
    {
        AliasHandle alias = nullptr;
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns nothing.
        EXPECT_EQ(FSNewAliasMinimal(&ref, &alias), noErr);
        const Handle bytes = reinterpret_cast<Handle>(alias);
        // An alias record varies in length, so its size is asked of the handle. The string copies
        // the bytes, which is why the handle can be disposed of right after.
        Desc desc = Make(typeAlias, std::string(*bytes, std::size_t(GetHandleSize(bytes))));
        DisposeHandle(bytes);
        return desc;
    }

    // The URL bytes the toolbox makes for a path, a folder's ending in "/".
    static std::string URL(const fs::path& path, bool isFolder = false)
    {
        // The URL is made from the text alone, without a look at the disk, so the caller has to
        // say whether the path is a folder's.
        QString string = QString::fromStdString(path.string());
        if (isFolder)
            string += u'/';
        return QUrl::fromLocalFile(string).toEncoded(QUrl::FullyEncoded).toStdString();
    }

    // Gives the path without a ":" at its end, for folders too; rows that expect a folder's path
    // as text add it themselves.
    static std::string HFS(const fs::path& path)
    {
        std::string hfs;
        EXPECT_EQ(Files::PosixPathToHFSPath(path.string(), hfs), noErr);
        return hfs;
    }

    static std::u16string Units(const std::string& utf8) { return QString::fromStdString(utf8).toStdU16String(); }

    // The item an 'fsrf' result names is the expected one.
    static void ExpectItem(const Desc& result, const FSRef& expected)
    {
        // Type and size are checked before the copy, which reads a whole FSRef from the bytes. The
        // references are then compared by the item they name, as their bytes may differ.
        ASSERT_EQ(result.descriptorType, typeFSRef);
        const std::string bytes = result.Bytes();
        ASSERT_EQ(bytes.size(), sizeof(FSRef));
        FSRef found;
        std::memcpy(&found, bytes.data(), sizeof found);
        EXPECT_EQ(FSCompareFSRefs(&found, &expected), noErr);
    }

    fs::path mFolder;
    FSRef mDoc{}, mSub{};
};

// One row of the table. The source is a function, so that its descriptor is built only when the
// row's turn comes and a failure on the way is reported under the row's label.
struct CoercionCase {
    const char* label;
    std::function<Desc()> from;
    DescType to;
    OSErr status;
    std::string data;  // the result's bytes when the coercion succeeds
};

TEST_F(FileCoercions, Table)
{
    const fs::path doc = mFolder / "doc.txt", sub = mFolder / "Sub Folder", missing = mFolder / "missing.txt";
    const std::string docURL = URL(doc), subURL = URL(sub, true);
    FSSpec spec{};
    // No catalog information is wanted here; the call serves only to get an FSSpec for the
    // document.
    ASSERT_EQ(FSGetCatalogInfo(&mDoc, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr);
    FSSpec overlong = spec;
    // The name is a Pascal string whose first byte is its length. A length of 200 is more than the
    // 63 characters the field can hold, so a reader that trusted it would run past the record.
    overlong.name[0] = 200;
    auto specBytes = [](const FSSpec& s) { return std::string(reinterpret_cast<const char*>(&s), sizeof s); };

    const CoercionCase cases[] = {
        // To file URLs: from every kind of reference; a folder's URL ends in "/".
        {"fsrf to furl", [&] { return Reference(mDoc); }, typeFileURL, noErr, docURL},
        {"fsrf folder to furl", [&] { return Reference(mSub); }, typeFileURL, noErr, subURL},
        {"alis to furl", [&] { return Alias(mSub); }, typeFileURL, noErr, subURL},
        {"fss to furl", [&] { return Make(typeFSS, specBytes(spec)); }, typeFileURL, noErr, docURL},
        {"furl to file", [&] { return Make(typeFileURL, docURL); }, typeFile, noErr, docURL},
        {"psxf to furl", [&] { return Make(typePOSIXFile, docURL); }, typeFileURL, noErr, docURL},
        {"POSIX path to furl", [&] { return Make(typeUnicodeText, U16(Units(doc.string()))); }, typeFileURL, noErr, docURL},
        {"HFS folder path to furl", [&] { return Make(typeUTF8Text, HFS(sub)); }, typeFileURL, noErr, subURL},
        {"URL text to furl", [&] { return Make(typeChar, docURL); }, typeFileURL, noErr, docURL},
        {"path of nothing yet to furl", [&] { return Make(typeChar, missing.string()); }, typeFileURL, noErr, URL(missing)},
        {"relative HFS path", [&] { return Make(typeChar, ":doc.txt"); }, typeFileURL, errAECoercionFail, ""},
        {"text that is no path", [&] { return Make(typeChar, "hello"); }, typeFileURL, errAECoercionFail, ""},
        {"URL of another host", [&] { return Make(typeChar, "http://example.org/doc.txt"); }, typeFileURL, errAECoercionFail, ""},

        // To text: the HFS-style path, a folder's ending in ":"; the item of a URL need not exist.
        {"fsrf folder to utxt", [&] { return Reference(mSub); }, typeUnicodeText, noErr, U16(Units(HFS(sub) + ":"))},
        {"alis to TEXT", [&] { return Alias(mDoc); }, typeChar, noErr, HFS(doc)},
        {"furl of nothing to utf8", [&] { return Make(typeFileURL, URL(missing)); }, typeUTF8Text, noErr, HFS(missing)},
        {"furl of the root to utxt", [&] { return Make(typeFileURL, "file:///"); }, typeUnicodeText, noErr, U16(Units(Files::RootVolumeName() + ":"))},
        {"file of localhost to TEXT", [&] { return Make(typeFile, "file://localhost" + URL(doc).substr(7)); }, typeChar, noErr, HFS(doc)},

        // Application addresses as text.
        {"bund to TEXT", [&] { return Make(typeApplicationBundleID, "org.example.app"); }, typeChar, noErr, "org.example.app"},
        {"aprl to utxt", [&] { return Make(typeApplicationURL, "file:///Applications/A.app/"); }, typeUnicodeText, noErr, U16(u"file:///Applications/A.app/")},
        {"bund of broken UTF-8", [&] { return Make(typeApplicationBundleID, "org.\xff"); }, typeUnicodeText, errAECoercionFail, ""},

        // Failures: items that are gone, data that is not of its type's form.
        {"furl of nothing to fsrf", [&] { return Make(typeFileURL, URL(missing)); }, typeFSRef, fnfErr, ""},
        {"furl of nothing to alis", [&] { return Make(typeFileURL, URL(missing)); }, typeAlias, fnfErr, ""},
        {"short fsrf", [&] { return Make(typeFSRef, "0123456789"); }, typeFileURL, errAECoercionFail, ""},
        {"furl of a web page", [&] { return Make(typeFileURL, "http://example.org/"); }, typeFSRef, errAECoercionFail, ""},
        {"furl with a NUL", [&] { return Make(typeFileURL, URL(doc) + "%00x"); }, typeUnicodeText, errAECoercionFail, ""},
        {"relative furl", [&] { return Make(typeFileURL, "doc.txt"); }, typeUnicodeText, errAECoercionFail, ""},
        {"fss with an over-long name", [&] { return Make(typeFSS, specBytes(overlong)); }, typeFSRef, errAECoercionFail, ""},
        {"alis of garbage", [&] { return Make(typeAlias, "not an alias record"); }, typeFSRef, paramErr, ""},
        {"no fss is made", [&] { return Reference(mDoc); }, typeFSS, errAECoercionFail, ""},
    };
    for (const CoercionCase& row : cases) {
        SCOPED_TRACE(row.label);
        const Desc from = row.from();
        Desc result;
        // A wrong status ends the whole table at this row, since the result could not be judged
        // any further; a wrong type or wrong bytes let the next rows run.
        ASSERT_EQ(AECoerceDesc(&from, row.to, &result), row.status);
        if (row.status == noErr) {
            EXPECT_EQ(result.descriptorType, row.to);
            EXPECT_EQ(result.Bytes(), row.data);
        } else {
            // After a failure the result has to be a null descriptor, so that a caller finds
            // nothing half made in it.
            EXPECT_EQ(result.descriptorType, typeNull);
        }
    }
}

TEST_F(FileCoercions, ReferencesAndAliasesBothWays)
{
    const std::string docURL = URL(mFolder / "doc.txt");
    // Three descriptions of the same document, which must lead to the same item.
    for (const Desc& from : {Alias(mDoc), Make(typeFileURL, docURL), Make(typeFile, docURL)}) {
        Desc reference;
        ASSERT_EQ(AECoerceDesc(&from, typeFSRef, &reference), noErr);
        ExpectItem(reference, mDoc);

        // A minimal alias of the item, which resolves to it again.
        Desc alias, back;
        ASSERT_EQ(AECoerceDesc(&reference, typeAlias, &alias), noErr);
        EXPECT_EQ(alias.descriptorType, typeAlias);
        // The way back proves that the new alias can be resolved; its type alone would not show
        // that.
        ASSERT_EQ(AECoerceDesc(&alias, typeFSRef, &back), noErr);
        ExpectItem(back, mDoc);
    }

    // The built-in list coercions of file types are still there.
    const Desc alias = Alias(mDoc);
    const Desc list = aetest::ListOf({&alias});
    Desc wrapped, unwrapped;
    ASSERT_EQ(AECoerceDesc(&alias, typeAEList, &wrapped), noErr);
    EXPECT_EQ(wrapped.descriptorType, typeAEList);
    // This takes two steps in one call: the single item is taken out of the list, then that alias
    // is turned into a reference.
    ASSERT_EQ(AECoerceDesc(&list, typeFSRef, &unwrapped), noErr);
    ExpectItem(unwrapped, mDoc);
}

TEST_F(FileCoercions, AliasFollowsAMoveAndFailsForAGoneTarget)
{
    // The alias has to be made before the move, since it is meant to remember the old place.
    const Desc alias = Alias(mDoc);
    FSRef moved;
    ASSERT_EQ(FSMoveObject(&mDoc, &mSub, &moved), noErr);

    Desc reference, url;
    ASSERT_EQ(AECoerceDesc(&alias, typeFSRef, &reference), noErr);
    ExpectItem(reference, moved);
    ASSERT_EQ(AECoerceDesc(&alias, typeFileURL, &url), noErr);
    // The URL names the new place: the alias is resolved first, and the path it was made from is
    // not simply repeated.
    EXPECT_EQ(url.Bytes(), URL(mFolder / "Sub Folder" / "doc.txt"));

    // Deleted through the reference the move gave back, which names the document where it is now.
    ASSERT_EQ(FSDeleteObject(&moved), noErr);
    // Text fails here as well, although the table turns the URL of a missing file into text. A URL
    // holds its path itself, while an alias must find its item first.
    for (DescType to : {typeFSRef, typeFileURL, typeUnicodeText}) {
        Desc result;
        EXPECT_EQ(AECoerceDesc(&alias, to, &result), fnfErr);
    }
    // A reference to the deleted item fails the same way.
    const Desc stale = Reference(moved);
    Desc result;
    EXPECT_EQ(AECoerceDesc(&stale, typeAlias, &result), fnfErr);
}

TEST_F(FileCoercions, InstallingIsIdempotentAcrossThreads)
{
    std::vector<std::thread> threads;
    // Starts at -1, so a thread that stored nothing would count as a failure. Each thread writes
    // only its own element and the vector does not grow meanwhile, so no lock is needed.
    std::vector<OSErr> statuses(8, -1);
    for (std::size_t i = 0; i < statuses.size(); ++i)
        threads.emplace_back([&statuses, i] { statuses[i] = Files::InstallFileCoercionHandlers(); });
    // The statuses may be read only after every thread has been joined.
    for (std::thread& thread : threads)
        thread.join();
    for (OSErr status : statuses)
        EXPECT_EQ(status, noErr);

    // The handlers sit in the system table, so an application's handler still comes first.
    AECoercionHandlerUPP handler;
    Boolean isDesc = false;
    // The last argument picks the table: true looks in the system's, false in the application's,
    // where nothing may be found. The handler must also be registered as one that takes
    // descriptors, which isDesc reports.
    EXPECT_EQ(AEGetCoercionHandler(typeAlias, typeFSRef, &handler, nullptr, &isDesc, true), noErr);
    EXPECT_TRUE(isDesc);
    EXPECT_EQ(AEGetCoercionHandler(typeAlias, typeFSRef, &handler, nullptr, nullptr, false),
              errAEHandlerNotFound);
}

}  // namespace
