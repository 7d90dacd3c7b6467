/*
 * Checks that UserDefaults puts stored values before registered ones, converts them on typed
 * reads, saves them to its domain's file and posts notifications about changes and failed saves.
 * Persistence is tested by letting one object save, by synchronize() or by its destruction, and
 * reading the domain through a new object. Every test has its own domain, so their files do not
 * mix. Observers are removed before the locals they capture go away, because the notification
 * center outlives the test.
 */
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QPointF>

#include <gtest/gtest.h>

#include <limits>

using namespace Foundation;

namespace {

// A file that cannot be opened reads as empty, which still differs from the non-empty bytes the
// caller compares with.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed ASSERT returns from this helper alone, so the calling test carries on with its
    // failure recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

}  // namespace

TEST(UserDefaultsTest, StoredValuesShadowRegisteredOnes)
{
    UserDefaults defaults("com.qvx.test.shadow");
    defaults.registerDefaults({{"PrefTabWidth", 4}, {"PrefWrap", true}});
    int changes = 0;
    // Listens to this object only, and starts after registerDefaults(), so the count covers just
    // the sets and the removal.
    const ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        nullptr, UserDefaultsDidChangeNotification, &defaults, [&](const Notification&) { ++changes; });

    EXPECT_EQ(defaults.integerForKey("PrefTabWidth"), 4);
    defaults.setInteger("PrefTabWidth", 8);
    EXPECT_EQ(defaults.integerForKey("PrefTabWidth"), 8);
    defaults.setInteger("PrefTabWidth", 8);  // no change, no notification
    // Removing the stored 8 uncovers the registered 4 and is the second change counted below.
    defaults.removeObjectForKey("PrefTabWidth");
    EXPECT_EQ(defaults.integerForKey("PrefTabWidth"), 4);
    EXPECT_TRUE(defaults.boolForKey("PrefWrap"));
    EXPECT_FALSE(defaults.objectForKey("Missing").isValid());
    EXPECT_EQ(changes, 2);

    EXPECT_FALSE(defaults.setObject("Point", QPointF(1, 2)));  // no property-list form
    EXPECT_FALSE(defaults.objectForKey("Point").isValid());
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST(UserDefaultsTest, TypedReadsConvertLikeSettings)
{
    UserDefaults defaults("com.qvx.test.typed");
    // Each value tries one conversion: " -12abc" skips the space, takes the sign and stops at the
    // first letter, giving -12; 2.75 is cut to 2; 1e300 is beyond 64 bits and is clamped to the
    // largest integer.
    defaults.registerDefaults({{"yes", "YES"}, {"no", "no"}, {"zeroOne", "001"}, {"num", " -12abc"},
                               {"real", 2.75}, {"text", "x"}, {"huge", 1e300}});
    EXPECT_TRUE(defaults.boolForKey("yes"));
    EXPECT_FALSE(defaults.boolForKey("no"));
    EXPECT_TRUE(defaults.boolForKey("zeroOne"));
    EXPECT_EQ(defaults.integerForKey("num"), -12);
    EXPECT_EQ(defaults.integerForKey("real"), 2);
    EXPECT_EQ(defaults.integerForKey("huge"), std::numeric_limits<qint64>::max());
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("real"), 2.75);
    EXPECT_EQ(defaults.stringForKey("real"), "2.75");
    // A string is not turned into an array or into data; such reads come back empty.
    EXPECT_TRUE(defaults.arrayForKey("text").isEmpty());
    EXPECT_TRUE(defaults.dataForKey("text").isNull());
    EXPECT_TRUE(defaults.stringForKey("missing").isNull());
}

TEST(UserDefaultsTest, ValuesPersistAndMergeAcrossObjects)
{
    const QString domain = "com.qvx.test.persist";
    // A whole number of seconds, so the comparison after rereading does not hang on how finely the
    // file stores time.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    {
        UserDefaults first(domain);
        // Made before `first` saves anything, so it cannot have read those values at its start.
        UserDefaults second(domain);
        first.setBool("b", true);
        first.setInteger("i", -7);
        first.setDouble("d", 0.5);
        first.setString("s", "héllo");
        // The length is given because the bytes begin with a zero, which would end a C string at
        // once.
        first.setData("data", QByteArray("\0\1\2", 3));
        first.setDate("date", when);
        first.setArray("a", {1, "two"});
        first.setDictionary("m", {{"k", "v"}});
        ASSERT_TRUE(first.synchronize());

        // The second object keeps the first one's saved values when it saves its own.
        second.setString("other", "kept");
        ASSERT_TRUE(second.synchronize());
        // Synchronizing also brings the other object's saved values into this one.
        EXPECT_EQ(second.integerForKey("i"), -7);
        first.setInteger("unsaved", 1);  // saved when `first` is destroyed
    }
    UserDefaults reread(domain);
    EXPECT_TRUE(reread.boolForKey("b"));
    EXPECT_EQ(reread.integerForKey("i"), -7);
    EXPECT_DOUBLE_EQ(reread.doubleForKey("d"), 0.5);
    EXPECT_EQ(reread.stringForKey("s"), "héllo");
    EXPECT_EQ(reread.dataForKey("data"), QByteArray("\0\1\2", 3));
    EXPECT_EQ(reread.dateForKey("date"), when);
    EXPECT_EQ(reread.arrayForKey("a"), QVariantList({1, "two"}));
    EXPECT_EQ(reread.dictionaryForKey("m").value("k").toString(), "v");
    // `second` is destroyed before `first`, so the last save was made by `first`, and that save
    // too had to keep the other object's value.
    EXPECT_EQ(reread.stringForKey("other"), "kept");
    EXPECT_EQ(reread.integerForKey("unsaved"), 1);
}

// A setting the file cannot hold is refused when it is set; the other settings of the run are
// saved as ever, and what is accepted reads back the same.
TEST(UserDefaultsTest, ASettingTheFileCannotHoldIsRefusedAndTheOthersAreSaved)
{
    const QString domain = "com.qvx.test.unstorable";
    const QString nul(QChar(0));
    const QString strayHalf(QChar(0xD800));
    struct Case {
        QString key;
        QVariant value;
        bool stored;
    };
    // A NUL or half a surrogate pair is refused in a key, a value, a list item or a nested key,
    // while other control characters are kept. No key is used both for a stored and for a refused
    // case, since the reread looks up by key alone. The literal after `\x02` is split because `a`
    // and `b` are hex digits and would join the escape.
    const Case cases[] = {
        {"dictionary:" + nul + nul + nul + nul + ":", QVariantMap{{"windowFrame", "0 0 10 10"}}, false},
        {"text", "a" + nul + "b", false},
        {"list", QVariantList{1, "x" + nul}, false},
        {"record", QVariantMap{{"in" + nul + "side", 1}}, false},
        {"half" + strayHalf, true, false},
        {"text", "half" + strayHalf, false},
        {"dictionary:\x01\x02" "ab:", QVariantMap{{"displayMode", 1}}, true},
        {"tab\tand\nline", "bell\a", true},
    };
    {
        UserDefaults defaults(domain);
        // Set before the refused values, to show that they do not spoil the save of a good one.
        defaults.setInteger("PrefTabWidth", 8);
        for (const Case& c : cases)
            EXPECT_EQ(defaults.setObject(c.key, c.value), c.stored) << c.key.toStdString();
        EXPECT_TRUE(defaults.synchronize());
    }
    UserDefaults reread(domain);
    EXPECT_EQ(reread.integerForKey("PrefTabWidth"), 8);
    for (const Case& c : cases) {
        if (c.stored)
            EXPECT_EQ(reread.objectForKey(c.key), c.value) << c.key.toStdString();
        else
            EXPECT_FALSE(reread.objectForKey(c.key).isValid()) << c.key.toStdString();
    }
}

// A save that fails is announced once, until a save succeeds again.
TEST(UserDefaultsTest, AFailedSaveIsAnnouncedOnceUntilOneSucceeds)
{
    UserDefaults defaults("com.qvx.test.unwritable");
    QStringList told;
    const ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        nullptr, UserDefaultsCouldNotWriteNotification, &defaults,
        [&](const Notification& note) { told.append(note.userInfo.value("path").toString()); });
    // A plain file at that path would keep mkpath() from making the folder.
    QFile::remove(defaults.filePath());
    ASSERT_TRUE(QDir().mkpath(defaults.filePath()));  // a folder where the file belongs

    defaults.setInteger("first", 1);
    EXPECT_FALSE(defaults.synchronize());
    // A new change, so the second synchronize() again has something to write and fails again; only
    // the first failure may be told.
    defaults.setInteger("second", 2);
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(told, QStringList{defaults.filePath()});

    ASSERT_TRUE(QDir(defaults.filePath()).removeRecursively());
    EXPECT_TRUE(defaults.synchronize());
    // This value was set while saving failed, so it must have stayed in memory until the save that
    // worked.
    EXPECT_EQ(UserDefaults("com.qvx.test.unwritable").integerForKey("second"), 2);
    QFile::remove(defaults.filePath());
    ASSERT_TRUE(QDir().mkpath(defaults.filePath()));
    defaults.setInteger("third", 3);
    EXPECT_FALSE(defaults.synchronize());
    // The successful save in between makes the next failure news again.
    EXPECT_EQ(told.size(), 2);
    // `told` is destroyed before `defaults`, whose destructor saves, so the observer must be gone
    // by then.
    NotificationCenter::defaultCenter().removeObserver(token);
    QDir(defaults.filePath()).removeRecursively();
}

TEST(UserDefaultsTest, MalformedFileKeepsDefaultsAndIsLeftAlone)
{
    const QString domain = "com.qvx.test.malformed";
    const QByteArray garbage("<?xml version=\"1.0\"?><plist><dict><key>x</key>");
    // The temporary object only supplies the path. It is destroyed after the bytes are written,
    // and with nothing set it must leave them as they are.
    WriteAll(UserDefaults(domain).filePath(), garbage);

    {
        UserDefaults defaults(domain);
        defaults.registerDefaults({{"PrefFontSize", 11}});
        EXPECT_EQ(defaults.integerForKey("PrefFontSize"), 11);
        // Registered defaults are not stored values, so there is nothing to save and the call
        // succeeds without touching the file.
        EXPECT_TRUE(defaults.synchronize());
    }
    EXPECT_EQ(ReadAll(UserDefaults(domain).filePath()), garbage);

    {
        UserDefaults defaults(domain);
        // The first real setting replaces the malformed file when the object is destroyed.
        defaults.setInteger("PrefFontSize", 13);
    }
    EXPECT_EQ(UserDefaults(domain).integerForKey("PrefFontSize"), 13);
}

TEST(UserDefaultsTest, FontsAndColoursRoundTripAndBadDataReadsAsNone)
{
    const QString domain = "com.qvx.test.archived";
    QFont font("Monaco", 11);
    font.setBold(true);
    // An alpha other than 255 shows that transparency is kept too.
    const QColor colour(10, 20, 30, 200);
    {
        UserDefaults defaults(domain);
        defaults.setFont("PrefBrowserFont", font);
        defaults.setColor("PrefEditorResultColor", colour);
        // Starts like an archived font but holds none. The length counts four bytes, the five
        // letters and the last byte, 10 in all, as the zeros would otherwise end the string.
        defaults.setData("Damaged", QByteArray("\x00\x00\x00\x05QFont\xff", 10));
    }
    UserDefaults defaults(domain);
    ASSERT_TRUE(defaults.font("PrefBrowserFont").has_value());
    EXPECT_EQ(*defaults.font("PrefBrowserFont"), font);
    ASSERT_TRUE(defaults.color("PrefEditorResultColor").has_value());
    EXPECT_EQ(*defaults.color("PrefEditorResultColor"), colour);

    EXPECT_FALSE(defaults.font("PrefEditorResultColor").has_value());  // a colour is no font
    EXPECT_FALSE(defaults.font("Damaged").has_value());
    EXPECT_FALSE(defaults.color("Missing").has_value());
}
