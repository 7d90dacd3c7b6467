/*
 * Checks that property lists written as XML or binary read back unchanged, and that damaged,
 * excessive or unsupported input is refused with a status code. A broad sample value feeds the
 * round-trip and truncation tests, while a binary list assembled byte by byte feeds the tests for
 * shared objects and malformed input. The latter overwrite single bytes at fixed positions, so the
 * layout of that list and the patch positions must change together. Unreadable content gives
 * coreFoundationUnknownErr and values with no property list form give paramErr; the file functions
 * add codes for a missing file or folder.
 */
#include "CarbonCore/MacErrors.h"
#include "Foundation/PropertyList.h"

#include "support/ScratchFolder.h"

#include <QDateTime>
#include <QPoint>

#include <gtest/gtest.h>

#include <limits>

using namespace Foundation;

namespace {

// Built in UTC so that the comparisons do not depend on the time zone of the machine; the time
// defaults to midnight.
QDateTime Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// Every value type, nested, with the edges of each range.
QVariantMap EveryValueType()
{
    // Used twice below, as a dictionary value and as an array element, so the empty values are
    // tried at two depths.
    QVariantMap inner;
    inner["empty array"] = QVariantList();
    inner["empty dictionary"] = QVariantMap();
    inner["empty string"] = QString("");
    inner["empty data"] = QByteArray();

    QVariantMap map;
    map["dictionary"] = inner;
    map["array"] = QVariantList{qlonglong(1), QString("two"), QVariantList{true, false}, inner};
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    map["data"] = QByteArray("\x00\x01\xFF binary\n", 11);
    map["dates"] = QVariantList{Utc(2001, 1, 1), Utc(2024, 2, 29, 23, 59, 58), Utc(1904, 1, 1, 12),
                                Utc(2200, 7, 4, 1, 2, 3)};
    // The fifth value is one more than the signed 64-bit maximum, the first that fits only the
    // unsigned type; the sixth is the unsigned maximum.
    map["integers"] = QVariantList{qlonglong(0), qlonglong(-1), std::numeric_limits<qlonglong>::max(),
                                   std::numeric_limits<qlonglong>::min(),
                                   qulonglong(std::numeric_limits<qlonglong>::max()) + 1,
                                   std::numeric_limits<qulonglong>::max()};
    // 4.9e-324 is the smallest positive double, which is lost if the text form carries too few
    // digits or the reader flushes tiny values to zero.
    map["reals"] = QVariantList{0.1, -1.5e300, 4.9e-324, 0.0};
    map["Booleans"] = QVariantList{true, false};
    map["unicode ✓ key"] = QString::fromUtf8("Grüße <&> \"quoted\" 日本語 😀");
    return map;
}

// Uses EXPECT because a gtest ASSERT returns without a value and so can't stand in a function that
// returns one. After a failed write the test goes on with whatever bytes there are.
QByteArray Written(const QVariant& value, PropertyListFormat format)
{
    QByteArray bytes;
    EXPECT_EQ(WritePropertyList(value, format, bytes), noErr);
    return bytes;
}

// A binary property list as another writer makes it: shared objects, one-byte offsets.
// ["shared", "shared", {"k": 7}] with both "shared" entries pointing at one object.
QByteArray HandMadeBinary()
{
    // The magic fills bytes 0 to 7, the objects start at 8, 12, 19, 22 and 24, the offset table at
    // 26 and the trailer at 31, which makes 63 bytes.
    QByteArray b("bplist00");
    const int array = b.size();
    // The high half of a marker byte gives the type and the low half the count: 0xA3 is an array
    // of three, 0x56 a string of six characters, 0xD1 a dictionary of one pair.
    b += QByteArray("\xA3\x01\x01\x02", 4);         // 0: array of refs 1, 1, 2
    const int shared = b.size();
    b += "\x56shared";                              // 1: ASCII string of 6
    const int dictionary = b.size();
    b += QByteArray("\xD1\x03\x04", 3);             // 2: {ref 3: ref 4}
    const int key = b.size();
    b += "\x51k";                                   // 3: "k"
    const int seven = b.size();
    // For an integer the low half is a power of two: 0x10 means 2^0, one byte of value.
    b += QByteArray("\x10\x07", 2);                 // 4: integer 7
    const int table = b.size();
    for (int offset : {array, shared, dictionary, key, seven})
        b += char(offset);
    // Object count, top object and table position are big-endian fields of eight bytes that end at
    // 15, 23 and 31. The values here are small, so setting the last byte of each is enough.
    QByteArray trailer(32, '\0');
    trailer[6] = 1;                                 // offset width
    trailer[7] = 1;                                 // reference width
    trailer[15] = 5;                                // object count
    trailer[23] = 0;                                // top object
    trailer[31] = char(table);                      // offset table position
    return b + trailer;
}

}  // namespace

TEST(PropertyList, EveryValueTypeRoundTripsInBothFormats)
{
    const QVariantMap original = EveryValueType();
    for (PropertyListFormat format : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
        SCOPED_TRACE(format == PropertyListFormat::XML ? "XML" : "binary");
        const QByteArray bytes = Written(original, format);
        QVariant read;
        PropertyListFormat found{};
        // Stops the test on failure, since the lines below index into the lists that were read.
        ASSERT_EQ(ReadPropertyList(bytes, read, &found), noErr);
        EXPECT_EQ(found, format);
        const QVariantMap map = read.toMap();
        EXPECT_EQ(map, original);
        // The value model's types, not only equal values.
        const QVariantList integers = map["integers"].toList();
        // Index 1 holds -1 and index 5 the unsigned maximum, so a reader that used one integer
        // type for both would be caught.
        EXPECT_EQ(integers[1].typeId(), QMetaType::LongLong);
        EXPECT_EQ(integers[5].typeId(), QMetaType::ULongLong);
        EXPECT_EQ(map["dates"].toList()[0].toDateTime().timeSpec(), Qt::UTC);
        EXPECT_EQ(map["data"].typeId(), QMetaType::QByteArray);
    }
}

// A binary list stores a date as seconds from the start of 2001, so this one is negative. Cutting
// the fraction off toward zero would give second 10; only rounding down gives second 9.
TEST(PropertyList, DatesKeepWholeSecondsRoundedDown)
{
    const QDateTime date = Utc(1990, 5, 6, 7, 8, 9).addMSecs(750);
    for (PropertyListFormat format : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
        QVariant read;
        ASSERT_EQ(ReadPropertyList(Written(QVariantList{date}, format), read), noErr);
        EXPECT_EQ(read.toList().value(0).toDateTime(), Utc(1990, 5, 6, 7, 8, 9));
    }
}

// Brings together what files in use contain: a document type line, a comment, character
// references, indented data and dictionaries inside arrays. The reader has to get past the first
// two without taking them for values.
TEST(PropertyList, ReadsARealWorldInfoPlist)
{
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<!-- identity -->
	<key>CFBundleIdentifier</key>
	<string>com.example.Traceleaf</string>
	<key>CFBundleVersion</key>
	<string>4.5.10</string>
	<key>CFBundleName</key>
	<string>Caf&#233; &amp; Co</string>
	<key>NSAppleScriptEnabled</key>
	<true/>
	<key>LSMinimumSystemVersion</key>
	<integer>10</integer>
	<key>Scale</key>
	<real>1.5</real>
	<key>Icon</key>
	<data>
	AAEC
	AwQ=
	</data>
	<key>CFBundleDocumentTypes</key>
	<array>
		<dict>
			<key>CFBundleTypeExtensions</key>
			<array><string>scpt</string><string>applescript</string></array>
			<key>LSIsAppleScriptDocument</key>
			<false/>
		</dict>
	</array>
	<key>Released</key>
	<date>2008-10-31T12:00:00Z</date>
</dict>
</plist>
)";
    QVariant read;
    ASSERT_EQ(ReadPropertyList(xml, read), noErr);
    const QVariantMap info = read.toMap();
    EXPECT_EQ(info["CFBundleIdentifier"].toString(), "com.example.Traceleaf");
    EXPECT_EQ(info["CFBundleVersion"].toString(), "4.5.10");
    EXPECT_EQ(info["CFBundleName"].toString(), QString::fromUtf8("Café & Co"));
    EXPECT_EQ(info["NSAppleScriptEnabled"], QVariant(true));
    EXPECT_EQ(info["LSMinimumSystemVersion"], QVariant(qlonglong(10)));
    EXPECT_EQ(info["Scale"].toDouble(), 1.5);
    // The base64 text is spread over two indented lines, AAEC for bytes 0 to 2 and AwQ= for 3 and
    // 4, so the reader has to skip the white space in and around it.
    EXPECT_EQ(info["Icon"].toByteArray(), QByteArray("\x00\x01\x02\x03\x04", 5));
    const QVariantMap type = info["CFBundleDocumentTypes"].toList().value(0).toMap();
    EXPECT_EQ(type["CFBundleTypeExtensions"].toStringList(), (QStringList{"scpt", "applescript"}));
    EXPECT_EQ(type["LSIsAppleScriptDocument"], QVariant(false));
    EXPECT_EQ(info["Released"].toDateTime(), Utc(2008, 10, 31, 12));
}

// Two references to one object must read as two full, equal values.
TEST(PropertyList, ReadsABinaryListWithSharedObjects)
{
    QVariant read;
    PropertyListFormat format{};
    ASSERT_EQ(ReadPropertyList(HandMadeBinary(), read, &format), noErr);
    EXPECT_EQ(format, PropertyListFormat::Binary);
    EXPECT_EQ(read, QVariant(QVariantList{QString("shared"), QString("shared"),
                                          QVariantMap{{"k", qlonglong(7)}}}));
}

TEST(PropertyList, MalformedInputIsAnError)
{
    const QByteArray good = HandMadeBinary();
    // A negative index counts from the end, which is handy for the trailer: -9 is byte 54, the
    // last byte of the top object field.
    auto patched = [&](int index, char byte) {
        QByteArray b = good;
        b[index < 0 ? b.size() + index : index] = byte;
        return b;
    };
    // The positions follow the layout of HandMadeBinary. Byte 9 is the first reference of the
    // array, so 9 there names an object that does not exist and 0 names the array itself. Byte 12
    // is the string marker: 0x5E claims 14 characters, bytes 13 to 26, which runs into the offset
    // table. Byte 20 is the key reference, turned to the integer. Bytes 16 and 23 are characters
    // within the string and the key.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not a property list", "hello world"},
        {"mismatched tags", "<plist version=\"1.0\"><dict><key>a</key><string>b</array></dict></plist>"},
        {"unclosed string", "<plist version=\"1.0\"><string>abc</plist>"},
        {"empty plist element", "<plist version=\"1.0\"></plist>"},
        {"binary magic only", "bplist00"},
        {"top object out of range", patched(-9, 9)},
        {"offset table beyond the trailer", patched(-1, char(0xF0))},
        {"offset width zero", patched(-26, 0)},
        {"reference width three", patched(-25, 3)},
        {"object offset into the table", patched(good.size() - 32 - 5, char(good.size() - 34))},
        {"reference out of range", patched(9, 9)},
        {"array that holds itself", patched(9, 0)},
        {"dictionary key that is not a string", patched(20, 4)},
        {"string longer than the file", patched(12, 0x5E)},
        {"unsupported object (UID)", patched(24, char(0x80))},
        {"dictionary key with a NUL", patched(23, 0)},
        {"string value with a NUL", patched(16, 0)},
        {"XML with a NUL", QByteArray("<plist version=\"1.0\"><dict><key>a\0b</key><true/></dict></plist>", 63)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled beforehand to prove that a failed read clears the result instead of leaving the
        // old value.
        QVariant read = QString("stale");
        EXPECT_EQ(ReadPropertyList(c.bytes, read), coreFoundationUnknownErr);
        EXPECT_FALSE(read.isValid());
    }
}

TEST(PropertyList, EveryTruncationIsAnError)
{
    for (PropertyListFormat format : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
        const QByteArray bytes = Written(EveryValueType(), format);
        // A binary list is cut at every length short of the whole. For XML the cuts end before the
        // closing plist tag, so each one loses part of the content as well as that tag.
        const int end = format == PropertyListFormat::XML ? int(bytes.indexOf("</plist>")) : int(bytes.size());
        for (int length = 0; length < end; ++length) {
            QVariant read;
            // Any error code will do here; the first length that reads successfully ends the test
            // and is named in the message.
            ASSERT_NE(ReadPropertyList(bytes.left(length), read), noErr) << "length " << length;
        }
    }
}

TEST(PropertyList, HostileNestingAndExpansionAreRefused)
{
    // Deep XML nesting, also with closing tags hidden where the parser doesn't see them.
    const QByteArray deep = "<plist version=\"1.0\">" + QByteArray("<array>").repeated(100000)
                            + QByteArray("</array>").repeated(100000) + "</plist>";
    // Merely counting tags in the text would be fooled: the 1000 closing tags in the attribute
    // offset the 1000 opening ones that follow, and the count ends at zero.
    const QByteArray hidden = "<plist version=\"1.0\"><string a=\"" + QByteArray("</array>").repeated(1000)
                              + "\">x</string>" + QByteArray("<array>").repeated(1000) + "</plist>";
    // A binary list of 40 arrays, each holding the next one twice: 2^40 nodes once expanded.
    QByteArray laughs("bplist00");
    QByteArray offsets;
    for (int i = 0; i < 40; ++i) {
        // Array i starts at 8 + 3 * i, so the last object lies at 128 and the table at 129; every
        // position still fits the one-byte offsets.
        offsets += char(laughs.size());
        laughs += char(0xA2);
        // Both references name the next object. Array 39 points at object 40, the Boolean that
        // ends the chain.
        laughs += char(i + 1);
        laughs += char(i + 1);
    }
    offsets += char(laughs.size());
    laughs += char(0x09);  // true
    QByteArray trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    // The 40 arrays and the one Boolean. The whole list takes only 202 bytes, so a limit on the
    // input size would not stop it.
    trailer[15] = 41;
    trailer[31] = char(laughs.size());
    laughs += offsets + trailer;

    for (const QByteArray& bytes : {deep, hidden, laughs}) {
        QVariant read;
        EXPECT_EQ(ReadPropertyList(bytes, read), coreFoundationUnknownErr);
    }
}

TEST(PropertyList, ValuesWithoutAPropertyListFormAreRefused)
{
    // Besides an empty variant and a type with no counterpart, also when nested, these are a
    // string with a NUL inside (the length of 12 keeps it from ending there), a lone surrogate,
    // which has no valid UTF-8 form, and an invalid date.
    const QVariant cases[] = {
        QVariant(),
        QVariant(QPoint(1, 2)),
        QVariant(QVariantMap{{"nested", QVariantList{QPoint()}}}),
        QVariant(QString::fromLatin1("embedded\0nul", 12)),
        QVariant(QString(QChar(0xD800))),
        QVariant(QDateTime()),
    };
    for (const QVariant& value : cases) {
        // Old content must not survive a refused write, or a caller could take it for the new
        // list.
        QByteArray bytes = "stale";
        EXPECT_EQ(WritePropertyList(value, PropertyListFormat::Binary, bytes), paramErr) << value.typeName();
        EXPECT_TRUE(bytes.isEmpty());
    }
}

TEST(PropertyList, FilesAreReplacedWholeOrNotAtAll)
{
    const auto folder = testsupport::MakeScratchFolder("plist");
    const QString path = QString::fromStdString((folder / "Settings.plist").string());
    const QVariantMap first{{"a", qlonglong(1)}};
    ASSERT_EQ(WritePropertyListFile(path, first, PropertyListFormat::Binary), noErr);
    QVariant read;
    PropertyListFormat format{};
    ASSERT_EQ(ReadPropertyListFile(path, read, &format), noErr);
    EXPECT_EQ(read, QVariant(first));
    EXPECT_EQ(format, PropertyListFormat::Binary);

    // A value that can't be written leaves the old file as it was.
    EXPECT_EQ(WritePropertyListFile(path, QVariantMap{{"p", QPoint()}}), paramErr);
    ASSERT_EQ(ReadPropertyListFile(path, read), noErr);
    EXPECT_EQ(read, QVariant(first));

    // A missing file and a missing parent folder are told apart: reading the former gives fnfErr,
    // writing into the latter dirNFErr.
    EXPECT_EQ(ReadPropertyListFile(path + ".missing", read), fnfErr);
    EXPECT_EQ(WritePropertyListFile(QString::fromStdString((folder / "no/such/folder/x.plist").string()), first),
              dirNFErr);
    // The file exists but its content is cut off, so the error is the one for unreadable content
    // and not one about the path.
    testsupport::WriteFileBytes(folder / "broken.plist", "<plist><dict>");
    EXPECT_EQ(ReadPropertyListFile(QString::fromStdString((folder / "broken.plist").string()), read),
              coreFoundationUnknownErr);
}

// The XML parser compares each key of a dictionary with all those before it, so its time
// grows with the square of a dictionary's size: a list of one huge dictionary is refused at
// once, while as many keys spread over many dictionaries still read.
TEST(PropertyList, ADictionaryTooLargeToParseInAMomentIsRefused)
{
    // Numbers the keys so that none repeats within a dictionary, as in k0, k1, k2.
    auto dictionary = [](int keys, int first = 0) {
        QByteArray xml = "<dict>";
        for (int i = first; i < first + keys; ++i)
            xml += "<key>k" + QByteArray::number(i) + "</key><true/>";
        return xml + "</dict>";
    };
    // Comparing each key with those before it would take about 20 billion comparisons for 200000
    // keys.
    const QByteArray huge = "<plist version=\"1.0\">" + dictionary(200000) + "</plist>";
    QVariant read;
    EXPECT_EQ(ReadPropertyList(huge, read), coreFoundationUnknownErr);

    QByteArray many = "<plist version=\"1.0\"><array>";
    // 400 times 500 is again 200000 keys, but only about 50 million comparisons, so a limit has to
    // look at the size of each dictionary and not at the total.
    for (int i = 0; i < 400; ++i)
        many += dictionary(500);
    many += "</array></plist>";
    ASSERT_EQ(ReadPropertyList(many, read), noErr);
    EXPECT_EQ(read.toList().size(), 400);
    // Looks at the last dictionary, to show that the reader kept going to the end with all keys in
    // place.
    EXPECT_EQ(read.toList().at(399).toMap().size(), 500);
}
