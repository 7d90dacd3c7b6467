#include "AppKit/Pasteboard.h"

#include "QtValuePrinting.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

using namespace AppKit;

namespace {

const QString ObjectReferenceType = QStringLiteral("CorePasteboardFlavorType 0x6F626A20");
const QString DictionaryEntryType = QStringLiteral("kDictionaryEntryPboardType");

// Bytes with a NUL and high bytes in them, as a flattened descriptor has.
const QByteArray Flattened("dle2\0\0\0\0obj \xFF\x80", 14);

// Writes one of every kind of type to `board`.
void writeSample(Pasteboard* board)
{
    board->declareTypes({ObjectReferenceType, StringPboardType, FilenamesPboardType, DictionaryEntryType});
    ASSERT_TRUE(board->setData(Flattened, ObjectReferenceType));
    ASSERT_TRUE(board->setString(QStringLiteral("name of window 1 — “é”"), StringPboardType));
    ASSERT_TRUE(board->setPropertyList(QVariantList{QStringLiteral("/tmp/a b.scpt"), QStringLiteral("/tmp/ü")},
                                       FilenamesPboardType));
    ASSERT_TRUE(board->setPropertyList(QVariantMap{{"dict", 7}, {"entry", 9}}, DictionaryEntryType));
}

void expectSample(Pasteboard* board)
{
    EXPECT_EQ(board->dataForType(ObjectReferenceType), Flattened);
    EXPECT_EQ(board->stringForType(StringPboardType), QStringLiteral("name of window 1 — “é”"));
    EXPECT_EQ(board->propertyListForType(FilenamesPboardType).toList(),
              (QVariantList{QStringLiteral("/tmp/a b.scpt"), QStringLiteral("/tmp/ü")}));
    const QVariantMap entry = board->propertyListForType(DictionaryEntryType).toMap();
    EXPECT_EQ(entry.value("dict").toInt(), 7);
    EXPECT_EQ(entry.value("entry").toInt(), 9);
}

}  // namespace

TEST(Pasteboard, KeepsEveryTypeInDeclaredOrder)
{
    Pasteboard* board = Pasteboard::withUniqueName();
    writeSample(board);
    expectSample(board);
    EXPECT_EQ(board->types(), (QStringList{ObjectReferenceType, StringPboardType, FilenamesPboardType, DictionaryEntryType}));
    EXPECT_EQ(board->availableTypeFromArray({QStringLiteral("kDictionaryPboardType"), FilenamesPboardType, StringPboardType}),
              FilenamesPboardType);
    EXPECT_TRUE(board->availableTypeFromArray({QStringLiteral("kDictionaryPboardType")}).isNull());

    // Writing an undeclared type fails and leaves the board as it was.
    EXPECT_FALSE(board->setString(QStringLiteral("x"), URLPboardType));
    EXPECT_TRUE(board->dataForType(URLPboardType).isNull());
    EXPECT_TRUE(board->stringForType(URLPboardType).isNull());
    // Data that is no property list reads as none, not as a crash or garbage.
    EXPECT_FALSE(board->propertyListForType(ObjectReferenceType).isValid());
}

TEST(Pasteboard, DeclaredTypeWithoutDataIsListedButEmpty)
{
    Pasteboard* board = Pasteboard::withUniqueName();
    board->declareTypes({DictionaryEntryType});
    EXPECT_EQ(board->availableTypeFromArray({DictionaryEntryType}), DictionaryEntryType);
    EXPECT_TRUE(board->dataForType(DictionaryEntryType).isNull());
    ASSERT_TRUE(board->setData(QByteArray(), DictionaryEntryType));
    EXPECT_FALSE(board->dataForType(DictionaryEntryType).isNull());
    EXPECT_TRUE(board->dataForType(DictionaryEntryType).isEmpty());
}

TEST(Pasteboard, ChangeCountCountsDeclarationsOnly)
{
    Pasteboard* board = Pasteboard::withUniqueName();
    const int start = board->changeCount();
    EXPECT_EQ(board->declareTypes({StringPboardType}), start + 1);
    board->setString(QStringLiteral("one"), StringPboardType);
    EXPECT_EQ(board->changeCount(), start + 1);

    // Adding types keeps what was written.
    EXPECT_EQ(board->addTypes({StringPboardType, DictionaryEntryType}), start + 1);
    EXPECT_EQ(board->types(), (QStringList{StringPboardType, DictionaryEntryType}));
    EXPECT_EQ(board->stringForType(StringPboardType), QStringLiteral("one"));

    // Declaring again empties the board.
    EXPECT_EQ(board->declareTypes({DictionaryEntryType, DictionaryEntryType}), start + 2);
    EXPECT_EQ(board->types(), QStringList{DictionaryEntryType});
    EXPECT_TRUE(board->stringForType(StringPboardType).isNull());
    EXPECT_EQ(board->clearContents(), start + 3);
    EXPECT_TRUE(board->types().isEmpty());
}

TEST(Pasteboard, TypesTravelThroughMimeDataAndBack)
{
    Pasteboard* source = Pasteboard::withUniqueName();
    writeSample(source);
    std::unique_ptr<QMimeData> mime(source->makeMimeData());

    // What other programs see: plain text, file URLs, and private types for the rest.
    EXPECT_EQ(mime->text(), QStringLiteral("name of window 1 — “é”"));
    ASSERT_EQ(mime->urls().size(), 2);
    EXPECT_EQ(mime->urls()[0], QUrl::fromLocalFile(QStringLiteral("/tmp/a b.scpt")));
    EXPECT_EQ(mime->data(Pasteboard::mimeTypeForType(ObjectReferenceType)), Flattened);

    Pasteboard* drop = Pasteboard::drag();
    const int before = drop->changeCount();
    drop->readMimeData(mime.get());
    EXPECT_EQ(drop->changeCount(), before + 1);
    expectSample(drop);
    // A file list is also a URL: the first one.
    EXPECT_EQ(drop->stringForType(URLPboardType), QUrl::fromLocalFile(QStringLiteral("/tmp/a b.scpt")).toString());
}

TEST(Pasteboard, UnknownMimeDataIsIgnored)
{
    QMimeData mime;
    mime.setData(QStringLiteral("application/x-something-else"), "zz");
    mime.setData(QStringLiteral("image/png"), "\x89PNG");
    // Private spellings that no name of ours produces: bad hex, lower-case hex, an escaped
    // letter, a cut-off escape, an empty name, bytes that are not UTF-8.
    for (const char* spelled : {"bad_zz", "a_2f", "_41", "abc_4", "", "_FF_FE"})
        mime.setData(QStringLiteral("application/x-traceleaf-pboard.") + QLatin1String(spelled), "junk");
    mime.setData(Pasteboard::mimeTypeForType(DictionaryEntryType), "kept");
    mime.setText(QStringLiteral("plain"));

    Pasteboard* drop = Pasteboard::drag();
    drop->readMimeData(&mime);
    QStringList types = drop->types();
    types.sort();
    QStringList expected{DictionaryEntryType, StringPboardType};
    expected.sort();
    EXPECT_EQ(types, expected);
    EXPECT_EQ(drop->dataForType(DictionaryEntryType), QByteArray("kept"));
    EXPECT_EQ(drop->stringForType(StringPboardType), QStringLiteral("plain"));

    // Web URLs are URLs but not file names.
    QMimeData links;
    links.setUrls({QUrl(QStringLiteral("https://example.org/a")), QUrl::fromLocalFile(QStringLiteral("/tmp/x"))});
    drop->readMimeData(&links);
    EXPECT_EQ(drop->types(), QStringList{URLPboardType});
    EXPECT_EQ(drop->stringForType(URLPboardType), QStringLiteral("https://example.org/a"));

    drop->readMimeData(nullptr);
    EXPECT_TRUE(drop->types().isEmpty());
}

// Links with their titles travel as this desktop's "text/x-moz-url": UTF-16, a URL and its
// title on lines of their own, as browsers drag links; a browser's form reads back the same.
TEST(Pasteboard, LinksWithTitlesTravelAsTheDesktopsURLsWithTitles)
{
    Pasteboard* source = Pasteboard::withUniqueName();
    source->declareTypes({WebURLsWithTitlesPboardType});
    const QVariantList links{QVariantList{QStringLiteral("commandref:open"), QStringLiteral("typeref:é")},
                             QVariantList{QStringLiteral("open"), QStringLiteral("“é” type")}};
    ASSERT_TRUE(source->setPropertyList(links, WebURLsWithTitlesPboardType));
    std::unique_ptr<QMimeData> mime(source->makeMimeData());
    const QByteArray wire = mime->data(QStringLiteral("text/x-moz-url"));
    const QString expected = QStringLiteral("commandref:open\nopen\ntyperef:é\n“é” type");
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(wire.constData()), wire.size() / 2), expected);

    Pasteboard* drop = Pasteboard::drag();
    drop->readMimeData(mime.get());
    EXPECT_EQ(drop->types(), QStringList{WebURLsWithTitlesPboardType});
    EXPECT_EQ(drop->propertyListForType(WebURLsWithTitlesPboardType).toList(), links);

    // A browser's drag: a byte-order mark, CRLF line ends and a line break after the last title.
    const QString browser = QStringLiteral("\uFEFFhttps://example.org/\r\nExample\r\n");
    QMimeData fromBrowser;
    fromBrowser.setData(QStringLiteral("text/x-moz-url"),
                        QByteArray(reinterpret_cast<const char*>(browser.utf16()), browser.size() * 2));
    drop->readMimeData(&fromBrowser);
    EXPECT_EQ(drop->propertyListForType(WebURLsWithTitlesPboardType).toList(),
              (QVariantList{QVariantList{QStringLiteral("https://example.org/")}, QVariantList{QStringLiteral("Example")}}));
    // Bytes that are no UTF-16 text (an odd count) carry no links.
    QMimeData odd;
    odd.setData(QStringLiteral("text/x-moz-url"), "abc");
    drop->readMimeData(&odd);
    EXPECT_TRUE(drop->types().isEmpty());
    source->releaseGlobally();
}

TEST(Pasteboard, PrivateMimeTypesSpellNamesReversibly)
{
    const QStringList names{DictionaryEntryType, ObjectReferenceType, QStringLiteral("a_b"),
                            QStringLiteral("QVX.Project-Type"), QStringLiteral("é€ 漢"), QStringLiteral("/;=\"")};
    QStringList spellings;
    for (const QString& name : names) {
        const QString mime = Pasteboard::mimeTypeForType(name);
        SCOPED_TRACE(mime.toStdString());
        for (QChar c : mime)
            EXPECT_TRUE(c.unicode() < 0x80 && c != u' ' && c != u';' && c != u'"') << "not a MIME token";
        EXPECT_EQ(Pasteboard::typeForMimeType(mime), name);
        EXPECT_FALSE(spellings.contains(mime));
        spellings.append(mime);
    }
    EXPECT_EQ(Pasteboard::mimeTypeForType(StringPboardType), QStringLiteral("text/plain"));
    EXPECT_EQ(Pasteboard::mimeTypeForType(FilenamesPboardType), QStringLiteral("text/uri-list"));
    EXPECT_EQ(Pasteboard::typeForMimeType(QStringLiteral("text/plain;charset=utf-8")), StringPboardType);
    EXPECT_TRUE(Pasteboard::typeForMimeType(QStringLiteral("text/html")).isNull());
}

TEST(Pasteboard, GeneralBoardIsTheSystemClipboard)
{
    Pasteboard* general = Pasteboard::general();
    EXPECT_EQ(Pasteboard::withName(GeneralPboard), general);
    QClipboard* clipboard = QApplication::clipboard();

    const int start = general->changeCount();
    general->declareTypes({StringPboardType, ObjectReferenceType});
    general->setString(QStringLiteral("copied"), StringPboardType);
    general->setData(Flattened, ObjectReferenceType);
    // Our own writes show on the clipboard and count once.
    EXPECT_EQ(clipboard->text(), QStringLiteral("copied"));
    EXPECT_EQ(clipboard->mimeData()->data(Pasteboard::mimeTypeForType(ObjectReferenceType)), Flattened);
    EXPECT_EQ(general->changeCount(), start + 1);

    // Another program takes the clipboard: one change, and its data is what we read.
    auto* foreign = new QMimeData;
    foreign->setText(QStringLiteral("from elsewhere"));
    foreign->setData(QStringLiteral("application/x-other-program"), "ignored");
    clipboard->setMimeData(foreign);
    EXPECT_EQ(general->changeCount(), start + 2);
    EXPECT_EQ(general->types(), QStringList{StringPboardType});
    EXPECT_EQ(general->stringForType(StringPboardType), QStringLiteral("from elsewhere"));
    EXPECT_TRUE(general->dataForType(ObjectReferenceType).isNull());
    // Writing to undeclared types of the foreign contents fails.
    EXPECT_FALSE(general->setData(Flattened, ObjectReferenceType));
}

TEST(Pasteboard, FindAndNamedBoardsLiveInTheProcess)
{
    Pasteboard* find = Pasteboard::find();
    EXPECT_EQ(Pasteboard::withName(FindPboard), find);
    find->declareTypes({StringPboardType});
    find->setString(QStringLiteral("needle"), StringPboardType);
    EXPECT_EQ(Pasteboard::find()->stringForType(StringPboardType), QStringLiteral("needle"));
    // The find string never lands on the ordinary clipboard.
    EXPECT_NE(QApplication::clipboard()->text(), QStringLiteral("needle"));

    Pasteboard* named = Pasteboard::withName(QStringLiteral("Scratch"));
    EXPECT_EQ(Pasteboard::withName(QStringLiteral("Scratch")), named);
    named->declareTypes({StringPboardType});
    named->setString(QStringLiteral("kept"), StringPboardType);
    EXPECT_NE(Pasteboard::withUniqueName()->name(), Pasteboard::withUniqueName()->name());

    named->releaseGlobally();
    Pasteboard* fresh = Pasteboard::withName(QStringLiteral("Scratch"));
    EXPECT_NE(fresh, named);
    EXPECT_TRUE(fresh->types().isEmpty());
    // The standard boards can't be released.
    find->releaseGlobally();
    EXPECT_EQ(Pasteboard::find(), find);
}
