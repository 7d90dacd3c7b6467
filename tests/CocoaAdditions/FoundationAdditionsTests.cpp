// Foundation additions: fonts, colours and numbers in dictionaries and the user defaults,
// type identifiers of files, alias resolution, linking or copying files, the modifier keys,
// the interaction check of the Apple event being handled, and descriptor copies.

#include "CocoaAdditions/QVXAppleEventManagerAdditions.h"
#include "CocoaAdditions/QVXArrayAdditions.h"
#include "CocoaAdditions/QVXDescriptorAdditions.h"
#include "CocoaAdditions/QVXDictionaryAdditions.h"
#include "CocoaAdditions/QVXEventAdditions.h"
#include "CocoaAdditions/QVXFileManagerAdditions.h"
#include "CocoaAdditions/QVXStringAdditions.h"
#include "CocoaAdditions/QVXURLAdditions.h"
#include "CocoaAdditions/QVXUserDefaultsAdditions.h"

#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AEDataModel.h"
#include "AppleEvents/AEHandlers.h"
#include "AppleEvents/AESend.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/KeyModifiers.h"
#include "Files/Sidecars.h"
#include "Processes/UniformTypes.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <vector>

using namespace QVX;
namespace fs = std::filesystem;

namespace {

QString Path(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

ino_t Inode(const fs::path& path)
{
    struct stat info{};
    ::stat(path.c_str(), &info);
    return info.st_ino;
}

}  // namespace

TEST(DictionaryAdditions, ValuesRoundTripThroughADefaultsFile)
{
    QFont font(QStringLiteral("Courier"), 13);
    font.setBold(true);
    const QColor color = QColor::fromRgbF(0.25f, 0.5f, 0.75f, 0.5f);

    QVariantMap state;
    SetFont(state, font, "font");
    SetColor(state, color, "color");
    SetFloat(state, 1.5f, "ratio");
    SetInteger(state, -42, "count");
    SetBool(state, true, "shown");

    const QString domain = QStringLiteral("com.qvx.additions-test");
    {
        Foundation::UserDefaults defaults(domain);
        defaults.setDictionary("SavedState", state);
        SetFont(defaults, font, "PrefFont");
        SetColor(defaults, color, "PrefColor");
        ASSERT_TRUE(defaults.synchronize());
        // Both keep the same archived bytes, so values move freely between the two.
        EXPECT_EQ(defaults.dataForKey("PrefFont"), state.value("font").toByteArray());
    }

    Foundation::UserDefaults reread(domain);
    const QVariantMap saved = reread.dictionaryForKey("SavedState");
    EXPECT_EQ(FontForKey(saved, "font"), font);
    EXPECT_EQ(ColorForKey(saved, "color"), color);
    EXPECT_EQ(FloatForKey(saved, "ratio"), 1.5f);
    EXPECT_EQ(IntegerForKey(saved, "count"), -42);
    EXPECT_TRUE(BoolForKey(saved, "shown"));
    EXPECT_EQ(FontForKey(reread, "PrefFont"), font);
    EXPECT_EQ(ColorForKey(reread, "PrefColor"), color);
    EXPECT_EQ(FontForKey(reread, "Absent"), std::nullopt);
}

TEST(DictionaryAdditions, BadValuesReadAsAbsent)
{
    QVariantMap state;
    SetColor(state, Qt::red, "colorNotFont");
    state.insert("damaged", QByteArray("\x00\x00\x00\x05QFont", 9));
    state.insert("text", QStringLiteral("12"));
    state.insert("list", QVariantList{1});
    SetFont(state, QFont("Courier", 12), "trailing");
    state["trailing"] = state.value("trailing").toByteArray() + "extra";

    const QFont fallback("Helvetica", 9);
    EXPECT_EQ(FontForKey(state, "colorNotFont"), std::nullopt);
    EXPECT_EQ(FontForKey(state, "damaged", fallback), fallback);
    EXPECT_EQ(FontForKey(state, "trailing"), std::nullopt);
    EXPECT_EQ(ColorForKey(state, "text", Qt::blue), QColor(Qt::blue));
    EXPECT_EQ(IntegerForKey(state, "text", 7), 7);
    EXPECT_EQ(FloatForKey(state, "list", 2.5f), 2.5f);
    EXPECT_TRUE(BoolForKey(state, "absent", true));

    // Numbers of any kind read as what is asked for; out-of-range integers are held at the ends.
    state.insert("big", QVariant(qlonglong(1) << 40));
    state.insert("fraction", QVariant(-2.75));
    EXPECT_EQ(IntegerForKey(state, "big"), std::numeric_limits<int>::max());
    EXPECT_EQ(IntegerForKey(state, "fraction"), -2);
    EXPECT_TRUE(BoolForKey(state, "fraction"));
}

TEST(ArrayAdditions, RemovingPickingAndReversing)
{
    EXPECT_EQ(ArrayByRemovingObjectsInArray(QList<int>{1, 2, 3, 2, 4}, QList<int>{2, 4}), QList<int>({1, 3}));
    EXPECT_EQ(ArrayWithReverseArray(QStringList{"a", "b", "c"}), QStringList({"c", "b", "a"}));

    struct Base {
        virtual ~Base() = default;
    };
    struct Middle : Base {};
    struct Leaf : Middle {};
    Base base;
    Middle middle;
    Leaf leaf;
    const QList<Base*> objects{&leaf, &base, &middle, nullptr};
    EXPECT_EQ(ObjectsWithMemberOfClass<Middle>(objects), QList<Middle*>({&middle}));
    EXPECT_EQ(ObjectsWithKindOfClass<Middle>(objects), QList<Middle*>({&leaf, &middle}));
}

TEST(FileAdditions, TypeIdentifiersOfFiles)
{
    const fs::path folder = testsupport::MakeScratchFolder("uti");
    testsupport::WriteFileBytes(folder / "notes.txt", "text");

    const QString textType = UniformTypeIdentifier(QUrl::fromLocalFile(Path(folder / "notes.txt")));
    EXPECT_TRUE(ConformsToUTI(textType, kUTTypePlainText)) << textType.toStdString();
    EXPECT_TRUE(ConformsToUTI(textType, kUTTypeText));
    EXPECT_FALSE(ConformsToUTI(textType, kUTTypeImage));
    EXPECT_TRUE(ConformsToUTI(UniformTypeIdentifier(QUrl::fromLocalFile(Path(folder))), kUTTypeFolder));
    EXPECT_TRUE(EqualToUTI("PUBLIC.Plain-Text", kUTTypePlainText));

    EXPECT_TRUE(UniformTypeIdentifier(QUrl::fromLocalFile(Path(folder / "missing.txt"))).isNull());
    EXPECT_TRUE(UniformTypeIdentifier(QUrl("https://example.org/notes.txt")).isNull());
}

TEST(FileAdditions, AliasResolution)
{
    const fs::path folder = testsupport::MakeScratchFolder("aliases");
    testsupport::WriteFileBytes(folder / "target", "t");
    fs::create_symlink(folder / "target", folder / "link");
    fs::create_symlink(folder / "link", folder / "link to link");

    EXPECT_EQ(StringByResolvingAliasAtPath(Path(folder / "link")), Path(folder / "target"));
    EXPECT_EQ(StringByResolvingAliasAtPath(Path(folder / "link to link")), Path(folder / "target"));
    EXPECT_EQ(StringByResolvingAliasAtPath(Path(folder / "target")), Path(folder / "target"));
    EXPECT_EQ(StringByResolvingAliasAtPath(Path(folder / "missing")), Path(folder / "missing"));
}

TEST(FileAdditions, LinkOrCopy)
{
    const fs::path folder = testsupport::MakeScratchFolder("link");
    const fs::path source = folder / "source";
    testsupport::WriteFileBytes(source, "new contents");
    ASSERT_EQ(Files::WriteResourceForkBytes(source.string(), "fork"), noErr);

    // A free destination becomes a link to the source, with its resource fork.
    ASSERT_TRUE(LinkOrCopyPath(Path(source), Path(folder / "linked")));
    EXPECT_EQ(Inode(folder / "linked"), Inode(source));
    std::string fork;
    EXPECT_EQ(Files::ReadResourceForkBytes((folder / "linked").string(), fork), noErr);
    EXPECT_EQ(fork, "fork");

    // An existing destination is replaced by a copy; a second name of the old file shows that
    // the old file itself was never written to.
    testsupport::WriteFileBytes(folder / "existing", "old contents");
    fs::create_hard_link(folder / "existing", folder / "old name");
    ASSERT_TRUE(LinkOrCopyPath(Path(source), Path(folder / "existing")));
    EXPECT_EQ(testsupport::ReadFileBytes(folder / "existing"), "new contents");
    EXPECT_NE(Inode(folder / "existing"), Inode(source));
    EXPECT_EQ(testsupport::ReadFileBytes(folder / "old name"), "old contents");
    EXPECT_EQ(Files::ReadResourceForkBytes((folder / "existing").string(), fork), noErr);
    EXPECT_EQ(fork, "fork");

    // A source that cannot be copied leaves the destination as it was, and no stray files.
    EXPECT_FALSE(LinkOrCopyPath(Path(folder / "missing"), Path(folder / "existing")));
    EXPECT_EQ(testsupport::ReadFileBytes(folder / "existing"), "new contents");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"._existing", "._linked", "._source", "existing", "linked", "old name",
                                               "source"}));
}

TEST(EventAdditions, ModifierKeysHeldNow)
{
    CarbonCore::SetKeyModifierSource([] { return UInt32(shiftKey | optionKey | cmdKey); });
    EXPECT_TRUE(IsShiftKeyDown());
    EXPECT_TRUE(IsOptionKeyDown());
    EXPECT_FALSE(IsControlKeyDown());
    CarbonCore::SetKeyModifierSource({});
    EXPECT_FALSE(IsShiftKeyDown());
}

namespace {

const AEEventClass kTestClass = FOUR_CHAR_CODE("Qadd");
const AEEventID kTestID = FOUR_CHAR_CODE("uick");

OSErr NoteInteraction(const AppleEvent*, AppleEvent*, SRefCon refcon)
{
    *static_cast<std::optional<bool>*>(refcon) = CurrentAppleEventAllowsUI();
    return noErr;
}

}  // namespace

TEST(AppleEventManagerAdditions, InteractionCheck)
{
    EXPECT_TRUE(CurrentAppleEventAllowsUI());

    std::optional<bool> allowed;
    ASSERT_EQ(AEInstallEventHandler(kTestClass, kTestID, NoteInteraction, &allowed, false), noErr);
    struct Case {
        std::optional<SInt32> level;
        bool allowsUI;
    };
    const Case cases[] = {
        {kAENeverInteract, false}, {kAECanInteract, true}, {kAEAlwaysInteract, true},
        {0x40, false},             {std::nullopt, true},
    };
    for (const Case& c : cases) {
        AppleEvent event{typeNull, nullptr};
        ASSERT_EQ(AECreateAppleEvent(kTestClass, kTestID, nullptr, kAutoGenerateReturnID, 0, &event), noErr);
        if (c.level) {
            ASSERT_EQ(AEPutAttributePtr(&event, keyInteractLevelAttr, typeSInt32, &*c.level, sizeof *c.level), noErr);
        }
        allowed.reset();
        EXPECT_EQ(AEProcessAppleEvent(&event, nullptr), noErr);
        EXPECT_EQ(allowed, c.allowsUI) << "level " << c.level.value_or(-1);
        AEDisposeDesc(&event);
    }
    AERemoveEventHandler(kTestClass, kTestID, NoteInteraction, false);
    EXPECT_TRUE(CurrentAppleEventAllowsUI());
}

TEST(DescriptorAdditions, MissingValueAndCopies)
{
    const CAEDesc missing = DescriptorWithMissingValue();
    EXPECT_EQ(missing.GetType(), typeType);
    EXPECT_EQ(missing.GetDataSize(), 4);
    EXPECT_TRUE(missing.IsMissingValue());

    std::optional<CAEDesc> copy;
    {
        CAEDesc original;
        original.SetString(QStringLiteral("value"));
        copy = DescriptorWithDescCopy(&original);
        ASSERT_TRUE(copy);
        EXPECT_TRUE(*copy == original);
    }
    QString text;
    copy->GetString(text);
    EXPECT_EQ(text, "value");
    EXPECT_FALSE(DescriptorWithDescCopy(nullptr).has_value());
}
